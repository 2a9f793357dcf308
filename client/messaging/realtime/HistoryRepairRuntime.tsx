// The chat-history repair runtime, mounted once inside the signed-in frame.
// It answers peers' requests from this device's windows, receives the
// batches of its own requests, and starts the repairs an open chat screen
// needs, choosing the peer to ask (`useChatHistoryRepairStart`).
// The protocol itself (offers, batches, digests, sessions) is `historyRepair`.
//
// Peers are only trusted as far as the chat list vouches for them: a request
// is answered only for a chat the requester is a member of, never for an
// end-to-end encrypted chat (the window holds plaintext the relay must not
// see), and batches are taken only for a request this runtime sent, from the
// user it was sent to.
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useAuthStore } from '../../foundation/session';
import { showWarning } from '../../foundation/toast';
import { useChatStore } from '../chats/chatStore';
import {
  answerRepairRequest,
  buildRepairRequest,
  NO_LOCAL_MESSAGES,
  openRepairSession,
  receiveRepairItem,
  REPAIR_ERRORS,
  REPAIR_EVENTS,
  repairStartFor,
  type RepairSessions,
} from '../messages/historyRepair';
import { useMessageStore } from '../messages/messageStore';
import type { Chat } from '../types';
import type { ChatHistoryRuntimeHandlers } from './chatHistory';
import type { RealtimeSocket } from './connection';
import { useSocketContext } from './SocketProvider';

const PREFIX = '[ChatHistory]';

function chatAllows(chatId: string, userId: string): 'answer' | 'encrypted' | 'refuse' {
  const chat = useChatStore.getState().chats.find((candidate) => candidate.id === chatId);
  if (!userId || !chat?.members.some((member) => member.userId === userId)) return 'refuse';
  return chat.e2eeEnabled ? 'encrypted' : 'answer';
}

/** The runtime's handlers over a socket getter; sessions live in the answer's closure. */
export function createHistoryRepairHandlers(currentSocket: () => RealtimeSocket | null): ChatHistoryRuntimeHandlers & {
  dispose(): void;
  sessions: RepairSessions;
} {
  const sessions: RepairSessions = new Map();
  /** Request id → the user the request went to. */
  const askedPeers = new Map<string, string>();

  function emit(event: string, payload: object): void {
    const socket = currentSocket();
    if (!socket?.connected) throw new Error(REPAIR_ERRORS.socketUnavailable);
    socket.emit(event, payload);
  }

  return {
    sessions,
    answerRequest({ request, fromUserId }) {
      const verdict = chatAllows(request.chatId, fromUserId);
      try {
        if (verdict === 'refuse') {
          console.warn(`${PREFIX} Ignoring a repair request from a non-member for chat`, request.chatId);
          return;
        }
        if (verdict === 'encrypted') {
          const { chatId, requestId } = request;
          emit(REPAIR_EVENTS.cancel, { chatId, requestId, toUserId: fromUserId, reason: NO_LOCAL_MESSAGES });
          return;
        }
        const window = useMessageStore.getState().getMessagesForChat(request.chatId);
        for (const { event, payload } of answerRepairRequest(request, window)) {
          emit(event, { ...payload, toUserId: fromUserId });
        }
      } catch (error) {
        console.warn(`${PREFIX} Failed to answer repair request:`, error instanceof Error ? error.message : error);
      }
    },
    receiveItem({ item, fromUserId }) {
      const requestId = item.kind === 'batch' ? item.batch.requestId : item.requestId;
      if (askedPeers.get(requestId) !== fromUserId) {
        console.warn(`${PREFIX} Ignoring repair ${item.kind} for a request not sent to its sender:`, requestId);
        return;
      }
      const outcome = receiveRepairItem(sessions, item);
      if (item.kind === 'cancel') askedPeers.delete(requestId);
      if (outcome.error) {
        console.warn(`${PREFIX} ${outcome.error}`);
        return;
      }
      if (outcome.apply) useMessageStore.getState().applyRepairedMessages(outcome.apply.chatId, outcome.apply.messages);
    },
    startRequest({ toUserId, chatId, requestId, ranges, batchLimit }) {
      const request = buildRepairRequest({ chatId, requestId, ranges, batchLimit });
      emit(REPAIR_EVENTS.request, { ...request, toUserId });
      openRepairSession(sessions, request);
      askedPeers.set(requestId, toUserId);
    },
    dispose() {
      sessions.clear();
      askedPeers.clear();
    },
  };
}

export function HistoryRepairRuntime() {
  const { socket, registerChatHistoryRuntime } = useSocketContext();
  const socketRef = useRef(socket);
  socketRef.current = socket;

  useEffect(() => {
    const handlers = createHistoryRepairHandlers(() => socketRef.current);
    const unregister = registerChatHistoryRuntime(handlers);
    return () => {
      unregister();
      handlers.dispose();
    };
  }, [registerChatHistoryRuntime]);

  return null;
}

/**
 * Starts from an open chat screen, once its first load finished, the repair
 * the store scheduled for the chat: at most once per attempt and peer.
 */
export function useChatHistoryRepairStart(chat: Chat, loaded: boolean, windowSize: number): void {
  const { t } = useTranslation();
  const { isConnected, startChatHistoryRepair } = useSocketContext();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const syncState = useMessageStore((state) => state.chatHistorySyncStates[chat.id]);
  const started = useRef(new Set<string>());

  useEffect(() => {
    if (!loaded) return;
    const start = repairStartFor({ chat, currentUserId: userId, syncState, connected: isConnected, windowSize });
    if (!start || started.current.has(start.key)) return;
    started.current.add(start.key);
    try {
      startChatHistoryRepair({ toUserId: start.toUserId, chatId: chat.id, requestId: start.requestId, ranges: [] });
    } catch (error) {
      showWarning(
        error instanceof Error && error.message
          ? error.message
          : t('chat.repairStartFailed', REPAIR_ERRORS.startFailed),
      );
    }
  }, [loaded, isConnected, syncState, chat, userId, windowSize, startChatHistoryRepair, t]);
}
