// Typing indicators. Receiving side: the open chat screen's set of users
// typing in its chat, each dropped 5 s after their last "user:typing" unless a
// "user:typing-stop" comes first, plus the assistant-thinking flag. Sending
// side: the composer's "typing:start" on the first keystroke of a burst and
// "typing:stop" 1.5 s after the last one, after a send and when recording starts.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useAuthStore } from '../../foundation/session';
import { CLIENT_EVENTS, SERVER_EVENTS, type ServerEventHandler } from './events';
import { useSocketContext } from './SocketProvider';

export const TYPING_EXPIRY_MS = 5000;
export const TYPING_IDLE_MS = 1500;

export interface TypingTracker {
  /** (Re)arms the user's expiry. */
  start(userId: string): void;
  stop(userId: string): void;
  /** Cancels every timer and empties the set. */
  clear(): void;
  users(): string[];
}

/** The set of typing users with one expiry timer each; `onChange` gets the set in arrival order. */
export function createTypingTracker(onChange: (userIds: string[]) => void, expiryMs = TYPING_EXPIRY_MS): TypingTracker {
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  const publish = () => onChange([...timers.keys()]);

  function stop(userId: string): void {
    const timer = timers.get(userId);
    if (timer === undefined) return;
    clearTimeout(timer);
    timers.delete(userId);
    publish();
  }

  return {
    start(userId) {
      const existing = timers.get(userId);
      if (existing !== undefined) clearTimeout(existing);
      timers.set(
        userId,
        setTimeout(() => stop(userId), expiryMs),
      );
      if (existing === undefined) publish();
    },
    stop,
    clear() {
      for (const timer of timers.values()) clearTimeout(timer);
      const hadUsers = timers.size > 0;
      timers.clear();
      if (hadUsers) publish();
    },
    users: () => [...timers.keys()],
  };
}

export interface ChatTypingState {
  /** Ids of the other users typing in the chat, in the order they started. */
  typingUserIds: string[];
  /** The assistant is composing an answer in this chat. */
  isAssistantThinking: boolean;
}

const NOBODY: ChatTypingState = { typingUserIds: [], isAssistantThinking: false };

/** Who is typing in `chatId` while connected; everything resets on leaving the chat or losing the connection. */
export function useTypingUsers(chatId: string | null | undefined): ChatTypingState {
  const { socket, isConnected } = useSocketContext();
  const selfId = useAuthStore((state) => state.user?.id ?? null);
  const selfRef = useRef(selfId);
  selfRef.current = selfId;
  const [state, setState] = useState<ChatTypingState & { chatId: string | null }>({ ...NOBODY, chatId: null });

  useEffect(() => {
    if (!socket || !isConnected || !chatId) return undefined;
    const tracker = createTypingTracker((typingUserIds) =>
      setState((current) => ({ ...current, chatId, typingUserIds })),
    );
    const onTyping: ServerEventHandler<typeof SERVER_EVENTS.userTyping> = (payload) => {
      if (payload?.chatId !== chatId || !payload.userId || payload.userId === selfRef.current) return;
      tracker.start(payload.userId);
    };
    const onTypingStop: ServerEventHandler<typeof SERVER_EVENTS.userTypingStop> = (payload) => {
      if (payload?.chatId !== chatId || !payload.userId) return;
      tracker.stop(payload.userId);
    };
    const onGenerating: ServerEventHandler<typeof SERVER_EVENTS.aiGenerating> = (payload) => {
      if (payload?.chatId !== chatId) return;
      setState((current) => ({ ...current, chatId, isAssistantThinking: payload.isGenerating === true }));
    };
    socket.on(SERVER_EVENTS.userTyping, onTyping);
    socket.on(SERVER_EVENTS.userTypingStop, onTypingStop);
    socket.on(SERVER_EVENTS.aiGenerating, onGenerating);
    return () => {
      socket.off(SERVER_EVENTS.userTyping, onTyping);
      socket.off(SERVER_EVENTS.userTypingStop, onTypingStop);
      socket.off(SERVER_EVENTS.aiGenerating, onGenerating);
      tracker.clear();
      setState({ ...NOBODY, chatId: null });
    };
  }, [socket, isConnected, chatId]);

  // A state left from another chat never shows.
  if (state.chatId !== chatId || !isConnected) return NOBODY;
  return state.typingUserIds.length === 0 && !state.isAssistantThinking ? NOBODY : state;
}

export type TypingEmit = (
  event: typeof CLIENT_EVENTS.typingStart | typeof CLIENT_EVENTS.typingStop,
  payload: { chatId: string },
) => void;

export interface TypingSender {
  /** Every change of the composer's text. */
  keystroke(): void;
  /** After a successful send, and when a voice or video recording starts. */
  stop(): void;
  /** The composer closes or switches chats: ends a burst in progress. */
  dispose(): void;
}

export function createTypingSender(chatId: string, emit: TypingEmit, idleMs = TYPING_IDLE_MS): TypingSender {
  let typing = false;
  let idleTimer: ReturnType<typeof setTimeout> | null = null;

  function cancelTimer(): void {
    if (idleTimer !== null) clearTimeout(idleTimer);
    idleTimer = null;
  }

  function stop(): void {
    cancelTimer();
    typing = false;
    emit(CLIENT_EVENTS.typingStop, { chatId });
  }

  return {
    keystroke() {
      if (!typing) {
        typing = true;
        emit(CLIENT_EVENTS.typingStart, { chatId });
      }
      cancelTimer();
      idleTimer = setTimeout(stop, idleMs);
    },
    stop,
    dispose() {
      if (typing) stop();
      else cancelTimer();
    },
  };
}

/** The composer's typing sender for `chatId`; typing while disconnected sends nothing. */
export function useTypingSender(chatId: string): TypingSender {
  const { socket } = useSocketContext();
  const socketRef = useRef(socket);
  socketRef.current = socket;
  const sender = useMemo(
    () =>
      createTypingSender(chatId, (event, payload) => {
        const live = socketRef.current;
        if (live?.connected) live.emit(event, payload);
      }),
    [chatId],
  );
  useEffect(() => () => sender.dispose(), [sender]);
  return sender;
}
