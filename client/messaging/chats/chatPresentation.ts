// Pure rules for chats as the list shows them: normalisation, order, title
// and preview line.
import { isUnreadableSealed } from '../crypto/messageCrypto';
import type { Chat, ChatMember, Message, MessageWire } from '../types';

/** `lastMessage` falls back to the first of `messages`; `unreadCount` to 0. */
export function normalizeChat(chat: Chat): Chat {
  const lastMessage = chat.lastMessage ?? chat.messages?.[0] ?? null;
  const unreadCount = typeof chat.unreadCount === 'number' && Number.isFinite(chat.unreadCount) ? chat.unreadCount : 0;
  return { ...chat, members: Array.isArray(chat.members) ? chat.members : [], lastMessage, unreadCount };
}

function timeOf(value: string | Date | undefined | null): number {
  if (value === undefined || value === null) return 0;
  const time = value instanceof Date ? value.getTime() : new Date(value).getTime();
  return Number.isFinite(time) ? time : 0;
}

/** The last message's creation time, else the chat's. */
export function chatSortTime(chat: Chat): number {
  return chat.lastMessage ? timeOf(chat.lastMessage.createdAt) : timeOf(chat.createdAt);
}

/** Newest first; chats with equal times keep their relative order (Array.prototype.sort is stable). */
export function sortChats(chats: readonly Chat[]): Chat[] {
  return [...chats].sort((a, b) => chatSortTime(b) - chatSortTime(a));
}

/** The member of a direct chat who is not the signed-in user. */
export function counterpartOf(
  chat: Pick<Chat, 'members'>,
  currentUserId: string | null | undefined,
): ChatMember | undefined {
  return chat.members.find((member) => member.userId !== currentUserId);
}

export function chatTitle(chat: Chat, currentUserId: string | null | undefined): string {
  if (chat.type === 'direct') {
    const user = counterpartOf(chat, currentUserId)?.user;
    return user?.displayName || user?.username || user?.email || 'Unknown';
  }
  return chat.name || 'Unnamed Chat';
}

type Translate = (key: string, defaultText: string) => string;
const englishDefaults: Translate = (_key, defaultText) => defaultText;

/** The preview of the chat's last message, e.g. "You: Image"; "No messages yet" without one. */
export function chatPreview(
  chat: Chat,
  currentUserId: string | null | undefined,
  translate: Translate = englishDefaults,
): string {
  const last: Message | MessageWire | null | undefined = chat.lastMessage ?? chat.messages?.[0];
  if (!last || !last.content) return translate('chat.noMessagesYet', 'No messages yet');
  const prefix = currentUserId && last.userId === currentUserId ? `${translate('chat.you', 'You')}: ` : '';
  if (last.type === 'image') return prefix + translate('chat.imageMessage', 'Image');
  if (isUnreadableSealed(last)) return prefix + translate('chat.e2ee.encryptedMessage', 'Encrypted message');
  return prefix + last.content;
}
