// Every message that comes from the service or a peer passes through here on
// its way into a store: readable content for the signed-in user, times as `Date`.
import { useAuthStore } from '../../foundation/session';
import { ENCRYPTED_FALLBACK_TEXT, readableContent } from '../crypto/messageCrypto';
import type { Chat, Message, MessageWire } from '../types';
import { toMessage } from './windowMerge';

export function signedInUserId(): string | null {
  return useAuthStore.getState().user?.id ?? null;
}

/** The message with readable content and `Date` times; never throws. */
export async function readableMessage(
  wire: Message | MessageWire,
  userId: string | null = signedInUserId(),
): Promise<Message> {
  let content: string;
  try {
    content = await readableContent(wire, userId);
  } catch {
    content = ENCRYPTED_FALLBACK_TEXT;
  }
  return toMessage(wire, content);
}

/** The chat with its last message made readable (the preview line shows it). */
export async function withReadableLastMessage(chat: Chat, userId: string | null = signedInUserId()): Promise<Chat> {
  if (!chat.lastMessage) return chat;
  return { ...chat, lastMessage: await readableMessage(chat.lastMessage, userId) };
}
