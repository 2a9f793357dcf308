// The call the view works on: the store's current call when it belongs to the
// view's chat. Without one the view looks for the chat's running call and
// otherwise starts one, never twice at a time for a chat.
import { useEffect, useState } from 'react';
import { CALL_STORE_FAILURES, useCallStore, type CallSession } from '../store/callStore';
import { storeErrorText } from '../store/storeError';

/** The lookup-or-start running for a chat; every view of that chat waits on the same one. */
const startingChats = new Map<string, Promise<void>>();

function loadOrStart(chatId: string): Promise<void> {
  const running = startingChats.get(chatId);
  if (running) return running;
  const started = (async () => {
    const found = await useCallStore.getState().loadActiveCallForChat(chatId);
    if (!found) await useCallStore.getState().createOrJoinChatCall(chatId);
  })().finally(() => startingChats.delete(chatId));
  startingChats.set(chatId, started);
  return started;
}

export interface HeldCall {
  call: CallSession | null;
  /** Why the call could not be loaded or started. */
  startError: string | null;
}

export function useHeldCall(chatId: string): HeldCall {
  const currentCall = useCallStore((state) => state.currentCall);
  const call = currentCall && currentCall.chatId === chatId ? currentCall : null;
  const [startError, setStartError] = useState<string | null>(null);

  // Looked at when the view opens a chat, not whenever the call goes away:
  // a call that ended stays ended until the view is opened again, and then a
  // new one is looked for.
  useEffect(() => {
    const { currentCall: held, state } = useCallStore.getState();
    if (held && held.chatId === chatId && state !== 'ended') return;
    let live = true;
    setStartError(null);
    loadOrStart(chatId).catch((error: unknown) => {
      if (live) setStartError(useCallStore.getState().error ?? storeErrorText(error, CALL_STORE_FAILURES.start));
    });
    return () => {
      live = false;
    };
  }, [chatId]);

  return { call, startError };
}
