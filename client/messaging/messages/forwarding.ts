// Forwarding a message into another chat. A "payload" forward re-sends the
// content with a `forwardedFrom` record; a "private-transfer" forward would
// re-send a peer-to-peer file, which this client cannot do yet.
import { getErrorMessage } from '../../foundation/http';
import { useAuthStore } from '../../foundation/session';
import { chatTitle } from '../chats/chatPresentation';
import { useChatStore } from '../chats/chatStore';
import type { Chat, ForwardedFrom, Message, MessageMetadata } from '../types';
import { useMessageStore } from './messageStore';

export type ForwardMode = 'payload' | 'private-transfer';

export const FORWARD_TEXTS = {
  successKey: 'chat.forwardSuccess',
  success: 'Сообщение переслано в {{chatTitle}}',
  notForwardable: 'Этот тип сообщения пока нельзя переслать',
  targetMissing: 'Чат для пересылки не найден',
  targetRefuses: 'Для этого сообщения выбранный чат не подходит',
  privateFileUnavailable: 'Не удалось подготовить приватный файл к пересылке',
  noLocalFile: 'Локальная копия файла не найдена. Сначала загрузите файл на это устройство.',
  failed: 'Не удалось переслать сообщение',
} as const;

/** A failed forward; `message` is the text to show. */
export class ForwardError extends Error {
  /** True when the message store has already shown the failure to the user. */
  readonly reported: boolean;
  constructor(message: string, reported = false) {
    super(message);
    this.name = 'ForwardError';
    this.reported = reported;
  }
}

export function collapseWhitespace(text: string | null | undefined): string {
  return (text ?? '').replace(/\s+/g, ' ').trim();
}

function textField(record: unknown, key: string): string | null {
  if (!record || typeof record !== 'object') return null;
  const value = (record as Record<string, unknown>)[key];
  return typeof value === 'string' && value !== '' ? value : null;
}

export function forwardMode(message: Pick<Message, 'type' | 'content' | 'metadata'>): ForwardMode | null {
  const type = message.type ?? 'text';
  if ((type === 'text' || type === 'image') && collapseWhitespace(message.content) !== '') return 'payload';
  if (
    type === 'cloud_file' &&
    (textField(message.metadata?.cloudFile, 'fileId') || textField(message.metadata?.cloudFile, 'publicFileId'))
  ) {
    return 'payload';
  }
  if (type === 'file' && textField(message.metadata?.fileTransfer, 'transferId')) return 'private-transfer';
  return null;
}

/** Whether `chat` takes the message forwarded in `mode`. */
export function targetAccepts(
  chat: Pick<Chat, 'type' | 'e2eeEnabled'>,
  mode: ForwardMode,
  messageType: string | undefined,
): boolean {
  const encryptedDirect = chat.type === 'direct' && chat.e2eeEnabled === true;
  if (mode === 'private-transfer') return chat.type === 'direct' && !chat.e2eeEnabled;
  if ((messageType ?? 'text') === 'text') return true;
  return !encryptedDirect;
}

/** The chats the forward dialog lists for a message. */
export function forwardTargets(
  chats: readonly Chat[],
  message: Pick<Message, 'type' | 'content' | 'metadata'>,
): Chat[] {
  const mode = forwardMode(message);
  return mode ? chats.filter((chat) => targetAccepts(chat, mode, message.type)) : [];
}

const PREVIEW_LIMIT = 120;
const PREVIEW_CUT = 117;

export function forwardPreviewText(message: Pick<Message, 'type' | 'content' | 'metadata'>): string | undefined {
  const type = message.type ?? 'text';
  if (type === 'cloud_file') {
    return textField(message.metadata?.cloudFile, 'fileName') ?? (collapseWhitespace(message.content) || 'Cloud file');
  }
  if (type === 'file')
    return textField(message.metadata?.fileTransfer, 'fileName') ?? (message.content || 'Attachment');
  if (type === 'image') return 'Image';
  const text = collapseWhitespace(message.content);
  if (!text) return undefined;
  return text.length > PREVIEW_LIMIT ? `${text.slice(0, PREVIEW_CUT)}...` : text;
}

/** A `forwardedFrom` counts only with all of its required fields. */
export function isForwardedFrom(value: unknown): value is ForwardedFrom {
  return ['messageId', 'sourceChatId', 'sourceUserId', 'sourceSenderName', 'originalType', 'forwardedAt'].every(
    (key) => textField(value, key) !== null,
  );
}

export function buildForwardedFrom(message: Message, now: Date = new Date()): ForwardedFrom {
  const sender = message.user;
  const forwardedFrom: ForwardedFrom = {
    messageId: message.id,
    sourceChatId: message.chatId,
    sourceUserId: message.userId,
    sourceSenderName: sender?.displayName || sender?.username || 'Unknown',
    sourceSenderAvatarUrl: sender?.avatar ?? null,
    originalType: message.type ?? 'text',
    forwardedAt: now.toISOString(),
  };
  const previewText = forwardPreviewText(message);
  if (previewText !== undefined) forwardedFrom.previewText = previewText;
  return forwardedFrom;
}

/** Content and metadata of the new message of a payload forward. */
export function forwardPayload(
  message: Message,
  now: Date = new Date(),
): { content: string; type: string; metadata: MessageMetadata } {
  const type = message.type ?? 'text';
  const metadata: MessageMetadata = { forwardedFrom: buildForwardedFrom(message, now) };
  let content = message.content;
  if (type === 'text' && message.metadata?.linkPreview) metadata.linkPreview = message.metadata.linkPreview;
  if (type === 'cloud_file') {
    metadata.cloudFile = message.metadata?.cloudFile;
    content = message.content || textField(message.metadata?.cloudFile, 'fileName') || 'Cloud file';
  }
  return { content, type, metadata };
}

/**
 * Forwards `message` into the chat `targetChatId` and answers the target's
 * title for the success text. Throws `ForwardError` with the text to show.
 */
export async function forwardMessage(
  message: Message,
  targetChatId: string,
): Promise<{ chatTitle: string; sent: Message }> {
  const mode = forwardMode(message);
  if (!mode) throw new ForwardError(FORWARD_TEXTS.notForwardable);
  const target = useChatStore.getState().chats.find((chat) => chat.id === targetChatId);
  if (!target) throw new ForwardError(FORWARD_TEXTS.targetMissing);
  if (!targetAccepts(target, mode, message.type)) throw new ForwardError(FORWARD_TEXTS.targetRefuses);
  // Re-sending a peer file needs peer file transfer, which this client does not offer yet.
  if (mode === 'private-transfer') throw new ForwardError(FORWARD_TEXTS.privateFileUnavailable);
  const { content, type, metadata } = forwardPayload(message);
  try {
    const sent = await useMessageStore.getState().sendMessage(target.id, content, null, type, metadata);
    return { chatTitle: chatTitle(target, useAuthStore.getState().user?.id), sent };
  } catch (error) {
    // The store reports a failed send itself.
    throw new ForwardError(getErrorMessage(error, FORWARD_TEXTS.failed, 'error-first'), true);
  }
}
