// Every message that comes from the service or a peer passes through here on
// its way into a store: one record shape whichever way it came (a history
// page, a send's answer, "message:new"), readable content for the signed-in
// user, times as `Date`.
import { useAuthStore } from '../../foundation/session';
import { decryptForDisplay } from '../crypto/messageCrypto';
import type { Chat, Message, MessageMetadata, MessageType, UserSummary } from '../types';

export function signedInUserId(): string | null {
  return useAuthStore.getState().user?.id ?? null;
}

/** A message record as it arrives: only the ids are sure; any other field may be missing or null. */
export interface IncomingMessage {
  id: string;
  chatId: string;
  userId?: string | null;
  content?: string | null;
  type?: MessageType | null;
  metadata?: MessageMetadata | null;
  replyToId?: string | null;
  createdAt?: string | Date | null;
  updatedAt?: string | Date | null;
  editedAt?: string | Date | null;
  deletedAt?: string | Date | null;
  user?: UserSummary | null;
}

function dateOf(value: string | Date | null | undefined): Date | null {
  if (value === null || value === undefined || value === '') return null;
  const date = value instanceof Date ? value : new Date(value);
  return Number.isFinite(date.getTime()) ? date : null;
}

/**
 * The client's record of an arriving message with `content` as its text:
 * an author and text always present (empty when missing), no reply target as
 * null, absent or null optional fields left out; a missing creation time is
 * the arrival, a missing change time the creation.
 */
export function messageFromWire(wire: IncomingMessage, content: string): Message {
  const createdAt = dateOf(wire.createdAt) ?? new Date();
  const message: Message = {
    id: wire.id,
    chatId: wire.chatId,
    userId: wire.userId ?? '',
    content,
    replyToId: wire.replyToId ?? null,
    createdAt,
    updatedAt: dateOf(wire.updatedAt) ?? createdAt,
  };
  if (wire.type !== null && wire.type !== undefined) message.type = wire.type;
  if (wire.metadata !== null && wire.metadata !== undefined) message.metadata = wire.metadata;
  if (wire.user !== null && wire.user !== undefined) message.user = wire.user;
  const editedAt = dateOf(wire.editedAt);
  if (editedAt) message.editedAt = editedAt;
  const deletedAt = dateOf(wire.deletedAt);
  if (deletedAt) message.deletedAt = deletedAt;
  return message;
}

/** The message with readable content and `Date` times; never throws. */
export async function readableMessage(
  wire: IncomingMessage,
  userId: string | null = signedInUserId(),
): Promise<Message> {
  const content = await decryptForDisplay(
    { chatId: wire.chatId, userId: wire.userId, content: wire.content ?? '', metadata: wire.metadata },
    userId,
  );
  return messageFromWire(wire, content);
}

/** The chat with its last message made readable (the preview line shows it). */
export async function withReadableLastMessage(chat: Chat, userId: string | null = signedInUserId()): Promise<Chat> {
  if (!chat.lastMessage) return chat;
  return { ...chat, lastMessage: await readableMessage(chat.lastMessage, userId) };
}
