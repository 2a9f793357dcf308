// Service wrappers of messages. Ids go into paths URL-encoded.
import { isChatFlagEnabled } from '../../foundation/config';
import { apiClient, type ApiEnvelope } from '../../foundation/http';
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

export class MessageRequestFailed extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'MessageRequestFailed';
  }
}

function payload<T>(body: ApiEnvelope<T> | undefined, failure: string): T {
  if (!body || body.success === false || body.data === undefined || body.data === null) {
    throw new MessageRequestFailed(body?.error || body?.message || failure);
  }
  return body.data;
}

export interface NewMessageBody {
  content: string;
  replyToId?: string | null;
  type?: string;
  metadata?: MessageMetadata;
}

export async function postMessage(chatId: string, body: NewMessageBody): Promise<MessageWire> {
  const response = await apiClient.post<ApiEnvelope<MessageWire>>(`/chats/${seg(chatId)}/messages`, body);
  return payload(response.data, 'Failed to send message');
}

export async function patchMessage(messageId: string, content: string): Promise<MessageWire> {
  const response = await apiClient.patch<ApiEnvelope<MessageWire>>(`/messages/${seg(messageId)}`, { content });
  return payload(response.data, 'Failed to update message');
}

export async function deleteMessageOnService(messageId: string): Promise<void> {
  const response = await apiClient.delete<ApiEnvelope<unknown>>(`/messages/${seg(messageId)}`);
  if (response.data?.success === false)
    throw new MessageRequestFailed(response.data.error || 'Failed to delete message');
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
