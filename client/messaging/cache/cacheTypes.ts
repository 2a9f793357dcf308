// What the local chat cache answers and keeps, as its callers see it.
import type { RuntimeKind } from '../../foundation/runtime';
import type { Chat, Message, WindowPagination } from '../types';

/** One chat's history window as cached: the messages with their pagination. */
export interface CachedWindow {
  chatId: string;
  messages: Message[];
  pagination: WindowPagination;
  hasMore: boolean;
  latestMessageId: string | null;
  updatedAt: Date;
}

export interface ChatReadState {
  lastReadAt: Date;
  lastReadMessageId: string | null;
}

/** For the settings diagnostics; times are ISO texts, null while nothing is cached. */
export interface ChatCacheWindowStats {
  windowCount: number;
  lastWindowUpdatedAt: string | null;
  lastWindowAccessedAt: string | null;
}

/**
 * A file sent or received peer to peer, or added to the internal storage
 * (`chatId` "local-storage"). Times are milliseconds since the epoch. The
 * transfer and public-file code decide when the optional fields are set.
 */
export interface AttachmentMeta {
  transferId: string;
  chatId: string;
  fileName: string;
  mimeType: string;
  size: number;
  transferState: 'pending' | 'done' | (string & {});
  direction: 'sent' | 'received';
  fromUserId: string;
  toUserId: string;
  createdAt: number;
  updatedAt: number;
  voiceNote?: { durationMs: number };
  videoNote?: { durationMs: number; width: number; height: number };
  isPublic?: boolean;
  publicFileId?: string;
  publicUrl?: string;
  sha256?: string;
}

/** The operation names the diagnostics count, each with its counter. */
export const CHAT_CACHE_COUNTERS = {
  'unavailable-skip': 'unavailableSkips',
  'open-success': 'openSuccesses',
  'open-failure': 'openFailures',
  'window-read-hit': 'windowReadHits',
  'window-read-miss': 'windowReadMisses',
  'window-write': 'windowWrites',
  'window-encrypt-success': 'windowEncryptSuccesses',
  'window-encrypt-fallback': 'windowEncryptFallbacks',
  'window-decrypt-success': 'windowDecryptSuccesses',
  'window-decrypt-failure': 'windowDecryptFailures',
  'summary-read-hit': 'summaryReadHits',
  'summary-read-miss': 'summaryReadMisses',
  'summary-write': 'summaryWrites',
  'summary-encrypt-success': 'summaryEncryptSuccesses',
  'summary-encrypt-fallback': 'summaryEncryptFallbacks',
  'summary-decrypt-success': 'summaryDecryptSuccesses',
  'summary-decrypt-failure': 'summaryDecryptFailures',
  'read-state-hit': 'readStateHits',
  'read-state-miss': 'readStateMisses',
  'read-state-write': 'readStateWrites',
  'delete-chat-entry': 'deletedChatEntries',
  'prune-chat-cache': 'pruneRuns',
} as const;

export type ChatCacheOperation = keyof typeof CHAT_CACHE_COUNTERS;
export type ChatCacheCounts = Record<(typeof CHAT_CACHE_COUNTERS)[ChatCacheOperation], number>;

export interface ChatCacheDebugSnapshot {
  runtime: RuntimeKind;
  indexedDbAvailable: boolean;
  counts: ChatCacheCounts;
  lastOperation: ChatCacheOperation | null;
  lastChatId: string | null;
  lastError: string | null;
  /** ISO time. */
  lastUpdatedAt: string;
}

/** The chat operations the stores and screens use; each never fails to its caller. */
export interface ChatCache {
  readChatSummaries(): Promise<Chat[]>;
  writeChatSummaries(chats: Chat[]): Promise<void>;
  readWindow(chatId: string): Promise<CachedWindow | null>;
  writeWindow(window: CachedWindow): Promise<void>;
  writeReadState(chatId: string, state: ChatReadState): Promise<void>;
  /** Drops the chat's window, pagination and read state. */
  deleteChat(chatId: string): Promise<void>;
}

/**
 * The whole local cache: the chat operations plus the attachment store and
 * the diagnostics. Reads give nothing (null or an empty list) when the cache
 * is unavailable or fails; writes are dropped then.
 */
export interface LocalChatCache extends ChatCache {
  findChatSummary(chatId: string): Promise<Chat | null>;
  readReadState(chatId: string): Promise<ChatReadState | null>;
  readWindowStats(): Promise<ChatCacheWindowStats | null>;

  saveAttachmentMeta(meta: AttachmentMeta): Promise<void>;
  getAttachmentMeta(transferId: string): Promise<AttachmentMeta | null>;
  /** Merges `fields` and sets `updatedAt` to now; null when there is no such record. */
  updateAttachmentMeta(
    transferId: string,
    fields: Partial<Omit<AttachmentMeta, 'transferId'>>,
  ): Promise<AttachmentMeta | null>;
  findAttachmentByPublicFileId(publicFileId: string): Promise<AttachmentMeta | null>;
  /** Newest `createdAt` first. */
  listAttachments(): Promise<AttachmentMeta[]>;
  /** Public files this device can seed: public, with a public file id, fully transferred. */
  listPublicSeedRecords(): Promise<AttachmentMeta[]>;
  saveAttachmentBlob(transferId: string, blob: Blob): Promise<void>;
  getAttachmentBlob(transferId: string): Promise<Blob | null>;
  /** Metadata and bytes together. */
  deleteAttachment(transferId: string): Promise<void>;

  getDiagnostics(): ChatCacheDebugSnapshot;
}
