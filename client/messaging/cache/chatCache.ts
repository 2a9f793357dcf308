// The seam between the messaging code and the local chat cache. The stores
// mirror every change through `chatCache` and read it back on start; they
// never await a write. It is the IndexedDB cache from the start; tests put a
// fake of the operations they watch in its place.
import { chatCacheDiagnostics } from './cacheDiagnostics';
import type { ChatCache, LocalChatCache } from './cacheTypes';
import { createIndexedDbChatCache } from './indexedDbChatCache';

export type {
  AttachmentMeta,
  CachedWindow,
  ChatCache,
  ChatCacheCounts,
  ChatCacheDebugSnapshot,
  ChatCacheOperation,
  ChatCacheWindowStats,
  ChatReadState,
  LocalChatCache,
} from './cacheTypes';

/** Finds nothing and keeps nothing: what a replacement lacks comes from here. */
const keepsNothing: LocalChatCache = {
  readChatSummaries: async () => [],
  findChatSummary: async () => null,
  writeChatSummaries: async () => undefined,
  readWindow: async () => null,
  writeWindow: async () => undefined,
  writeReadState: async () => undefined,
  readReadState: async () => null,
  deleteChat: async () => undefined,
  readWindowStats: async () => null,
  saveAttachmentMeta: async () => undefined,
  getAttachmentMeta: async () => null,
  updateAttachmentMeta: async () => null,
  findAttachmentByPublicFileId: async () => null,
  listAttachments: async () => [],
  listPublicSeedRecords: async () => [],
  saveAttachmentBlob: async () => undefined,
  getAttachmentBlob: async () => null,
  deleteAttachment: async () => undefined,
  getDiagnostics: () => chatCacheDiagnostics.getSnapshot(),
};

export let chatCache: LocalChatCache = createIndexedDbChatCache();

/**
 * Puts `cache` in place of the current one. A cache with only the stores'
 * chat operations finds and keeps nothing else.
 */
export function setChatCache(cache: ChatCache | LocalChatCache): void {
  chatCache = { ...keepsNothing, ...cache };
}
