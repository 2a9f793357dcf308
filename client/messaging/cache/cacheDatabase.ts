// The "zelta-chat-cache" database: its schema and the page's one connection.
import { openDB, type IDBPDatabase } from 'idb';

export const CHAT_CACHE_DATABASE = 'zelta-chat-cache';
export const CHAT_CACHE_VERSION = 5;

export const STORES = {
  messages: 'messages',
  chats: 'chats',
  syncState: 'sync_state',
  readState: 'read_state',
  attachmentMeta: 'attachment_meta',
  attachmentBlobs: 'attachment_blobs',
} as const;

export type StoreName = (typeof STORES)[keyof typeof STORES];

const KEY_PATHS: Record<StoreName, string> = {
  messages: 'chatId',
  chats: 'key',
  sync_state: 'chatId',
  read_state: 'chatId',
  attachment_meta: 'transferId',
  attachment_blobs: 'transferId',
};

export const ATTACHMENT_INDEXES = ['chatId', 'createdAt', 'direction', 'publicFileId', 'isPublic'] as const;

/** The key of the one summary record in "chats". */
export const SUMMARY_KEY = 'chat_summaries';

/**
 * Opens the database, creating whatever stores and indexes are missing
 * whatever version it had; nothing is ever dropped, so older data stays.
 */
function openChatCacheDatabase(): Promise<IDBPDatabase> {
  return openDB(CHAT_CACHE_DATABASE, CHAT_CACHE_VERSION, {
    upgrade(db, _oldVersion, _newVersion, transaction) {
      for (const [name, keyPath] of Object.entries(KEY_PATHS)) {
        if (!db.objectStoreNames.contains(name)) db.createObjectStore(name, { keyPath });
      }
      const meta = transaction.objectStore(STORES.attachmentMeta);
      for (const index of ATTACHMENT_INDEXES) {
        if (!meta.indexNames.contains(index)) meta.createIndex(index, index, { unique: false });
      }
    },
  });
}

export interface CacheConnection {
  /**
   * The open database. Concurrent first calls share one opening; a failed
   * opening is forgotten, so the next call tries again.
   */
  get(): Promise<IDBPDatabase>;
}

export function createCacheConnection(
  hooks: { opened(): void; failed(error: unknown): void },
  open: () => Promise<IDBPDatabase> = openChatCacheDatabase,
): CacheConnection {
  let opening: Promise<IDBPDatabase> | null = null;
  let current: IDBPDatabase | null = null;

  const forget = (db: IDBPDatabase) => {
    db.close();
    if (current === db) {
      current = null;
      opening = null;
    }
  };

  return {
    get() {
      opening ??= new Promise<IDBPDatabase>((resolve) => resolve(open())).then(
        (db) => {
          // Another page upgrading the schema needs this connection gone; the
          // next operation opens a fresh one. The same once the browser closes it.
          db.addEventListener('versionchange', () => forget(db));
          db.addEventListener('close', () => forget(db));
          current = db;
          hooks.opened();
          return db;
        },
        (error: unknown) => {
          opening = null;
          hooks.failed(error);
          throw error;
        },
      );
      return opening;
    },
  };
}
