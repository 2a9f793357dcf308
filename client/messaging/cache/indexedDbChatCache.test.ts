import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { openDB, type IDBPDatabase } from 'idb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RuntimeKind } from '../../foundation/runtime';
import type { Chat, Message } from '../types';
import { createChatCacheDiagnostics, exposeChatCacheDiagnostics, type ChatCacheDiagnostics } from './cacheDiagnostics';
import { CHAT_CACHE_DATABASE, CHAT_CACHE_VERSION } from './cacheDatabase';
import { sealList } from './cachePayload';
import type { AttachmentMeta, CachedWindow, ChatCacheCounts, LocalChatCache } from './cacheTypes';
import { createIndexedDbChatCache } from './indexedDbChatCache';

const DAY = 24 * 60 * 60 * 1000;
const START = Date.UTC(2026, 0, 1);

/** What the cache reads from the client, as plain variables a test can change. */
interface World {
  cacheFlag: boolean;
  pilot: boolean;
  runtime: RuntimeKind;
  nodeMode: string;
  userId: string | null;
  now: number;
  key: CryptoKey | null;
}

let world: World;
let diagnostics: ChatCacheDiagnostics;

function newCache(): LocalChatCache {
  return createIndexedDbChatCache({
    isFlagEnabled: (name) => (name === 'chat_indexeddb_cache' ? world.cacheFlag : world.pilot),
    runtime: () => world.runtime,
    nodeMode: () => world.nodeMode,
    signedInUserId: () => world.userId,
    now: () => world.now,
    cacheKey: async () => world.key,
    diagnostics,
  });
}

const newKey = () => crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);

function message(id: string, content = `text of ${id}`): Message {
  const at = new Date(START);
  return { id, chatId: 'c1', userId: 'u1', content, createdAt: at, updatedAt: at, editedAt: null };
}

function window(chatId: string, messages: Message[] = [message(`${chatId}-m`)]): CachedWindow {
  return {
    chatId,
    messages,
    pagination: { limit: 50, offset: 50, afterMessageId: null, mode: 'offset' },
    hasMore: false,
    latestMessageId: messages.at(-1)?.id ?? null,
    updatedAt: new Date(world.now),
  };
}

function chat(id: string, name = `chat ${id}`): Chat {
  return {
    id,
    type: 'group',
    name,
    creatorId: 'u1',
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt: '2026-01-01T00:00:00.000Z',
    members: [],
    unreadCount: 2,
  };
}

/** The counters that moved, and by how much. */
function movedCounters(): Partial<ChatCacheCounts> {
  return Object.fromEntries(Object.entries(diagnostics.getSnapshot().counts).filter(([, count]) => count !== 0));
}

/** A second connection to the cache's database, to see and plant raw records. */
async function rawDatabase(): Promise<IDBPDatabase> {
  return openDB(CHAT_CACHE_DATABASE, CHAT_CACHE_VERSION);
}

let raw: IDBPDatabase | null = null;
async function rawRecord(store: string, key: string): Promise<unknown> {
  raw ??= await rawDatabase();
  return raw.get(store, key);
}
async function plantRecord(store: string, value: unknown): Promise<void> {
  raw ??= await rawDatabase();
  await raw.put(store, value);
}

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  world = {
    cacheFlag: true,
    pilot: false,
    runtime: 'web',
    nodeMode: 'disabled',
    userId: 'alice',
    now: START,
    key: null,
  };
  diagnostics = createChatCacheDiagnostics({
    runtime: () => world.runtime,
    indexedDbAvailable: () => true,
    now: () => world.now,
  });
});

afterEach(() => {
  raw?.close();
  raw = null;
  vi.restoreAllMocks();
});

describe('operations, their result and what they count', () => {
  type Row = [
    name: string,
    arrange: (cache: LocalChatCache) => Promise<void>,
    act: (cache: LocalChatCache) => Promise<unknown>,
    result: unknown,
    counted: Partial<ChatCacheCounts>,
  ];

  const plantWindow = async (fields: Record<string, unknown>) => {
    await plantRecord('messages', { chatId: 'c1', messages: [], updatedAt: START, ...fields });
  };
  const brokenPayload = async () => ({ ...(await sealList(await newKey(), [message('x')])), version: 1 as const });

  it.each<Row>([
    [
      'a window read that hits',
      (cache) => cache.writeWindow(window('c1')),
      async (cache) => (await cache.readWindow('c1'))?.messages.map((m) => m.id),
      ['c1-m'],
      { windowReadHits: 1 },
    ],
    [
      'a window read that misses',
      async () => undefined,
      (cache) => cache.readWindow('c1'),
      null,
      { windowReadMisses: 1 },
    ],
    [
      'a window that fails to decrypt but keeps a plain list',
      async () => plantWindow({ messages: [message('plain')], encryptedMessages: await brokenPayload() }),
      async (cache) => (await cache.readWindow('c1'))?.messages.map((m) => m.id),
      ['plain'],
      { windowDecryptFailures: 1, windowReadHits: 1 },
    ],
    [
      'a window that fails to decrypt without a plain list',
      async () => plantWindow({ encryptedMessages: await brokenPayload() }),
      (cache) => cache.readWindow('c1'),
      null,
      { windowDecryptFailures: 1, windowReadMisses: 1 },
    ],
    [
      'a window write, pruned after',
      async () => undefined,
      (cache) => cache.writeWindow(window('c1')),
      undefined,
      { windowWrites: 1, pruneRuns: 1 },
    ],
    [
      'summaries that hit',
      (cache) => cache.writeChatSummaries([chat('a'), chat('b')]),
      async (cache) => (await cache.readChatSummaries()).map((c) => c.id),
      ['a', 'b'],
      { summaryReadHits: 1 },
    ],
    ['no summaries yet', async () => undefined, (cache) => cache.readChatSummaries(), [], { summaryReadMisses: 1 }],
    [
      'an empty summary list',
      (cache) => cache.writeChatSummaries([]),
      (cache) => cache.readChatSummaries(),
      [],
      { summaryReadMisses: 1 },
    ],
    [
      'summaries that fail to decrypt',
      async () => plantRecord('chats', { key: 'chat_summaries', chats: [], encryptedChats: await brokenPayload() }),
      (cache) => cache.readChatSummaries(),
      [],
      { summaryDecryptFailures: 1, summaryReadMisses: 1 },
    ],
    [
      'one summary found',
      (cache) => cache.writeChatSummaries([chat('a'), chat('b')]),
      async (cache) => (await cache.findChatSummary('b'))?.name,
      'chat b',
      { summaryReadHits: 1 },
    ],
    [
      'a read state written and read',
      (cache) => cache.writeReadState('c1', { lastReadAt: new Date(START - 5), lastReadMessageId: 'm9' }),
      (cache) => cache.readReadState('c1'),
      { lastReadAt: new Date(START - 5), lastReadMessageId: 'm9' },
      { readStateHits: 1 },
    ],
    ['no read state', async () => undefined, (cache) => cache.readReadState('c1'), null, { readStateMisses: 1 }],
    [
      'a chat deleted',
      (cache) => cache.writeWindow(window('c1')),
      async (cache) => {
        await cache.deleteChat('c1');
        return cache.readWindow('c1');
      },
      null,
      { deletedChatEntries: 1, windowReadMisses: 1 },
    ],
  ])('%s', async (_name, arrange, act, result, counted) => {
    const cache = newCache();
    await cache.readWindow('claim'); // the cache becomes alice's before records are planted
    await arrange(cache);
    diagnostics.reset();

    expect(await act(cache)).toEqual(result);
    expect(movedCounters()).toEqual(counted);
  });

  it.each<[string, Partial<World>]>([
    ['the cache flag is off', { cacheFlag: false }],
    ['nobody is signed in', { userId: null }],
  ])('every chat operation skips when %s, and attachments give nothing', async (_name, change) => {
    const cache = newCache();
    await cache.writeWindow(window('c1'));
    await cache.saveAttachmentMeta(attachment('t1'));
    Object.assign(world, change);
    diagnostics.reset();

    const results = await Promise.all([
      cache.readWindow('c1'),
      cache.writeWindow(window('c2')),
      cache.readChatSummaries(),
      cache.writeChatSummaries([chat('a')]),
      cache.writeReadState('c1', { lastReadAt: new Date(), lastReadMessageId: null }),
      cache.deleteChat('c1'),
      cache.readWindowStats(),
    ]);

    expect(results).toEqual([null, undefined, [], undefined, undefined, undefined, null]);
    expect(movedCounters()).toEqual({ unavailableSkips: 7 });
    if (!world.cacheFlag) expect(await cache.getAttachmentMeta('t1')).toBeNull();
  });

  it('fails one operation when the database cannot open and opens again for the next', async () => {
    const cache = newCache();
    vi.spyOn(indexedDB, 'open').mockImplementationOnce(() => {
      throw new DOMException('The disk is full', 'QuotaExceededError');
    });

    expect(await cache.readWindow('c1')).toBeNull();
    expect(movedCounters()).toEqual({ openFailures: 1 });
    expect(diagnostics.getSnapshot().lastError).toBe('The disk is full');

    await cache.writeWindow(window('c1'));
    expect((await cache.readWindow('c1'))?.chatId).toBe('c1');
    expect(movedCounters()).toMatchObject({ openFailures: 1, openSuccesses: 1, windowWrites: 1, windowReadHits: 1 });
  });

  it('opens one connection for concurrent first operations', async () => {
    const cache = newCache();
    const open = vi.spyOn(indexedDB, 'open');
    await Promise.all([cache.readWindow('a'), cache.readChatSummaries(), cache.writeWindow(window('b'))]);
    expect(open).toHaveBeenCalledTimes(1);
    expect(diagnostics.getSnapshot().counts.openSuccesses).toBe(1);
  });

  it('lets another page delete the database, and opens a fresh one for the next operation', async () => {
    const cache = newCache();
    await cache.writeWindow(window('c1'));
    const deleted = new Promise<string>((resolve) => {
      const request = indexedDB.deleteDatabase(CHAT_CACHE_DATABASE);
      request.onsuccess = () => resolve('deleted');
      request.onblocked = () => resolve('blocked');
    });

    expect(await deleted).toBe('deleted');
    expect(await cache.readWindow('c1')).toBeNull();
    expect(diagnostics.getSnapshot().counts.openSuccesses).toBe(2);
  });

  it('answers a read with the stored pagination, and defaults for a window without one', async () => {
    const cache = newCache();
    await cache.writeWindow(window('c1', [message('m1'), message('m2')]));
    world.now = START + 1000;
    await plantRecord('messages', { chatId: 'bare', messages: [message('b1')], updatedAt: START - 1 });

    expect(await cache.readWindow('c1')).toEqual({
      chatId: 'c1',
      messages: [message('m1'), message('m2')],
      pagination: { limit: 50, offset: 50, afterMessageId: null, mode: 'offset' },
      hasMore: false,
      latestMessageId: 'm2',
      updatedAt: new Date(START),
    });
    expect(await cache.readWindow('bare')).toMatchObject({
      pagination: { limit: 50, offset: 0, afterMessageId: null, mode: 'offset' },
      hasMore: true,
      latestMessageId: null,
      updatedAt: new Date(START - 1),
    });
  });

  it('reports window statistics as ISO times', async () => {
    const cache = newCache();
    expect(await cache.readWindowStats()).toEqual({
      windowCount: 0,
      lastWindowUpdatedAt: null,
      lastWindowAccessedAt: null,
    });
    await cache.writeWindow(window('a'));
    world.now = START + DAY;
    await cache.writeWindow(window('b'));
    world.now = START + 2 * DAY;
    await cache.readWindow('a');
    await cache.readWindowStats(); // lets the access time land

    expect(await cache.readWindowStats()).toEqual({
      windowCount: 2,
      lastWindowUpdatedAt: new Date(START + DAY).toISOString(),
      lastWindowAccessedAt: new Date(START + 2 * DAY).toISOString(),
    });
  });
});

describe('the diagnostics on the window', () => {
  it('count, name the last operation and start from zero', async () => {
    exposeChatCacheDiagnostics(diagnostics);
    const cache = newCache();
    await cache.readWindow('c9');
    const debug = globalThis.window.__ZELTA_CHAT_CACHE_DEBUG__!;

    expect(debug.getSnapshot()).toMatchObject({
      runtime: 'web',
      indexedDbAvailable: true,
      lastOperation: 'window-read-miss',
      lastChatId: 'c9',
      lastError: null,
      counts: { openSuccesses: 1, windowReadMisses: 1 },
    });
    world.now = START + 5;
    debug.reset();
    expect(debug.getSnapshot()).toMatchObject({
      lastOperation: null,
      lastChatId: null,
      lastUpdatedAt: new Date(START + 5).toISOString(),
    });
    expect(movedCounters()).toEqual({});
  });
});

describe('retention', () => {
  /** Writes windows w0, w1, … one millisecond apart, the last one most recent. */
  async function fill(cache: LocalChatCache, count: number): Promise<void> {
    for (let i = 0; i < count; i += 1) {
      world.now += 1;
      await cache.writeWindow(window(`w${i}`));
    }
  }

  it.each<[RuntimeKind, string, number]>([
    ['web', 'full', 30],
    ['mobile-ios', 'full', 30],
    ['desktop', 'disabled', 30],
    ['desktop', 'full', 200],
  ])(
    '%s in node mode %s keeps %i windows: the least recently used goes at the next write',
    async (runtime, nodeMode, maxWindows) => {
      Object.assign(world, { runtime, nodeMode });
      const cache = newCache();
      await fill(cache, maxWindows);
      expect((await cache.readWindowStats())?.windowCount).toBe(maxWindows);

      world.now += 1;
      await cache.writeWindow(window('extra'));

      expect((await cache.readWindowStats())?.windowCount).toBe(maxWindows);
      expect(await cache.readWindow('w0')).toBeNull();
      expect(await cache.readWindow('w1')).not.toBeNull();
      expect(await cache.readWindow('extra')).not.toBeNull();
    },
    60_000,
  );

  it.each<[string, RuntimeKind, string, number, boolean]>([
    ['a browser drops a window untouched for over 3 days', 'web', 'disabled', 3 * DAY + 1, false],
    ['a browser keeps one touched 3 days ago', 'web', 'disabled', 3 * DAY, true],
    ['a desktop node keeps one untouched for 29 days', 'desktop', 'full', 29 * DAY, true],
    ['a desktop node drops one untouched for over 30 days', 'desktop', 'full', 30 * DAY + 1, false],
  ])('%s', async (_name, runtime, nodeMode, idle, kept) => {
    Object.assign(world, { runtime, nodeMode });
    const cache = newCache();
    await cache.writeWindow(window('idle'));
    world.now += idle;
    await cache.writeWindow(window('fresh'));

    expect((await cache.readWindow('idle')) !== null).toBe(kept);
  });

  it('a read protects a window from pruning', async () => {
    const cache = newCache();
    await fill(cache, 30);
    world.now += 1;
    await cache.readWindow('w0');
    world.now += 1;
    await cache.writeWindow(window('extra'));

    expect(await cache.readWindow('w0')).not.toBeNull();
    expect(await cache.readWindow('w1')).toBeNull();
  });

  it('drops the read state with the pruned window', async () => {
    const cache = newCache();
    await cache.writeWindow(window('old'));
    await cache.writeReadState('old', { lastReadAt: new Date(START), lastReadMessageId: 'm' });
    world.now += 4 * DAY;
    await cache.writeWindow(window('new'));

    expect(await cache.readReadState('old')).toBeNull();
  });
});

describe('encryption at rest', () => {
  const secret = 'meet me at the old bridge';

  beforeEach(async () => {
    world.pilot = true;
    world.key = await newKey();
  });

  it('keeps no message text in the stored window, and reads it back whole', async () => {
    const cache = newCache();
    const messages = [message('m1', secret), { ...message('m2'), editedAt: new Date(START + 9) }];
    await cache.writeWindow(window('c1', messages));

    const stored = (await rawRecord('messages', 'c1')) as Record<string, unknown>;
    expect(stored.messages).toEqual([]);
    expect(stored.encryptedMessages).toMatchObject({ version: 1, algorithm: 'AES-GCM' });
    expect(JSON.stringify(stored)).not.toContain('old bridge');
    expect((await cache.readWindow('c1'))?.messages).toEqual(messages);
    expect(movedCounters()).toMatchObject({ windowEncryptSuccesses: 1, windowDecryptSuccesses: 1 });
  });

  it('keeps no chat names in the stored summaries, and reads them back whole', async () => {
    const cache = newCache();
    await cache.writeChatSummaries([chat('a', secret)]);

    const stored = (await rawRecord('chats', 'chat_summaries')) as Record<string, unknown>;
    expect(stored.chats).toEqual([]);
    expect(JSON.stringify(stored)).not.toContain('old bridge');
    expect(await cache.readChatSummaries()).toEqual([chat('a', secret)]);
    expect(movedCounters()).toMatchObject({ summaryEncryptSuccesses: 1, summaryDecryptSuccesses: 1 });
  });

  it.each<[string, Partial<World>, Partial<ChatCacheCounts>]>([
    ['the pilot is off', { pilot: false }, {}],
    ['there is no key', { key: null }, { windowEncryptFallbacks: 1, summaryEncryptFallbacks: 1 }],
  ])('stores plain lists when %s', async (_name, change, counted) => {
    Object.assign(world, change);
    const cache = newCache();
    await cache.writeWindow(window('c1', [message('m1', secret)]));
    await cache.writeChatSummaries([chat('a')]);

    const stored = (await rawRecord('messages', 'c1')) as Record<string, unknown>;
    expect(stored).not.toHaveProperty('encryptedMessages');
    expect(stored.messages).toEqual([message('m1', secret)]);
    expect(await rawRecord('chats', 'chat_summaries')).not.toHaveProperty('encryptedChats');
    expect(movedCounters()).toMatchObject(counted);
  });

  it('reads an encrypted window as a miss once the key is lost', async () => {
    await newCache().writeWindow(window('c1'));
    world.key = await newKey();
    diagnostics.reset();

    expect(await newCache().readWindow('c1')).toBeNull();
    expect(movedCounters()).toMatchObject({ windowDecryptFailures: 1, windowReadMisses: 1 });
  });
});

function attachment(transferId: string, fields: Partial<AttachmentMeta> = {}): AttachmentMeta {
  return {
    transferId,
    chatId: 'c1',
    fileName: `${transferId}.bin`,
    mimeType: 'application/octet-stream',
    size: 3,
    transferState: 'done',
    direction: 'received',
    fromUserId: 'bob',
    toUserId: 'alice',
    createdAt: START,
    updatedAt: START,
    ...fields,
  };
}

// The engine's own Blob, which IndexedDB can clone (the test DOM's cannot).
const bytesBlob = (bytes: number[]): Promise<Blob> => new Response(new Uint8Array(bytes)).blob();

describe('attachments', () => {
  it('keep metadata and bytes, list newest first and delete both together', async () => {
    const cache = newCache();
    await cache.saveAttachmentMeta(attachment('old', { createdAt: START - 10 }));
    await cache.saveAttachmentMeta(attachment('new', { createdAt: START + 10 }));
    await cache.saveAttachmentBlob('new', await bytesBlob([1, 2, 3]));

    expect((await cache.listAttachments()).map((meta) => meta.transferId)).toEqual(['new', 'old']);
    const bytes = await cache.getAttachmentBlob('new');
    expect([...new Uint8Array(await bytes!.arrayBuffer())]).toEqual([1, 2, 3]);

    await cache.deleteAttachment('new');
    expect(await cache.getAttachmentMeta('new')).toBeNull();
    expect(await cache.getAttachmentBlob('new')).toBeNull();
    expect(await cache.getAttachmentMeta('old')).not.toBeNull();
  });

  it('merge an update and stamp it, and leave a missing record missing', async () => {
    const cache = newCache();
    await cache.saveAttachmentMeta(attachment('t1', { transferState: 'pending' }));
    world.now = START + 500;

    expect(await cache.updateAttachmentMeta('t1', { transferState: 'done', sha256: 'abc' })).toEqual(
      attachment('t1', { transferState: 'done', sha256: 'abc', updatedAt: START + 500 }),
    );
    expect(await cache.getAttachmentMeta('t1')).toMatchObject({ transferState: 'done', sha256: 'abc' });
    expect(await cache.updateAttachmentMeta('nothing', { transferState: 'done' })).toBeNull();
    expect(await cache.getAttachmentMeta('nothing')).toBeNull();
  });

  it.each<[string, Partial<AttachmentMeta>, boolean]>([
    ['public, with an id, done', { isPublic: true, publicFileId: 'pf' }, true],
    ['not public', { isPublic: false, publicFileId: 'pf' }, false],
    ['an empty public id', { isPublic: true, publicFileId: '' }, false],
    ['still transferring', { isPublic: true, publicFileId: 'pf', transferState: 'pending' }, false],
  ])('list as a seed record a file that is %s: %s', async (_name, fields, listed) => {
    const cache = newCache();
    await cache.saveAttachmentMeta(attachment('t1', fields));
    expect((await cache.listPublicSeedRecords()).length).toBe(listed ? 1 : 0);
  });

  it('find a file by its public id through the index, or by scanning a database without it', async () => {
    const cache = newCache();
    await cache.saveAttachmentMeta(attachment('t1', { isPublic: true, publicFileId: 'pf-1' }));
    expect((await cache.findAttachmentByPublicFileId('pf-1'))?.transferId).toBe('t1');
    expect(await cache.findAttachmentByPublicFileId('pf-2')).toBeNull();

    // A version-5 database made without the index.
    globalThis.indexedDB = new IDBFactory();
    const bare = await openDB(CHAT_CACHE_DATABASE, CHAT_CACHE_VERSION, {
      upgrade(db) {
        db.createObjectStore('attachment_meta', { keyPath: 'transferId' });
      },
    });
    await bare.put('attachment_meta', attachment('t2', { publicFileId: 'pf-2' }));
    bare.close();
    expect((await newCache().findAttachmentByPublicFileId('pf-2'))?.transferId).toBe('t2');
  });
});

describe('another user signing in', () => {
  async function fillAsAlice(cache: LocalChatCache): Promise<void> {
    await cache.writeWindow(window('alice-chat'));
    await cache.writeChatSummaries([chat('alice-chat')]);
    await cache.writeReadState('alice-chat', { lastReadAt: new Date(START), lastReadMessageId: 'm' });
    await cache.saveAttachmentMeta(attachment('alice-file'));
    await cache.saveAttachmentBlob('alice-file', await bytesBlob([7]));
  }

  it.each([
    ['in the same page', false],
    ['in a later run', true],
  ])('sees none of the first user’s chats %s, and the files stay', async (_name, restart) => {
    let cache = newCache();
    await fillAsAlice(cache);
    world.userId = null;
    world.userId = 'bob';
    if (restart) cache = newCache();

    expect(await cache.readChatSummaries()).toEqual([]);
    expect(await cache.findChatSummary('alice-chat')).toBeNull();
    expect(await cache.readWindow('alice-chat')).toBeNull();
    expect(await cache.readReadState('alice-chat')).toBeNull();
    expect((await cache.readWindowStats())?.windowCount).toBe(0);
    expect(await cache.getAttachmentMeta('alice-file')).not.toBeNull();
    expect(await cache.getAttachmentBlob('alice-file')).not.toBeNull();

    await cache.writeWindow(window('bob-chat'));
    expect((await cache.readWindow('bob-chat'))?.chatId).toBe('bob-chat');
  });

  it('keeps the same user’s chats from run to run', async () => {
    await fillAsAlice(newCache());
    expect((await newCache().readChatSummaries()).map((c) => c.id)).toEqual(['alice-chat']);
  });

  it('drops a write of the first user that reaches the database after the switch', async () => {
    const cache = newCache();
    await cache.readWindow('claim');
    let releaseKey: (key: CryptoKey | null) => void = () => undefined;
    world.pilot = true;
    const keyLoads = vi.fn(() => new Promise<CryptoKey | null>((resolve) => (releaseKey = resolve)));
    const slow = createIndexedDbChatCache({
      isFlagEnabled: (name) => (name === 'chat_indexeddb_cache' ? true : world.pilot),
      signedInUserId: () => world.userId,
      now: () => world.now,
      cacheKey: keyLoads,
      diagnostics,
    });

    const late = slow.writeWindow(window('alice-late'));
    await vi.waitFor(() => expect(keyLoads).toHaveBeenCalled());
    world.userId = 'bob';
    world.pilot = false;
    await cache.readWindow('claim'); // the cache is bob's now
    releaseKey(null);
    await late;

    expect(await cache.readWindow('alice-late')).toBeNull();
    expect((await cache.readWindowStats())?.windowCount).toBe(0);
  });
});
