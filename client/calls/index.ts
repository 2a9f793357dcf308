// The calls subsystem as the rest of the client sees it. `registerCalls` hands
// the shell the call runtime, the two call screens and the chat screen's call
// pieces; it imports none of them, so the first page loads without calls code.
// Every piece arrives together with the messaging link and the calls' texts.
import { loadMessagingForCalls } from '../messaging';
import { registerChatAddons } from '../foundation/shell/chatAddons';
import { SCREEN_IDS } from '../foundation/shell/routeTable';
import { registerScreens } from '../foundation/shell/screenRegistry';
import { registerSignedInRuntime } from '../foundation/shell/signedInRuntimes';
import { ensureCallsTexts } from './callsTexts';
import { setMessagingLink } from './messagingLink';

const withCallsReady =
  <T>(load: () => Promise<T>) =>
  (): Promise<T> =>
    Promise.all([load(), loadMessagingForCalls().then(setMessagingLink), ensureCallsTexts()]).then(
      ([module]) => module,
    );

export function registerCalls(): void {
  // Inside the realtime connection (order 10), around the screens and the history repair.
  registerSignedInRuntime({
    name: 'calls',
    order: 20,
    scope: 'all',
    kind: 'provider',
    load: withCallsReady(() => import('./runtime/CallRuntimeProvider').then((m) => m.CallRuntimeProvider)),
  });
  registerScreens({
    [SCREEN_IDS.callRoute]: withCallsReady(() => import('./surfaces/CallRouteScreen').then((m) => m.CallRouteScreen)),
    [SCREEN_IDS.incomingCall]: withCallsReady(() =>
      import('./surfaces/IncomingCallPage').then((m) => m.IncomingCallPage),
    ),
  });
  registerChatAddons({
    CallBanner: withCallsReady(() => import('./surfaces/CallBanner').then((m) => m.CallBanner)),
    MissedCallBubble: withCallsReady(() => import('./surfaces/MissedCallBubble').then((m) => m.MissedCallBubble)),
    startCall(chatId) {
      void withCallsReady(() => import('./store/callStore'))().then(({ useCallStore }) =>
        useCallStore.getState().openCallSurface(chatId, 'fullscreen'),
      );
    },
  });
}
