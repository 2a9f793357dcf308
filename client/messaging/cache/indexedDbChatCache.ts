// The local chat cache on IndexedDB: per-chat history windows with their
// pagination, the chat summaries, read state and the attachment store. Every
// chat operation is counted; none fails to its caller.
//
// Chat data belongs to the user signed in when an operation was called. An
// operation whose user has signed out (or been replaced) by the time it
// reaches the database is dropped, so a late write of one user never lands in
// another user's cache.
import type { IDBPDatabase, IDBPTransaction } from 'idb';
import { isChatFlagEnabled } from '../../foundation/config';
import { detectRuntimeMobileFirst, type RuntimeKind } from '../../foundation/runtime';
import { useAuthStore } from '../../foundation/session';
import { DEFAULT_PAGINATION, toMessage } from '../messages/windowMerge';
import type { Chat, Message, MessageWire, WindowPagination } from '../types';
import { createAttachmentOperations } from './attachmentStore';
import { chatCacheDiagnostics, hasIndexedDb, type ChatCacheDiagnostics } from './cacheDiagnostics';
import { createCacheConnection, STORES, SUMMARY_KEY, type StoreName } from './cacheDatabase';
import { createCacheKeyLoader } from './cacheKey';
import { createOwnerGate } from './cacheOwner';
import { openList, sealList, type EncryptedPayload } from './cachePayload';
import type { CachedWindow, ChatCacheOperation, ChatReadState, LocalChatCache } from './cacheTypes';
import { currentNodeMode } from './nodeMode';
import { chatsToPrune, retentionPolicy, type WindowUse } from './retention';

interface CachedWindowRecord {
  chatId: string;
  /** Empty when the list is encrypted. */
  messages: Message[];
  encryptedMessages?: EncryptedPayload;
  updatedAt: number;
}

interface SyncStateRecord {
  chatId: string;
  pagination: WindowPagination;
  hasMore: boolean;
  latestMessageId: string | null;
  updatedAt: number;
  lastAccessedAt: number;
}

interface SummaryRecord {
  key: typeof SUMMARY_KEY;
  /** Empty when the list is encrypted. */
  chats: Chat[];
  encryptedChats?: EncryptedPayload;
  updatedAt: number;
}

interface ReadStateRecord {
  chatId: string;
  lastReadAt: number;
  lastReadMessageId: string | null;
  updatedAt: number;
}

/** What the cache reads from the rest of the client; tests replace any of it. */
export interface ChatCacheEnvironment {
  isFlagEnabled(name: 'chat_indexeddb_cache' | 'chat_encrypted_cache_pilot'): boolean;
  runtime(): RuntimeKind;
  nodeMode(): string;
  signedInUserId(): string | null;
  now(): number;
  /** The cache key, or null when there is none this run. */
  cacheKey(): Promise<CryptoKey | null>;
  diagnostics: ChatCacheDiagnostics;
}

function defaultEnvironment(): ChatCacheEnvironment {
  return {
    isFlagEnabled: isChatFlagEnabled,
    runtime: detectRuntimeMobileFirst,
    nodeMode: currentNodeMode,
    signedInUserId: () => useAuthStore.getState().user?.id ?? null,
    now: Date.now,
    cacheKey: createCacheKeyLoader(),
    diagnostics: chatCacheDiagnostics,
  };
}

/** The operation's user is no longer signed in; it is dropped without a trace. */
class UserGone extends Error {}

type Transact = <Mode extends IDBTransactionMode>(
  stores: StoreName[],
  mode: Mode,
) => IDBPTransaction<unknown, StoreName[], Mode>;

function millis(value: Date | number | undefined, fallback: number): number {
  const time = value instanceof Date ? value.getTime() : value;
  return typeof time === 'number' && Number.isFinite(time) ? time : fallback;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

/** Decrypted lists come back from JSON: message times are texts again. */
function messagesFromJson(list: unknown[]): Message[] {
  return list
    .filter((item): item is MessageWire => isRecord(item) && typeof item.id === 'string')
    .map((wire) => toMessage(wire));
}

export function createIndexedDbChatCache(overrides: Partial<ChatCacheEnvironment> = {}): LocalChatCache {
  const env: ChatCacheEnvironment = { ...defaultEnvironment(), ...overrides };
  const { diagnostics } = env;
  const record = (operation: ChatCacheOperation, chatId?: string | null, error?: unknown) =>
    diagnostics.record(operation, chatId, error);
  const connection = createCacheConnection({
    opened: () => record('open-success'),
    failed: (error) => record('open-failure', null, error),
  });
  const owners = createOwnerGate();
  const available = () => hasIndexedDb() && env.isFlagEnabled('chat_indexeddb_cache');
  const pilotKey = () => (env.isFlagEnabled('chat_encrypted_cache_pilot') ? env.cacheKey() : Promise.resolve(null));

  /**
   * Runs a chat operation for the user signed in now, once the cache is
   * theirs. `transact` opens a transaction only while that user is still
   * signed in; the check and the opening are one synchronous step, so
   * IndexedDB orders the transaction before any later user's clearing.
   */
  async function forUser<T>(chatId: string | null, empty: T, run: (transact: Transact) => Promise<T>): Promise<T> {
    const userId = env.signedInUserId();
    if (!available() || userId === null) {
      record('unavailable-skip', chatId);
      return empty;
    }
    let db: IDBPDatabase;
    try {
      db = await connection.get();
    } catch {
      return empty; // counted by the connection
    }
    const transact: Transact = (stores, mode) => {
      if (env.signedInUserId() !== userId) throw new UserGone();
      return db.transaction(stores, mode);
    };
    try {
      if (env.signedInUserId() !== userId) throw new UserGone();
      await owners.claim(db, userId, env.now());
      return await run(transact);
    } catch (error) {
      if (!(error instanceof UserGone)) record('open-failure', chatId, error);
      return empty;
    }
  }

  /** The encrypted list, or null when there is no key or encrypting fails. */
  async function seal(list: readonly unknown[]): Promise<EncryptedPayload | null> {
    try {
      const key = await pilotKey();
      return key ? await sealList(key, list) : null;
    } catch {
      return null;
    }
  }

  async function removeChat(transact: Transact, chatId: string): Promise<void> {
    const tx = transact([STORES.messages, STORES.syncState, STORES.readState], 'readwrite');
    await Promise.all([
      tx.objectStore(STORES.messages).delete(chatId),
      tx.objectStore(STORES.syncState).delete(chatId),
      tx.objectStore(STORES.readState).delete(chatId),
      tx.done,
    ]);
    record('delete-chat-entry', chatId);
  }

  async function prune(transact: Transact): Promise<void> {
    record('prune-chat-cache');
    const uses = (await transact([STORES.syncState], 'readonly').objectStore(STORES.syncState).getAll()) as WindowUse[];
    const policy = retentionPolicy(env.runtime(), env.nodeMode());
    // One chat per transaction, so a failure leaves the others pruned.
    for (const chatId of chatsToPrune(uses, policy, env.now())) await removeChat(transact, chatId);
  }

  function touch(transact: Transact, chatId: string): void {
    void (async () => {
      const tx = transact([STORES.syncState], 'readwrite');
      const store = tx.objectStore(STORES.syncState);
      const sync = (await store.get(chatId)) as SyncStateRecord | undefined;
      if (sync) await store.put({ ...sync, lastAccessedAt: env.now() });
      await tx.done;
    })().catch((error: unknown) => {
      if (!(error instanceof UserGone)) record('open-failure', chatId, error);
    });
  }

  async function readSummaries(transact: Transact): Promise<Chat[]> {
    const found = (await transact([STORES.chats], 'readonly').objectStore(STORES.chats).get(SUMMARY_KEY)) as
      SummaryRecord | undefined;
    if (!found) {
      record('summary-read-miss');
      return [];
    }
    if (found.encryptedChats !== undefined) {
      const opened = await openList(await pilotKey(), found.encryptedChats);
      if (opened) {
        record('summary-decrypt-success');
        record('summary-read-hit');
        return opened as Chat[];
      }
      record('summary-decrypt-failure');
    }
    const plain = Array.isArray(found.chats) ? found.chats : [];
    record(plain.length > 0 ? 'summary-read-hit' : 'summary-read-miss');
    return plain;
  }

  return {
    readWindow: (chatId) =>
      forUser(chatId, null, async (transact): Promise<CachedWindow | null> => {
        const tx = transact([STORES.messages, STORES.syncState], 'readonly');
        const [window, sync] = (await Promise.all([
          tx.objectStore(STORES.messages).get(chatId),
          tx.objectStore(STORES.syncState).get(chatId),
        ])) as [CachedWindowRecord | undefined, SyncStateRecord | undefined];
        if (!window) {
          record('window-read-miss', chatId);
          return null;
        }
        let messages: Message[] | null = Array.isArray(window.messages) ? window.messages : [];
        if (window.encryptedMessages !== undefined) {
          const opened = await openList(await pilotKey(), window.encryptedMessages);
          if (opened) {
            record('window-decrypt-success', chatId);
            messages = messagesFromJson(opened);
          } else {
            record('window-decrypt-failure', chatId);
            if (messages.length === 0) messages = null;
          }
        }
        if (messages === null) {
          record('window-read-miss', chatId);
          return null;
        }
        touch(transact, chatId);
        record('window-read-hit', chatId);
        return {
          chatId,
          messages,
          pagination: sync?.pagination ?? { ...DEFAULT_PAGINATION },
          hasMore: typeof sync?.hasMore === 'boolean' ? sync.hasMore : true,
          latestMessageId: sync?.latestMessageId ?? null,
          updatedAt: new Date(Math.max(millis(window.updatedAt, 0), millis(sync?.updatedAt, 0))),
        };
      }),

    writeWindow: (window) =>
      forUser(window.chatId, undefined, async (transact) => {
        const { chatId } = window;
        const stored: CachedWindowRecord = { chatId, messages: window.messages, updatedAt: 0 };
        if (env.isFlagEnabled('chat_encrypted_cache_pilot')) {
          const sealed = await seal(window.messages);
          if (sealed) {
            stored.messages = [];
            stored.encryptedMessages = sealed;
            record('window-encrypt-success', chatId);
          } else {
            record('window-encrypt-fallback', chatId);
          }
        }
        const now = env.now();
        stored.updatedAt = millis(window.updatedAt, now);
        const sync: SyncStateRecord = {
          chatId,
          pagination: window.pagination,
          hasMore: window.hasMore,
          latestMessageId: window.latestMessageId,
          updatedAt: stored.updatedAt,
          lastAccessedAt: now,
        };
        const tx = transact([STORES.messages, STORES.syncState], 'readwrite');
        await Promise.all([
          tx.objectStore(STORES.messages).put(stored),
          tx.objectStore(STORES.syncState).put(sync),
          tx.done,
        ]);
        record('window-write', chatId);
        await prune(transact);
      }),

    deleteChat: (chatId) => forUser(chatId, undefined, (transact) => removeChat(transact, chatId)),

    readChatSummaries: () => forUser(null, [] as Chat[], readSummaries),

    findChatSummary: (chatId) =>
      forUser(
        chatId,
        null,
        async (transact) => (await readSummaries(transact)).find((chat) => chat.id === chatId) ?? null,
      ),

    writeChatSummaries: (chats) =>
      forUser(null, undefined, async (transact) => {
        const stored: SummaryRecord = { key: SUMMARY_KEY, chats, updatedAt: 0 };
        if (env.isFlagEnabled('chat_encrypted_cache_pilot')) {
          const sealed = await seal(chats);
          if (sealed) {
            stored.chats = [];
            stored.encryptedChats = sealed;
            record('summary-encrypt-success');
          } else {
            record('summary-encrypt-fallback');
          }
        }
        stored.updatedAt = env.now();
        const tx = transact([STORES.chats], 'readwrite');
        await Promise.all([tx.objectStore(STORES.chats).put(stored), tx.done]);
        record('summary-write');
      }),

    writeReadState: (chatId, state) =>
      forUser(chatId, undefined, async (transact) => {
        const now = env.now();
        const stored: ReadStateRecord = {
          chatId,
          lastReadAt: millis(state?.lastReadAt, now),
          lastReadMessageId: state?.lastReadMessageId ?? null,
          updatedAt: now,
        };
        const tx = transact([STORES.readState], 'readwrite');
        await Promise.all([tx.objectStore(STORES.readState).put(stored), tx.done]);
        record('read-state-write', chatId);
      }),

    readReadState: (chatId) =>
      forUser(chatId, null, async (transact): Promise<ChatReadState | null> => {
        const found = (await transact([STORES.readState], 'readonly').objectStore(STORES.readState).get(chatId)) as
          ReadStateRecord | undefined;
        record(found ? 'read-state-hit' : 'read-state-miss', chatId);
        return found
          ? { lastReadAt: new Date(millis(found.lastReadAt, 0)), lastReadMessageId: found.lastReadMessageId ?? null }
          : null;
      }),

    readWindowStats: () =>
      forUser(null, null, async (transact) => {
        const tx = transact([STORES.messages, STORES.syncState], 'readonly');
        const [windowCount, syncs] = (await Promise.all([
          tx.objectStore(STORES.messages).count(),
          tx.objectStore(STORES.syncState).getAll(),
        ])) as [number, SyncStateRecord[]];
        const latest = (pick: (sync: SyncStateRecord) => number | undefined): string | null => {
          const times = syncs
            .map(pick)
            .filter((time): time is number => typeof time === 'number' && Number.isFinite(time));
          return times.length > 0 ? new Date(Math.max(...times)).toISOString() : null;
        };
        return {
          windowCount,
          lastWindowUpdatedAt: latest((sync) => sync.updatedAt),
          lastWindowAccessedAt: latest((sync) => sync.lastAccessedAt),
        };
      }),

    ...createAttachmentOperations({ available, database: () => connection.get(), now: () => env.now() }),

    getDiagnostics: () => diagnostics.getSnapshot(),
  };
}
