// The seam between the messaging stores and the local chat cache. The stores
// mirror every change through `chatCache` and read it back on start; they
// never await a write.
//
// No local cache exists yet: this implementation finds nothing and keeps
// nothing, so every screen starts from the service. The local cache replaces
// `chatCache` with one that keeps chats, windows and read state on the
// device; nothing else changes.
import type { Chat, Message, WindowPagination } from '../types';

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

export interface ChatCache {
  readChatSummaries(): Promise<Chat[]>;
  writeChatSummaries(chats: Chat[]): Promise<void>;
  readWindow(chatId: string): Promise<CachedWindow | null>;
  writeWindow(window: CachedWindow): Promise<void>;
  writeReadState(chatId: string, state: ChatReadState): Promise<void>;
  /** Drops everything kept for the chat. */
  deleteChat(chatId: string): Promise<void>;
}

const nothingKept: ChatCache = {
  readChatSummaries: async () => [],
  writeChatSummaries: async () => undefined,
  readWindow: async () => null,
  writeWindow: async () => undefined,
  writeReadState: async () => undefined,
  deleteChat: async () => undefined,
};

export let chatCache: ChatCache = nothingKept;

/** Installs the cache implementation (the local cache at start, a fake in tests). */
export function setChatCache(cache: ChatCache): void {
  chatCache = cache;
}
