// `SocketProvider` owns the page's one realtime connection for the signed-in
// session and hands every received event to its owner; `useSocketContext`
// gives screens the connection.
//
// What the open chat screen uses:
// - `isConnected` (and `socketStatus`, `reconnectAttempt`) to know when to
//   join and reconcile; `joinChat(chatId)` / `leaveChat(chatId)` send
//   "chat:join" / "chat:leave" (dropped with a console warning while
//   disconnected — join again when `isConnected` turns true).
// - `useTypingUsers(chatId)` from `./typing` for "user:typing",
//   "user:typing-stop" and "message:ai-generating" of that chat, and
//   `useTypingSender(chatId)` for the composer's "typing:start"/"typing:stop".
// - `startChatHistoryRepair({toUserId, chatId, requestId, ranges, batchLimit})`
//   to ask a peer for history; it throws when the repair runtime is not
//   mounted or the socket is not connected ("Chat history runtime socket is
//   unavailable").
// - `fileTransferSignalingDispatch.register(handler)` for the transfer
//   signalling of its chat (the handler filters by `chatId`).
// Any other event a screen owns it subscribes to on `socket` itself, and
// unsubscribes in its effect's cleanup.
import {
  createContext,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { openRealtimeSocket, type RealtimeTransportOptions } from '../../foundation/realtime/socketTransport';
import { DISABLE_SOCKET, WS_URL } from '../../foundation/config';
import { logToHost } from '../../foundation/host';
import { refreshAccessToken } from '../../foundation/http';
import { detectRuntime, type RuntimeKind } from '../../foundation/runtime';
import { useAuthStore } from '../../foundation/session';
import { prepareLocalDevice } from '../crypto/messageCrypto';
import type { ChatHistoryRuntimeHandlers, HistoryRepairStart } from './chatHistory';
import { RealtimeConnection, type RealtimeSocket, type SocketFactory } from './connection';
import { publishRealtimeStatus, type SocketStatus } from '../../foundation/realtime/connectionStatus';
import { attachIncomingHandlers, createRealtimeSlots, type RealtimeSlots } from './dispatch';
import type {
  CallEventName,
  FileTransferRecordEventName,
  FileTransferSignalingEventName,
  PublicFileEventName,
} from './events';
import type { DispatchContext, E2eeDevicePreparation } from './incomingChat';
import type { SignalingSlot } from './slots';
import { deleteMessageOverSocket, sendMessageOverSocket } from './socketMessageCommands';

/** The incoming-call prompt the call runtime raises (callId, caller and picture). */
export interface IncomingCallPrompt {
  callId: string;
  chatId: string;
  actorUserId: string;
  actorName: string;
  actorUsername: string;
  actorAvatar: string;
}

/** What the call runtime registers to answer the prompt. */
export interface IncomingCallController {
  accept(prompt?: IncomingCallPrompt): void;
  decline(target?: { callId: string }): void;
}

export interface SocketContextValue {
  socket: RealtimeSocket | null;
  isConnected: boolean;
  socketStatus: SocketStatus;
  reconnectAttempt: number;
  joinChat(chatId: string): void;
  leaveChat(chatId: string): void;
  sendMessage(chatId: string, content: string, replyToId?: string | null): void;
  setTyping(chatId: string, isTyping: boolean): void;
  deleteMessage(messageId: string): void;
  reconnect(): void;
  incomingCallPrompt: IncomingCallPrompt | null;
  incomingCallCountdown: number;
  acceptIncomingCall(prompt?: IncomingCallPrompt): void;
  declineIncomingCall(target?: { callId: string }): void;
  /** The call runtime shows or clears the prompt (countdown in seconds) and answers it. */
  setIncomingCallPrompt(prompt: IncomingCallPrompt | null, countdown?: number): void;
  registerIncomingCallController(controller: IncomingCallController): () => void;
  fileTransferSignalingDispatch: SignalingSlot<FileTransferSignalingEventName>;
  fileTransferRecordsDispatch: SignalingSlot<FileTransferRecordEventName>;
  publicFileSignalingDispatch: SignalingSlot<PublicFileEventName>;
  callSignalingDispatch: SignalingSlot<CallEventName>;
  registerChatHistoryRuntime(handlers: ChatHistoryRuntimeHandlers): () => void;
  startChatHistoryRepair(start: HistoryRepairStart): void;
  registerE2eeDevicePreparation(prepare: E2eeDevicePreparation): () => void;
}

const SocketContext = createContext<SocketContextValue | null>(null);

export function useSocketContext(): SocketContextValue {
  const value = useContext(SocketContext);
  if (!value) throw new Error('useSocketContext must be used within SocketProvider');
  return value;
}

/** One page's connection with its slots and the page facts its handlers read. */
export interface RealtimeRuntime {
  connection: RealtimeConnection;
  slots: RealtimeSlots;
  /** Updated by the mounted provider on every render. */
  dispatchContext: { current: DispatchContext };
}

export interface RealtimeRuntimeOptions {
  createSocket?: SocketFactory;
  runtime?: RuntimeKind;
  url?: string;
  /** Feeds the title bar's badge; the page's shared connection publishes, test connections need not. */
  publishStatus?: boolean;
  /** Renews a refused access token; defaults to the HTTP client's refresh. */
  renewToken?: () => Promise<string | null>;
}

/** What "chat:e2ee-enabled" runs: this device's identity made and registered. */
const prepareE2eeDevice: E2eeDevicePreparation = async () => {
  await prepareLocalDevice();
};

const defaultSocketFactory: SocketFactory = (url, options) =>
  openRealtimeSocket(url, options as RealtimeTransportOptions) as unknown as RealtimeSocket;

export function createRealtimeRuntime(options: RealtimeRuntimeOptions = {}): RealtimeRuntime {
  const runtime = options.runtime ?? detectRuntime();
  const slots = createRealtimeSlots();
  const dispatchContext = { current: { pathname: () => '', navigate: () => undefined, runtime } as DispatchContext };
  const connection = new RealtimeConnection({
    url: options.url ?? WS_URL,
    runtime,
    createSocket: options.createSocket ?? defaultSocketFactory,
    attachHandlers: (socket) => attachIncomingHandlers(socket, () => dispatchContext.current, slots),
    hostLog: (message, level) => void logToHost(message, level),
    onStatus: options.publishStatus === false ? undefined : publishRealtimeStatus,
    renewToken: options.renewToken ?? refreshAccessToken,
  });
  return { connection, slots, dispatchContext };
}

// The page keeps one connection across provider remounts (switching between
// the protected and the adaptive layouts remounts the signed-in frame); it is
// closed only when no provider has held it for a moment.
let shared: RealtimeRuntime | null = null;
let sharedHolders = 0;
let sharedTeardown: ReturnType<typeof setTimeout> | null = null;

function sharedRuntime(): RealtimeRuntime {
  shared ??= createRealtimeRuntime();
  return shared;
}

function closeWithSession(runtime: RealtimeRuntime): void {
  runtime.connection.disconnect(useAuthStore.getState().token ? 'disconnected' : 'idle');
}

/** Holds the shared connection for a mounted provider; the answer lets it go. */
function holdSharedRuntime(runtime: RealtimeRuntime): () => void {
  sharedHolders += 1;
  if (sharedTeardown !== null) {
    clearTimeout(sharedTeardown);
    sharedTeardown = null;
  }
  return () => {
    sharedHolders -= 1;
    if (sharedHolders > 0) return;
    sharedTeardown = setTimeout(() => {
      sharedTeardown = null;
      if (sharedHolders === 0) closeWithSession(runtime);
    }, 0);
  };
}

type Props = {
  children: ReactNode;
  /** A connection of its own instead of the page's shared one (tests, previews); closed with the provider. */
  runtime?: RealtimeRuntime;
  /** Defaults to the build-time `DISABLE_SOCKET`. */
  socketDisabled?: boolean;
};

export function SocketProvider({ children, runtime: givenRuntime, socketDisabled = DISABLE_SOCKET }: Props) {
  const [owned] = useState(() => givenRuntime !== undefined);
  const [active] = useState(() => givenRuntime ?? sharedRuntime());

  useEffect(() => {
    if (owned) return () => closeWithSession(active);
    return holdSharedRuntime(active);
  }, [owned, active]);

  const location = useLocation();
  const navigate = useNavigate();
  const pathnameRef = useRef(location.pathname);
  pathnameRef.current = location.pathname;
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;

  useEffect(() => {
    active.dispatchContext.current = {
      pathname: () => pathnameRef.current,
      navigate: (to) => navigateRef.current(to),
      runtime: active.dispatchContext.current.runtime,
    };
  }, [active]);

  const token = useAuthStore((state) => state.token);
  useEffect(() => {
    active.connection.applyLifecycle(token, socketDisabled);
  }, [active, token, socketDisabled]);

  useEffect(() => active.slots.e2eeDevicePreparation.register(prepareE2eeDevice), [active]);

  const state = useSyncExternalStore(active.connection.subscribe, active.connection.getState);

  const [incomingCall, setIncomingCall] = useState<{ prompt: IncomingCallPrompt | null; countdown: number }>({
    prompt: null,
    countdown: 0,
  });
  const callControllerRef = useRef<IncomingCallController | null>(null);

  // The operations stay the same objects for the provider's life, so that
  // effects registering with them do not re-run on every status change.
  const operations = useMemo(() => {
    const { connection: live, slots } = active;
    return {
      joinChat: (chatId: string) => void live.joinChat(chatId),
      leaveChat: (chatId: string) => void live.leaveChat(chatId),
      // Failures are shown to the user by the command itself.
      sendMessage: (chatId: string, content: string, replyToId?: string | null) =>
        void sendMessageOverSocket(live, chatId, content, replyToId ?? null).catch(() => undefined),
      setTyping: (chatId: string, isTyping: boolean) => void live.setTyping(chatId, isTyping),
      deleteMessage: (messageId: string) => void deleteMessageOverSocket(live, messageId).catch(() => undefined),
      reconnect: () => live.reconnect(),
      acceptIncomingCall: (prompt?: IncomingCallPrompt) => callControllerRef.current?.accept(prompt),
      declineIncomingCall: (target?: { callId: string }) => callControllerRef.current?.decline(target),
      setIncomingCallPrompt: (prompt: IncomingCallPrompt | null, countdown = prompt ? 30 : 0) =>
        setIncomingCall({ prompt, countdown }),
      registerIncomingCallController: (controller: IncomingCallController) => {
        callControllerRef.current = controller;
        return () => {
          if (callControllerRef.current === controller) callControllerRef.current = null;
        };
      },
      fileTransferSignalingDispatch: slots.fileTransferSignaling,
      fileTransferRecordsDispatch: slots.fileTransferRecords,
      publicFileSignalingDispatch: slots.publicFileSignaling,
      callSignalingDispatch: slots.callSignaling,
      registerChatHistoryRuntime: (handlers: ChatHistoryRuntimeHandlers) => slots.chatHistory.register(handlers),
      startChatHistoryRepair: (start: HistoryRepairStart) => {
        const historyRuntime = slots.chatHistory.current();
        if (!historyRuntime) throw new Error('Chat history repair runtime is not running');
        historyRuntime.startRequest(start);
      },
      registerE2eeDevicePreparation: (prepare: E2eeDevicePreparation) => slots.e2eeDevicePreparation.register(prepare),
    };
  }, [active]);

  const value = useMemo<SocketContextValue>(
    () => ({
      ...operations,
      socket: state.socket,
      isConnected: state.isConnected,
      socketStatus: state.socketStatus,
      reconnectAttempt: state.reconnectAttempt,
      incomingCallPrompt: incomingCall.prompt,
      incomingCallCountdown: incomingCall.countdown,
    }),
    [operations, state, incomingCall],
  );

  return <SocketContext.Provider value={value}>{children}</SocketContext.Provider>;
}
