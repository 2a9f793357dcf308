// Mounts the call runtime for the signed-in pages: its handler on the
// connection's call slot, its answers to the incoming-call prompt, and the
// page facts it reads when an event arrives (through references, so a handler
// never acts on a stale route, chat or user).
import { useEffect, useRef, useState, type RefObject } from 'react';
import { i18n } from '../../foundation/i18n';
import { detectRuntime } from '../../foundation/runtime';
import { useAuthStore } from '../../foundation/session';
import { showToast } from '../../foundation/toast';
import type { IncomingCallPrompt, SocketContextValue } from '../../messaging';
import { endCallSession } from '../api/callApi';
import { fetchCaller } from '../api/callerApi';
import { CALL_CLIENT_EVENTS } from '../callEvents';
import { messaging } from '../messagingLink';
import { useCallStore } from '../store/callStore';
import { callerMember } from './callerIdentity';
import { createCallRuntime, type CallRuntime } from './callRuntime';
import { nativeCallPresentation } from './mobileCallActions';
import { promptBurst, startRing } from './ring';

/** What the mounted runtime offers the rest of the provider. */
export interface MountedCallRuntime {
  raisePrompt(prompt: IncomingCallPrompt): void;
}

function createRuntimeForPage(contextRef: RefObject<SocketContextValue>): CallRuntime {
  const { useChatStore } = messaging();
  const platform = detectRuntime();
  return createCallRuntime({
    store: () => useCallStore.getState(),
    page: () => ({
      userId: useAuthStore.getState().user?.id ?? null,
      // The address when the event arrives.
      pathname: window.location.pathname,
      selectedChatId: useChatStore.getState().selectedChatId,
      runtime: platform,
    }),
    chatMember(chatId, userId) {
      const { selectedChat, chats } = useChatStore.getState();
      return callerMember(chatId, userId, selectedChat, chats);
    },
    selectChat: (chatId) => useChatStore.getState().selectChat(chatId),
    emitMissed: (payload) => void contextRef.current.socket?.emit(CALL_CLIENT_EVENTS.missed, payload),
    showPrompt: (prompt, countdown) => contextRef.current.setIncomingCallPrompt(prompt, countdown),
    startRing: () => startRing(promptBurst),
    fetchUser: fetchCaller,
    endCallSession,
    toast: (message, type, duration) => void showToast(message, type, duration),
    t: (key) => i18n.t(key),
    native: nativeCallPresentation,
  });
}

export function useCallRuntime(): MountedCallRuntime {
  const context = messaging().useSocketContext();
  const contextRef = useRef<SocketContextValue>(context);
  contextRef.current = context;

  const runtimeRef = useRef<CallRuntime | null>(null);
  const { callSignalingDispatch, registerIncomingCallController } = context;

  useEffect(() => {
    const runtime = createRuntimeForPage(contextRef);
    runtimeRef.current = runtime;
    const stopHandling = callSignalingDispatch.register((event, payload) => runtime.handleEvent(event, payload));
    const stopAnswering = registerIncomingCallController({
      accept: (prompt) => void runtime.accept(prompt),
      decline: (target) => void runtime.decline(target),
    });
    return () => {
      stopHandling();
      stopAnswering();
      runtime.dispose();
      if (runtimeRef.current === runtime) runtimeRef.current = null;
      // Signing out leaves no call behind for the next account.
      if (!useAuthStore.getState().token) useCallStore.getState().clear();
    };
  }, [callSignalingDispatch, registerIncomingCallController]);

  const [handle] = useState<MountedCallRuntime>(() => ({
    raisePrompt: (prompt) => runtimeRef.current?.raisePrompt(prompt),
  }));
  return handle;
}
