// What the call surface shows, derived from the call store.
import { isActiveCallState, type CallSession, type CallState, type CallStoreState } from '../store/callStore';

export type SurfaceView =
  { kind: 'none' } | { kind: 'fullscreen'; chatId: string } | { kind: 'floating'; chatId: string; call: CallSession };

export function surfaceView({
  surfaceMode,
  surfaceChatId,
  currentCall,
}: Pick<CallStoreState, 'surfaceMode' | 'surfaceChatId' | 'currentCall'>): SurfaceView {
  const chatId = surfaceChatId ?? currentCall?.chatId ?? null;
  if (!chatId) return { kind: 'none' };
  switch (surfaceMode) {
    case 'hidden':
      return { kind: 'none' };
    case 'fullscreen':
      return { kind: 'fullscreen', chatId };
    case 'floating':
      return currentCall ? { kind: 'floating', chatId, call: currentCall } : { kind: 'none' };
  }
}

/** The in-chat banner's title key, or null when the chat has no live call to show. */
export function bannerTitleKey(chatId: string, currentCall: CallSession | null, state: CallState): string | null {
  if (!currentCall || currentCall.chatId !== chatId || !isActiveCallState(state)) return null;
  switch (state) {
    case 'connected':
      return 'calls.connectedInChat';
    case 'reconnecting':
      return 'calls.reconnecting';
    case 'connecting':
      return 'calls.connecting';
    default:
      return 'calls.activeInChat';
  }
}

/** "Call ID: " and the first 8 characters of the id. */
export function shortCallId(callId: string): string {
  return callId.slice(0, 8);
}
