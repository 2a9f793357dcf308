// The messaging subsystem as the rest of the client sees it. `registerMessaging`
// hands the shell its screens and signed-in runtimes; it imports none of them,
// so the sign-in and public pages load without the messaging code.
import { ensureMessagingTexts } from '../foundation/i18n';
import { SCREEN_IDS } from '../foundation/shell/routeTable';
import { registerContentArea } from '../foundation/shell/contentArea';
import { registerScreens, type ScreenLoader } from '../foundation/shell/screenRegistry';
import { registerSignedInRuntime } from '../foundation/shell/signedInRuntimes';
import type { LocalChatCache } from './cache/cacheTypes';
import { startChatCache } from './cache/startChatCache';
import { WorkspaceContentArea } from './workspace/contentArea';

export type { AttachmentMeta, ChatCacheDebugSnapshot, ChatCacheWindowStats, LocalChatCache } from './cache/cacheTypes';
export { archiveFillPercent, currentRetentionPolicy, retentionFigures, type RetentionPolicy } from './cache/retention';

/**
 * The local chat cache, for the file transfer and public-file code (its
 * attachment store) and the settings diagnostics. It loads on first use.
 */
export function loadLocalChatCache(): Promise<LocalChatCache> {
  return import('./cache/chatCache').then((m) => m.chatCache);
}

// Each screen arrives together with the messaging texts it shows.
const withMessagingTexts =
  <T>(load: () => Promise<T>) =>
  (): Promise<T> =>
    Promise.all([load(), ensureMessagingTexts()]).then(([screen]) => screen);

const screens: Record<string, ScreenLoader> = {
  [SCREEN_IDS.chatList]: withMessagingTexts(() => import('./screens/ChatListScreen').then((m) => m.ChatListScreen)),
  [SCREEN_IDS.chatThread]: withMessagingTexts(() =>
    import('./screens/ChatThreadScreen').then((m) => m.ChatThreadScreen),
  ),
  [SCREEN_IDS.chatInfo]: withMessagingTexts(() => import('./screens/ChatInfoScreen').then((m) => m.ChatInfoScreen)),
  [SCREEN_IDS.groups]: withMessagingTexts(() => import('./screens/GroupsScreen').then((m) => m.GroupsScreen)),
  [SCREEN_IDS.channels]: withMessagingTexts(() => import('./screens/ChannelsScreen').then((m) => m.ChannelsScreen)),
  [SCREEN_IDS.sharedMessage]: withMessagingTexts(() =>
    import('./screens/SharedMessagePage').then((m) => m.SharedMessagePage),
  ),
  [SCREEN_IDS.detachedWindow]: withMessagingTexts(() =>
    import('./workspace/ui/DetachedWindowPage').then((m) => m.DetachedWindowPage),
  ),
};

export function registerMessaging(): void {
  startChatCache();
  registerScreens(screens);
  registerContentArea(WorkspaceContentArea);
  // The connection wraps every signed-in page; the chat-history repair answers peers' requests
  // on protected pages only.
  registerSignedInRuntime({
    name: 'realtime',
    order: 10,
    scope: 'all',
    kind: 'provider',
    load: () => import('./realtime/SocketProvider').then((m) => m.SocketProvider),
  });
  registerSignedInRuntime({
    name: 'chat-history-repair',
    order: 30,
    scope: 'full',
    kind: 'sidecar',
    load: () => import('./realtime/HistoryRepairRuntime').then((m) => m.HistoryRepairRuntime),
  });
}

// For the calls subsystem: the realtime connection (its call slot, the incoming-call prompt, the
// socket to emit on) and the chats a call belongs to. They arrive with the calls' own modules, so
// the first page carries none of them.
export type { MessagingForCalls } from './forCalls';
export type { IncomingCallController, IncomingCallPrompt, SocketContextValue } from './realtime/SocketProvider';
export type { CallEventName } from './realtime/events';
export type { Chat, ChatMember } from './types';

export function loadMessagingForCalls(): Promise<import('./forCalls').MessagingForCalls> {
  return import('./forCalls').then((m) => m.messagingForCalls);
}
