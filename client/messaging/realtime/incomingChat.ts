// Chat traffic the provider applies to the stores: new, edited and deleted
// messages, encryption switch-on and presence.
import type { RuntimeKind } from '../../foundation/runtime';
import { useAuthStore } from '../../foundation/session';
import { showToast } from '../../foundation/toast';
import { chatCache } from '../cache/chatCache';
import { useChatStore } from '../chats/chatStore';
import { useUnreadCounterStore } from '../../foundation/shell/unreadCounterStore';
import { decryptForDisplay } from '../crypto/messageCrypto';
import { readableMessage } from '../messages/readable';
import { useMessageStore } from '../messages/messageStore';
import type { Message, MessageWire } from '../types';
import type {
  E2eeEnabledPayload,
  MessageDeletedPayload,
  MessageNewPayload,
  MessageUpdatedPayload,
  PresencePayload,
} from './events';
import { markChatReadOnService } from './readMarkers';
import type { SingleSlot } from './slots';

/** What the handlers read of the page at the moment an event arrives. */
export interface DispatchContext {
  pathname(): string;
  navigate(to: string): void;
  runtime: RuntimeKind;
}

export const CHAT_TOAST_DURATION_MS = 5000;
const PREVIEW_LENGTH = 50;

function toDate(value: unknown): Date | null {
  if (value instanceof Date) return Number.isFinite(value.getTime()) ? value : null;
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const date = new Date(value);
  return Number.isFinite(date.getTime()) ? date : null;
}

function signedInUserId(): string | null {
  return useAuthStore.getState().user?.id ?? null;
}

/** Whether the chat is the one on screen: a chat route with that chat selected. */
export function isChatOpen(pathname: string, chatId: string): boolean {
  const onChatRoute = pathname === '/chats' || pathname.startsWith('/chats/');
  return onChatRoute && useChatStore.getState().selectedChatId === chatId;
}

/** The toast text's preview: the first 50 characters, then "..." when there is more. */
export function messagePreview(content: string): string {
  return content.length > PREVIEW_LENGTH ? `${content.slice(0, PREVIEW_LENGTH)}...` : content;
}

/** The route a chat toast opens: the thread on the desktop app, the list elsewhere. */
export function chatToastRoute(runtime: RuntimeKind, chatId: string): string {
  return runtime === 'desktop' ? `/chats/thread/${encodeURIComponent(chatId)}` : '/chats';
}

export async function handleMessageNew(
  payload: MessageNewPayload | null | undefined,
  context: DispatchContext,
): Promise<void> {
  const id = payload?.id;
  const chatId = payload?.chatId;
  if (!payload || !id || !chatId) return;

  const message = await readableMessage({ ...payload, id, chatId });
  const { content } = message;

  useMessageStore.getState().addMessage(message);
  useChatStore.getState().updateChatLastMessage(chatId, message);

  // Read after the decryption wait: the route, selection and user may have changed meanwhile.
  const ownMessage = message.userId !== '' && message.userId === signedInUserId();
  if (isChatOpen(context.pathname(), chatId)) {
    if (ownMessage) return;
    markChatReadOnService(chatId).catch(() => {
      console.warn('[Socket] Failed to sync read marker for active chat');
    });
    chatCache.writeReadState(chatId, { lastReadAt: new Date(), lastReadMessageId: id }).catch(() => undefined);
    return;
  }
  if (ownMessage) return;

  const name = payload.user?.username || 'Unknown';
  showToast(
    `${name}: ${messagePreview(content)}`,
    'info',
    CHAT_TOAST_DURATION_MS,
    () => {
      context.navigate(chatToastRoute(context.runtime, chatId));
      useChatStore.getState().selectChat(chatId);
    },
    name,
    'Открыть',
    {
      notifyInBackground: true,
      notificationTitle: name,
      notificationTag: `chat-message-${chatId}`,
      notificationChannel: 'chat',
    },
  );
  useChatStore.getState().incrementChatUnread(chatId);
  useUnreadCounterStore.getState().incrementChatUnread(chatId);
}

/** The given fields of an edit, times as dates; absent fields are left out. */
export interface MessageChange {
  content?: string;
  type?: Message['type'];
  metadata?: Message['metadata'];
  editedAt?: Date;
  updatedAt?: Date;
}

export function messageChange(fields: {
  content?: string;
  type?: Message['type'];
  metadata?: Message['metadata'] | null;
  editedAt?: unknown;
  updatedAt?: unknown;
}): MessageChange {
  const change: MessageChange = {};
  if (typeof fields.content === 'string') change.content = fields.content;
  if (fields.type !== undefined && fields.type !== null) change.type = fields.type;
  if (fields.metadata !== undefined && fields.metadata !== null) change.metadata = fields.metadata;
  const editedAt = toDate(fields.editedAt);
  if (editedAt) change.editedAt = editedAt;
  const updatedAt = toDate(fields.updatedAt);
  if (updatedAt) change.updatedAt = updatedAt;
  return change;
}

/** Applies an edit to the windows and, when it is a chat's last message, to that chat. */
export function applyMessageChange(messageId: string, chatId: string | undefined, change: MessageChange): void {
  useMessageStore.getState().applyMessageUpdated({ messageId, ...change });
  const chats = useChatStore.getState();
  const chat = chatId
    ? chats.chats.find((candidate) => candidate.id === chatId)
    : chats.chats.find((candidate) => candidate.lastMessage?.id === messageId);
  const last = chat?.lastMessage;
  if (chat && last && last.id === messageId) {
    chats.updateChatLastMessage(chat.id, { ...last, ...change } as Message | MessageWire);
  }
}

export async function handleMessageUpdated(payload: MessageUpdatedPayload | null | undefined): Promise<void> {
  const id = payload?.id;
  if (!payload || !id) return;
  const change = messageChange(payload);
  if (change.content !== undefined) {
    // The event names neither author nor always the chat; the window's copy
    // does, and the author reads a sealed edit back from this run's memory.
    const known = useMessageStore.getState().messages.find((message) => message.id === id);
    change.content = await decryptForDisplay(
      {
        chatId: payload.chatId || known?.chatId || '',
        userId: known?.userId,
        content: change.content,
        metadata: change.metadata,
      },
      signedInUserId(),
    );
  }
  applyMessageChange(id, payload.chatId || undefined, change);
}

export function handleMessageDeleted(payload: MessageDeletedPayload | null | undefined): void {
  const messageId = payload?.messageId;
  if (!payload || !messageId) return;
  useMessageStore.getState().removeMessage(messageId);
  const chatId = payload.chatId;
  if (!chatId) return;
  const chats = useChatStore.getState();
  const chat = chats.chats.find((candidate) => candidate.id === chatId);
  if (chat?.lastMessage?.id !== messageId) return;
  chats.updateChatLastMessage(chatId, null);
  // The service knows the new last message; the list is fetched whole.
  chats.loadChats().catch(() => {
    console.warn('[Socket] Failed to refresh chat summaries after delete');
  });
}

/** Prepares this device for an encrypted chat; filled by the encryption module. */
export type E2eeDevicePreparation = () => Promise<void>;

export function handleE2eeEnabled(
  payload: E2eeEnabledPayload | null | undefined,
  prepareDevice: SingleSlot<E2eeDevicePreparation>,
): void {
  const chatId = payload?.chatId;
  if (!chatId || payload?.e2eeEnabled !== true) return;
  useChatStore.getState().patchChat(chatId, { e2eeEnabled: true });
  const prepare = prepareDevice.current();
  if (!prepare) return;
  prepare().catch(() => {
    console.warn('[Socket] Failed to bootstrap local E2EE device');
  });
}

/** Presence goes to every chat, the loaded users and, for the signed-in user, the session (the chat store does all three). */
export function handlePresence(payload: PresencePayload | null | undefined): void {
  const userId = payload?.userId;
  const status = payload?.status;
  if (!userId || typeof status !== 'string') return;
  useChatStore.getState().applyUserPresence(userId, status, payload?.lastSeen ?? undefined);
}
