// Service wrappers of messages. Ids go into paths URL-encoded.
import { isChatFlagEnabled } from '../../foundation/config';
import { apiClient, ServiceRefusal, type ApiEnvelope } from '../../foundation/http';
import type { MessageMetadata, MessageWire, PaginationMode } from '../types';
import { jsonByteLength, recordHistoryRequest } from './historyPerf';

const seg = encodeURIComponent;

export interface HistoryPageQuery {
  limit: number;
  offset: number;
  afterMessageId?: string | null;
}

export interface HistoryPageAnswer {
  success: boolean;
  data: MessageWire[];
  pagination?: { limit?: number; offset?: number; afterMessageId?: string | null; mode?: PaginationMode | null };
  message?: string;
  error?: string;
}

/** One history page; records its timing for the diagnostics. */
export async function fetchHistoryPage(chatId: string, query: HistoryPageQuery): Promise<HistoryPageAnswer> {
  const after = query.afterMessageId && isChatFlagEnabled('chat_delta_sync') ? query.afterMessageId : null;
  const params: Record<string, string | number> = { limit: query.limit, offset: query.offset };
  if (after) params.afterMessageId = after;
  const started = performance.now();
  const response = await apiClient.get<HistoryPageAnswer>(`/chats/${seg(chatId)}/messages`, { params });
  const body = response.data;
  const messages = Array.isArray(body?.data) ? body.data : [];
  recordHistoryRequest({
    durationMs: performance.now() - started,
    bytes: jsonByteLength(body),
    messageCount: messages.length,
    mode: body?.pagination?.mode ?? (after ? 'delta' : 'offset'),
  });
  return { ...body, data: messages };
}

/** The service answered a message request without its record. */
export class MessageRequestFailed extends ServiceRefusal {
  constructor(body: unknown, failure: string) {
    super(body, failure);
    this.name = 'MessageRequestFailed';
  }
}

function payload<T>(body: ApiEnvelope<T> | undefined, failure: string): T {
  if (!body || body.success === false || body.data === undefined || body.data === null) {
    throw new MessageRequestFailed(body, failure);
  }
  return body.data;
}

/** The header carrying a send's idempotency key. */
export const IDEMPOTENCY_KEY_HEADER = 'Idempotency-Key';

export interface NewMessageBody {
  content: string;
  replyToId?: string | null;
  type?: string;
  metadata?: MessageMetadata;
}

/** Posts a new message; a repeat with the same `idempotencyKey` answers the message stored the first time. */
export async function postMessage(chatId: string, body: NewMessageBody, idempotencyKey: string): Promise<MessageWire> {
  const response = await apiClient.post<ApiEnvelope<MessageWire>>(`/chats/${seg(chatId)}/messages`, body, {
    headers: { [IDEMPOTENCY_KEY_HEADER]: idempotencyKey },
  });
  return payload(response.data, 'Failed to send message');
}

/** Edits a message; a sealed edit sends its new envelope in `metadata`, which replaces the stored one. */
export async function patchMessage(
  messageId: string,
  content: string,
  metadata?: MessageMetadata,
): Promise<MessageWire> {
  const body = metadata === undefined ? { content } : { content, metadata };
  const response = await apiClient.patch<ApiEnvelope<MessageWire>>(`/messages/${seg(messageId)}`, body);
  return payload(response.data, 'Failed to update message');
}

export async function deleteMessageOnService(messageId: string): Promise<void> {
  const response = await apiClient.delete<ApiEnvelope<unknown>>(`/messages/${seg(messageId)}`);
  if (response.data?.success === false) throw new MessageRequestFailed(response.data, 'Failed to delete message');
}

export async function addReaction(messageId: string, emoji: string): Promise<MessageWire> {
  const response = await apiClient.post<ApiEnvelope<MessageWire>>(`/messages/${seg(messageId)}/reactions`, { emoji });
  return payload(response.data, 'Failed to update reaction');
}

export async function removeReaction(messageId: string, emoji: string): Promise<MessageWire> {
  const response = await apiClient.delete<ApiEnvelope<MessageWire>>(
    `/messages/${seg(messageId)}/reactions/${seg(emoji)}`,
  );
  return payload(response.data, 'Failed to update reaction');
}

export interface TranslationAnswer {
  translatedText: string;
  targetLanguage: string;
  sourceLanguage?: string;
}

export async function translateMessageOnService(messageId: string, targetLanguage: string): Promise<TranslationAnswer> {
  const response = await apiClient.post<ApiEnvelope<TranslationAnswer>>(`/messages/${seg(messageId)}/translate`, {
    targetLanguage,
  });
  return payload(response.data, 'Failed to translate message');
}
