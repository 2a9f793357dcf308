import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { HttpError, ServiceRefusal } from '../../foundation/http';
import { ensureMessagingTexts } from '../../foundation/i18n';
import { useAuthStore } from '../../foundation/session';
import { applyLanguage } from '../../foundation/settings';
import { resetToasts, subscribeToasts, type Toast } from '../../foundation/toast';
import { setChatCache, type CachedWindow, type ChatCache } from '../cache/chatCache';
import { useChatStore } from '../chats/chatStore';
import type { Chat, Message, MessageWire } from '../types';
import { requestFirstPageAhead } from './firstPageAhead';
import { SEND_RETRY_DELAYS_MS, useMessageStore, type LoadMessagesOptions } from './messageStore';

/** An envelope this client cannot open: sealed with an algorithm it does not know. */
const UNREADABLE_ENVELOPE = {
  algorithm: 'x25519-chacha20-v9',
  senderDeviceId: 'device-bob',
  recipientDeviceId: 'device-me',
  nonce: 'AAECAwQFBgcICQoL',
};

const flags = vi.hoisted(
  () => ({ chat_windowed_pagination: true, chat_e2ee_mvp: false, chat_delta_sync: true }) as Record<string, boolean>,
);
const api = vi.hoisted(() => ({
  fetchHistoryPage: vi.fn(),
  postMessage: vi.fn(),
  patchMessage: vi.fn(),
  deleteMessageOnService: vi.fn(),
}));
const crypto = vi.hoisted(() => ({ encryptForChat: vi.fn() }));

vi.mock('../../foundation/config', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  isChatFlagEnabled: (name: string) => flags[name] ?? true,
}));
vi.mock('./messageApi', () => api);
vi.mock('../crypto/messageCrypto', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  encryptForChat: crypto.encryptForChat,
}));

/** What the sealing seam answers in these tests: the wire content and a complete envelope. */
const sealedAs = (content: string, messageIndex = 1) => ({
  content,
  envelope: {
    version: 1,
    algorithm: 'p256-ecdh-aes-gcm-v1',
    senderDeviceId: 'device-me',
    recipientDeviceId: 'device-u2',
    sessionId: `session-${messageIndex}`,
    messageIndex,
    nonce: 'AAECAwQFBgcICQoL',
    aad: '{"senderPub":{}}',
  },
});

const base = Date.UTC(2024, 0, 1);
function wire(id: string, minute: number, extra: Partial<MessageWire> = {}): MessageWire {
  const createdAt = new Date(base + minute * 60_000).toISOString();
  return { id, chatId: 'c1', userId: 'u2', content: `text ${id}`, createdAt, updatedAt: createdAt, ...extra };
}
const range = (from: number, count: number): MessageWire[] =>
  Array.from({ length: count }, (_, i) => wire(`m${String(from + i).padStart(4, '0')}`, from + i));
const page = (data: MessageWire[], pagination?: object) => ({ success: true, data, pagination });
const ids = (chatId = 'c1'): string[] =>
  useMessageStore
    .getState()
    .getMessagesForChat(chatId)
    .map((m) => m.id);

let writes: CachedWindow[];
let cached: CachedWindow | null;
let deleted: string[];

beforeEach(() => {
  writes = [];
  cached = null;
  deleted = [];
  const fake: ChatCache = {
    readChatSummaries: async () => [],
    writeChatSummaries: async () => undefined,
    readWindow: async () => cached,
    writeWindow: async (window) => void writes.push(window),
    writeReadState: async () => undefined,
    deleteChat: async (chatId) => void deleted.push(chatId),
  };
  setChatCache(fake);
  flags.chat_windowed_pagination = true;
  flags.chat_e2ee_mvp = false;
  useMessageStore.getState().reset();
  useChatStore.getState().reset();
  useAuthStore.setState({ user: { id: 'me', email: 'me@x', username: 'me', role: 'user' } });
  vi.clearAllMocks();
});

afterEach(() => {
  vi.useRealTimers();
});

async function fill(messages: MessageWire[]): Promise<void> {
  api.fetchHistoryPage.mockResolvedValueOnce(page(messages));
  await useMessageStore.getState().loadMessages('c1', { limit: 200 });
}

describe('loadMessages', () => {
  it('installs the first page with pagination, hasMore, dates and a cache write', async () => {
    api.fetchHistoryPage.mockResolvedValueOnce(page(range(0, 50), { mode: 'offset' }));
    await useMessageStore.getState().loadMessages('c1');
    const window = useMessageStore.getState().getWindowForChat('c1');
    expect(api.fetchHistoryPage).toHaveBeenCalledWith('c1', { limit: 50, offset: 0, afterMessageId: null });
    expect(window).toMatchObject({
      loading: false,
      error: null,
      hasMore: true,
      pagination: { limit: 50, offset: 50, afterMessageId: null, mode: 'offset' },
    });
    expect(window.messages[0].createdAt).toBeInstanceOf(Date);
    expect(writes.at(-1)).toMatchObject({ chatId: 'c1', hasMore: true, latestMessageId: 'm0049' });
    expect(useMessageStore.getState().chatHistorySyncStates.c1).toBeUndefined();
  });

  it.each<[string, LoadMessagesOptions, number, string]>([
    ['a first page takes the answer asked for when the chat was picked', {}, 1, 'm0000'],
    ['a reconcile asks the service again', { reconcileRecent: true }, 2, 'm0010'],
    ['an older page asks the service for itself', { offset: 50 }, 2, 'm0010'],
  ])('%s', async (_name, options, requests, first) => {
    api.fetchHistoryPage.mockResolvedValueOnce(page(range(0, 3)));
    requestFirstPageAhead('c1', 50);
    // The service's answer to a request of the load's own, if it makes one.
    if (requests > 1) api.fetchHistoryPage.mockResolvedValueOnce(page(range(10, 2)));
    await useMessageStore.getState().loadMessages('c1', options);
    expect(api.fetchHistoryPage).toHaveBeenCalledTimes(requests);
    expect(ids()[0]).toBe(first);
  });

  it('empties the window on an empty reconcile and schedules an "empty-server-response" repair', async () => {
    await fill(range(0, 5));
    api.fetchHistoryPage.mockResolvedValueOnce(page([]));
    await useMessageStore.getState().loadMessages('c1', { reconcileRecent: true });
    expect(ids()).toEqual([]);
    expect(useMessageStore.getState().chatHistorySyncStates.c1).toMatchObject({
      status: 'scheduled',
      trigger: 'empty-server-response',
    });
  });

  it('replaces everything after the first fetched message on reconcile, so deletions disappear', async () => {
    await fill(range(0, 5)); // m0000..m0004
    api.fetchHistoryPage.mockResolvedValueOnce(page([wire('m0002', 2), wire('m0004', 4), wire('m0005', 5)]));
    await useMessageStore.getState().loadMessages('c1', { reconcileRecent: true });
    expect(ids()).toEqual(['m0000', 'm0001', 'm0002', 'm0004', 'm0005']);
  });

  it('schedules a "server-history-regression" repair when a first page of 50 lands on a window of 120', async () => {
    await fill(range(0, 120));
    api.fetchHistoryPage.mockResolvedValueOnce(page(range(70, 50)));
    await useMessageStore.getState().loadMessages('c1');
    expect(ids()).toHaveLength(120);
    expect(useMessageStore.getState().chatHistorySyncStates.c1).toMatchObject({
      trigger: 'server-history-regression',
      messageCount: 120,
    });
  });

  it.each([
    ['on', true, 200, 'm0050'],
    ['off', false, 250, 'm0000'],
  ])('caps a 250-message merge with windowing %s', async (_name, windowed, length, first) => {
    flags.chat_windowed_pagination = windowed;
    api.fetchHistoryPage.mockResolvedValueOnce(page(range(0, 250)));
    await useMessageStore.getState().loadMessages('c1', { limit: 250 });
    expect(ids()).toHaveLength(length);
    expect(ids()[0]).toBe(first);
  });

  it.each([
    ['a rejected request', () => api.fetchHistoryPage.mockRejectedValueOnce(new Error('network down')), 'network down'],
    [
      'an answer without success',
      () => api.fetchHistoryPage.mockResolvedValueOnce({ success: false, data: [] }),
      'Failed to load messages',
    ],
  ])('keeps the messages and records the error after %s', async (_name, arrange, error) => {
    await fill(range(0, 3));
    arrange();
    await useMessageStore.getState().loadMessages('c1', { offset: 50 });
    expect(ids()).toHaveLength(3);
    expect(useMessageStore.getState().getWindowForChat('c1')).toMatchObject({ loading: false, error });
    expect(useMessageStore.getState()).toMatchObject({ loading: false, error });
  });

  it('shows the fallback text for content that cannot be decrypted', async () => {
    api.fetchHistoryPage.mockResolvedValueOnce(
      page([wire('e1', 1, { content: 'ciphertext', metadata: { e2ee: UNREADABLE_ENVELOPE } })]),
    );
    await useMessageStore.getState().loadMessages('c1');
    expect(useMessageStore.getState().getMessagesForChat('c1')[0].content).toBe('Encrypted message');
  });
});

describe('scheduleChatHistorySync', () => {
  it('cools down within 15000 ms without raising the attempt count, then schedules again', () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const schedule = (): ReturnType<ReturnType<typeof useMessageStore.getState>['scheduleChatHistorySync']> =>
      useMessageStore.getState().scheduleChatHistorySync('c1', 'chat-open');

    expect(schedule()).toMatchObject({
      scheduled: true,
      state: { status: 'scheduled', attemptCount: 1, scheduledAt: 1_000_000, nextEligibleAt: 1_015_000 },
    });
    vi.advanceTimersByTime(14_999);
    expect(schedule()).toMatchObject({
      scheduled: false,
      state: { status: 'cooldown', attemptCount: 1, scheduledAt: 1_000_000 },
    });
    vi.advanceTimersByTime(1);
    expect(schedule()).toMatchObject({
      scheduled: true,
      state: { status: 'scheduled', attemptCount: 2, scheduledAt: 1_015_000 },
    });
  });
});

describe('addMessage, removeMessage, applyMessageUpdated', () => {
  it('ignores an id already in the window and appends an older message at the end', async () => {
    await fill([wire('a', 5), wire('b', 6)]);
    const writesBefore = writes.length;
    useMessageStore.getState().addMessage({ ...wire('a', 5), content: 'second copy' });
    expect(writes).toHaveLength(writesBefore);
    expect(useMessageStore.getState().getMessagesForChat('c1')[0].content).toBe('text a');

    useMessageStore.getState().addMessage(wire('old', 1));
    expect(ids()).toEqual(['a', 'b', 'old']);
    expect(writes.at(-1)?.latestMessageId).toBe('old');
  });

  it('removes and updates the id in every window that holds it', async () => {
    await fill([wire('a', 1), wire('b', 2)]);
    useMessageStore.getState().addMessage({ ...wire('b', 2), chatId: 'c2' });
    useMessageStore
      .getState()
      .applyMessageUpdated({ messageId: 'b', content: 'edited', editedAt: '2024-02-01T00:00:00Z' });
    for (const chatId of ['c1', 'c2']) {
      const b = useMessageStore
        .getState()
        .getMessagesForChat(chatId)
        .find((m) => m.id === 'b');
      expect(b).toMatchObject({ content: 'edited', editedAt: new Date('2024-02-01T00:00:00Z'), userId: 'u2' });
    }
    useMessageStore.getState().removeMessage('b');
    expect(ids('c1')).toEqual(['a']);
    expect(ids('c2')).toEqual([]);
    expect(useMessageStore.getState().messages.map((m) => m.id)).toEqual(['a']);
  });
});

describe('applyRepairedMessages', () => {
  it('lets a deleted repaired copy replace a newer live copy, adds new ids and writes the cache', async () => {
    await fill([wire('a', 1, { updatedAt: new Date(base + 3_600_000).toISOString() })]);
    useMessageStore
      .getState()
      .applyRepairedMessages('c1', [
        { ...wire('a', 1), deletedAt: new Date(base + 120_000).toISOString() },
        wire('z', 0),
      ]);
    const messages = useMessageStore.getState().getMessagesForChat('c1');
    expect(messages.map((m) => m.id)).toEqual(['z', 'a']);
    expect(messages[1].deletedAt).toBeInstanceOf(Date);
    expect(writes.at(-1)?.messages.map((m) => m.id)).toEqual(['z', 'a']);
  });

  it('does nothing for an empty list', () => {
    useMessageStore.getState().applyRepairedMessages('c1', []);
    expect(useMessageStore.getState().chatWindows.c1).toBeUndefined();
    expect(writes).toEqual([]);
  });
});

describe('hydrateMessagesFromCache and clearMessages', () => {
  const cachedWindow = (messages: Message[]): CachedWindow => ({
    chatId: 'c1',
    messages,
    pagination: { limit: 50, offset: 100, afterMessageId: 'x', mode: 'delta' },
    hasMore: false,
    latestMessageId: null,
    updatedAt: new Date(),
  });

  it('installs a cached window only into an empty one', async () => {
    cached = cachedWindow([
      { id: 'k', chatId: 'c1', userId: 'u', content: 'kept', createdAt: new Date(base), updatedAt: new Date(base) },
    ]);
    expect(await useMessageStore.getState().hydrateMessagesFromCache('c1')).toBe(true);
    expect(useMessageStore.getState().getWindowForChat('c1')).toMatchObject({
      hasMore: false,
      pagination: { offset: 100, mode: 'delta' },
    });
    expect(await useMessageStore.getState().hydrateMessagesFromCache('c1')).toBe(false);
    cached = cachedWindow([]);
    expect(await useMessageStore.getState().hydrateMessagesFromCache('c2')).toBe(false);
  });

  it('drops one chat with its cache entries, or everything', async () => {
    await fill([wire('a', 1)]);
    useMessageStore.getState().addMessage({ ...wire('b', 2), chatId: 'c2' });
    useMessageStore.getState().scheduleChatHistorySync('c1', 'chat-open');
    useMessageStore.getState().clearMessages('c1');
    expect(useMessageStore.getState().chatWindows.c1).toBeUndefined();
    expect(useMessageStore.getState().chatHistorySyncStates.c1).toBeUndefined();
    expect(deleted).toEqual(['c1']);
    expect(ids('c2')).toEqual(['b']);
    useMessageStore.getState().clearMessages();
    expect(useMessageStore.getState()).toMatchObject({ chatWindows: {}, messages: [], hasMore: true });
  });
});

describe('sendMessage', () => {
  const directChat = (e2eeEnabled: boolean, members = ['me', 'u2']): Chat => ({
    id: 'c1',
    type: 'direct',
    creatorId: 'me',
    createdAt: '',
    updatedAt: '',
    unreadCount: 0,
    e2eeEnabled,
    members: members.map((userId) => ({ id: `m-${userId}`, chatId: 'c1', userId, role: 'member', joinedAt: '' })),
  });

  it('posts and adds the stored message once, even when the live event came first', async () => {
    useChatStore.setState({ chats: [directChat(false)] });
    api.postMessage.mockResolvedValueOnce(wire('s1', 9, { userId: 'me', content: 'hello' }));
    useMessageStore.getState().addMessage(wire('s1', 9, { userId: 'me', content: 'hello' }));
    const sent = await useMessageStore.getState().sendMessage('c1', 'hello', 'r1');
    expect(api.postMessage).toHaveBeenCalledWith(
      'c1',
      { content: 'hello', replyToId: 'r1', type: undefined, metadata: undefined },
      expect.any(String),
    );
    expect(sent.id).toBe('s1');
    expect(ids()).toEqual(['s1']);
  });

  it('encrypts for the other member of an encrypted direct chat and keeps the plaintext locally', async () => {
    flags.chat_e2ee_mvp = true;
    useChatStore.setState({ chats: [directChat(true)] });
    const sealed = sealedAs('sealed');
    crypto.encryptForChat.mockResolvedValueOnce(sealed);
    api.postMessage.mockResolvedValueOnce(
      wire('s2', 9, { userId: 'me', content: 'sealed', metadata: { e2ee: sealed.envelope } }),
    );
    const sent = await useMessageStore.getState().sendMessage('c1', 'secret', null, 'text', { keep: 1 });
    expect(crypto.encryptForChat).toHaveBeenCalledWith('c1', 'u2', 'secret');
    expect(api.postMessage.mock.calls[0][1]).toEqual({
      content: 'sealed',
      replyToId: null,
      type: 'text',
      metadata: { e2ee: sealed.envelope, keep: 1 },
    });
    expect(sent.content).toBe('secret');
  });

  it.each([
    ['a non-text type', directChat(true), 'image', 'E2EE chat currently supports text messages only'],
    ['no other member', directChat(true, ['me']), undefined, 'Failed to resolve direct chat recipient for E2EE'],
  ])('refuses %s in an encrypted chat', async (_name, chat, type, text) => {
    flags.chat_e2ee_mvp = true;
    useChatStore.setState({ chats: [chat] });
    await expect(useMessageStore.getState().sendMessage('c1', 'x', null, type)).rejects.toThrow(text);
    expect(api.postMessage).not.toHaveBeenCalled();
    expect(useMessageStore.getState().error).toBe('Failed to send message');
  });

  it('sends in the clear while the encryption flag is off', async () => {
    useChatStore.setState({ chats: [directChat(true)] });
    api.postMessage.mockResolvedValueOnce(wire('s3', 9, { content: 'plain' }));
    await useMessageStore.getState().sendMessage('c1', 'plain', null, 'image');
    expect(crypto.encryptForChat).not.toHaveBeenCalled();
    expect(api.postMessage.mock.calls[0][1]).toMatchObject({ content: 'plain', metadata: undefined });
  });
});

describe('updateMessage and deleteMessage', () => {
  const directChat = (e2eeEnabled: boolean): Chat => ({
    id: 'c1',
    type: 'direct',
    creatorId: 'me',
    createdAt: '',
    updatedAt: '',
    unreadCount: 0,
    e2eeEnabled,
    members: ['me', 'u2'].map((userId) => ({ id: `m-${userId}`, chatId: 'c1', userId, role: 'member', joinedAt: '' })),
  });
  const oldEnvelope = sealedAs('old', 1).envelope;
  const newEnvelope = sealedAs('new ciphertext', 2).envelope;
  const reactions = [{ emoji: '👍', count: 1, reactedByMe: true }];

  it.each<[string, boolean, boolean, MessageWire['metadata'], MessageWire['metadata']]>([
    [
      'a sealed message: a new envelope, other metadata kept, reactions left to the service',
      true,
      true,
      { e2ee: oldEnvelope, linkPreview: { url: 'https://x.test' }, reactions },
      { e2ee: newEnvelope, linkPreview: { url: 'https://x.test' } },
    ],
    ['a plain message of an encrypted chat', true, true, undefined, { e2ee: newEnvelope }],
    ['a sealed message while the feature is off', false, true, { e2ee: oldEnvelope }, { e2ee: newEnvelope }],
  ])('seals the edit of %s', async (_name, flagOn, chatEncrypted, before, sentMetadata) => {
    flags.chat_e2ee_mvp = flagOn;
    useChatStore.setState({ chats: [directChat(chatEncrypted)] });
    await fill([wire('a', 1, { userId: 'me', content: 'old ciphertext', metadata: before })]);
    crypto.encryptForChat.mockResolvedValueOnce(sealedAs('new ciphertext', 2));
    api.patchMessage.mockResolvedValueOnce({
      ...wire('a', 1, { userId: 'me', content: 'new ciphertext', metadata: { ...sentMetadata, reactions } }),
      editedAt: '2024-03-01T00:00:00Z',
    });
    await useMessageStore.getState().updateMessage('a', 'fixed text');

    expect(crypto.encryptForChat).toHaveBeenCalledWith('c1', 'u2', 'fixed text');
    expect(api.patchMessage).toHaveBeenCalledWith('a', 'new ciphertext', sentMetadata);
    expect(useMessageStore.getState().getMessagesForChat('c1')[0]).toMatchObject({
      content: 'fixed text',
      metadata: { ...sentMetadata, reactions },
      editedAt: new Date('2024-03-01T00:00:00Z'),
    });
  });

  it('edits a plain message of a plain chat in the clear', async () => {
    flags.chat_e2ee_mvp = true;
    useChatStore.setState({ chats: [directChat(false)] });
    await fill([wire('a', 1, { userId: 'me' })]);
    api.patchMessage.mockResolvedValueOnce({ ...wire('a', 1), content: 'fixed' });
    await useMessageStore.getState().updateMessage('a', 'fixed');
    expect(crypto.encryptForChat).not.toHaveBeenCalled();
    expect(api.patchMessage).toHaveBeenCalledWith('a', 'fixed');
  });

  it('sends nothing when the edit cannot be sealed', async () => {
    flags.chat_e2ee_mvp = true;
    useChatStore.setState({ chats: [directChat(true)] });
    await fill([wire('a', 1, { userId: 'me', content: 'mine' })]);
    crypto.encryptForChat.mockRejectedValueOnce(new Error('Recipient has no registered E2EE device'));
    await expect(useMessageStore.getState().updateMessage('a', 'x')).rejects.toThrow('Recipient has no');
    expect(api.patchMessage).not.toHaveBeenCalled();
    expect(useMessageStore.getState().error).toBe('Failed to update message');
    expect(useMessageStore.getState().getMessagesForChat('c1')[0].content).toBe('mine');
  });

  it('takes the returned content and edit time', async () => {
    await fill([wire('a', 1)]);
    api.patchMessage.mockResolvedValueOnce({ ...wire('a', 1), content: 'fixed', editedAt: '2024-03-01T00:00:00Z' });
    await useMessageStore.getState().updateMessage('a', 'fixed ');
    expect(useMessageStore.getState().getMessagesForChat('c1')[0]).toMatchObject({
      content: 'fixed',
      editedAt: new Date('2024-03-01T00:00:00Z'),
    });
  });

  it.each([
    ['update', () => useMessageStore.getState().updateMessage('a', 'x'), api.patchMessage, 'Failed to update message'],
    [
      'delete',
      () => useMessageStore.getState().deleteMessage('a'),
      api.deleteMessageOnService,
      'Failed to delete message',
    ],
  ])('%s failure sets its text, keeps the message and passes the failure on', async (_name, run, call, text) => {
    await fill([wire('a', 1)]);
    call.mockRejectedValueOnce(new Error('boom'));
    await expect(run()).rejects.toThrow('boom');
    expect(useMessageStore.getState().error).toBe(text);
    expect(ids()).toEqual(['a']);
  });
});

// An HTTP failure as the API client raises it: with the service's answer, or without any.
const sendRequest = { method: 'POST', url: '/chats/c1/messages' } as const;
const answered = (status: number, data: object) =>
  new HttpError('ERR_BAD_RESPONSE', sendRequest, { status, data, headers: new Headers() });
const unanswered = () => new HttpError('ERR_NETWORK', sendRequest);
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('failures reach the user', () => {
  let toasts: Toast[];

  beforeAll(async () => {
    await applyLanguage('ru');
    await ensureMessagingTexts('ru');
  });

  beforeEach(() => {
    resetToasts();
    toasts = [];
    subscribeToasts((list) => {
      toasts = list;
    });
  });

  const send = () => useMessageStore.getState().sendMessage('c1', 'hello');
  const edit = () => useMessageStore.getState().updateMessage('a', 'x');
  const remove = () => useMessageStore.getState().deleteMessage('a');

  it.each([
    [
      'a refused send shows the service message',
      send,
      api.postMessage,
      answered(403, { success: false, error: 'Forbidden', message: 'You are not a member of this chat' }),
      'You are not a member of this chat',
      'Failed to send message',
    ],
    [
      'a refused send without a message shows its error',
      send,
      api.postMessage,
      answered(400, { success: false, error: 'content is required' }),
      'content is required',
      'Failed to send message',
    ],
    [
      'an edit answered without the record shows the answer',
      edit,
      api.patchMessage,
      new ServiceRefusal({ success: false, error: 'Message not found' }, 'Failed to update message'),
      'Message not found',
      'Failed to update message',
    ],
    [
      'a refused edit shows the service message',
      edit,
      api.patchMessage,
      answered(403, { success: false, error: 'Forbidden', message: 'Only the author can edit a message' }),
      'Only the author can edit a message',
      'Failed to update message',
    ],
    [
      'a delete without an answer shows the fixed text',
      remove,
      api.deleteMessageOnService,
      unanswered(),
      'Не удалось удалить сообщение',
      'Failed to delete message',
    ],
    [
      'a failure of the client itself shows the fixed text',
      edit,
      api.patchMessage,
      new TypeError('x is undefined'),
      'Не удалось изменить сообщение',
      'Failed to update message',
    ],
  ])(
    '%s as an error toast, keeps the fixed text as the error and passes the failure on',
    async (_name, run, call, failure, shown, stored) => {
      await fill([wire('a', 1)]);
      call.mockRejectedValue(failure);
      await expect(run()).rejects.toBe(failure);
      expect(toasts.map(({ message, type }) => ({ message, type }))).toEqual([{ message: shown, type: 'error' }]);
      expect(useMessageStore.getState().error).toBe(stored);
      expect(ids()).toEqual(['a']);
    },
  );

  it('shows the fixed text in the language of the interface when a send never got an answer', async () => {
    vi.useFakeTimers();
    api.postMessage.mockRejectedValue(unanswered());
    const sending = send();
    const outcome = expect(sending).rejects.toThrow('Network Error');
    // Through the retries, not as far as the toast's own removal.
    await vi.advanceTimersByTimeAsync(SEND_RETRY_DELAYS_MS[0] + SEND_RETRY_DELAYS_MS[1]);
    await outcome;
    expect(toasts.map((toast) => toast.message)).toEqual(['Не удалось отправить сообщение']);
  });
});

describe('idempotent sends', () => {
  beforeEach(() => {
    resetToasts();
    useChatStore.setState({ chats: [] });
  });

  const keyOf = (call: number): string => api.postMessage.mock.calls[call][2];

  it('gives each message its own key', async () => {
    api.postMessage.mockResolvedValueOnce(wire('s1', 1)).mockResolvedValueOnce(wire('s2', 2));
    await useMessageStore.getState().sendMessage('c1', 'one');
    await useMessageStore.getState().sendMessage('c1', 'one');
    expect(keyOf(0)).toMatch(UUID);
    expect(keyOf(1)).toMatch(UUID);
    expect(keyOf(1)).not.toBe(keyOf(0));
  });

  it('repeats a send that got no answer with the same key, and adds the stored message once', async () => {
    vi.useFakeTimers();
    api.postMessage
      .mockRejectedValueOnce(unanswered())
      .mockRejectedValueOnce(unanswered())
      .mockResolvedValueOnce(wire('s1', 1, { content: 'hello' }));
    const sending = useMessageStore.getState().sendMessage('c1', 'hello');
    await vi.runAllTimersAsync();
    expect((await sending).id).toBe('s1');
    expect(api.postMessage).toHaveBeenCalledTimes(3);
    expect(new Set([keyOf(0), keyOf(1), keyOf(2)]).size).toBe(1);
    expect(ids()).toEqual(['s1']);
    expect(useMessageStore.getState().error).toBeNull();
  });

  it.each([
    ['a refusal', answered(403, { success: false, error: 'Forbidden' })],
    ['a cancelled request', new HttpError('ERR_CANCELED', sendRequest)],
  ])('does not repeat %s', async (_name, failure) => {
    api.postMessage.mockRejectedValueOnce(failure);
    await expect(useMessageStore.getState().sendMessage('c1', 'hello')).rejects.toBe(failure);
    expect(api.postMessage).toHaveBeenCalledTimes(1);
  });

  it('sends the same message again with the failed send’s key, and a new message after it succeeded with a new key', async () => {
    api.postMessage.mockRejectedValueOnce(answered(500, { success: false, error: 'Internal error' }));
    await expect(useMessageStore.getState().sendMessage('c1', 'hello', 'r1')).rejects.toBeTruthy();
    api.postMessage.mockResolvedValueOnce(wire('s1', 1, { content: 'hello' }));
    await useMessageStore.getState().sendMessage('c1', 'hello', 'r1');
    api.postMessage.mockResolvedValueOnce(wire('s2', 2, { content: 'hello' }));
    await useMessageStore.getState().sendMessage('c1', 'hello', 'r1');
    expect(keyOf(1)).toBe(keyOf(0));
    expect(keyOf(2)).not.toBe(keyOf(0));
  });

  it.each([
    ['other text', 'c1', 'hello!', 'r1'],
    ['another chat', 'c2', 'hello', 'r1'],
    ['another reply target', 'c1', 'hello', null],
  ])('gives a new key to %s after a failure', async (_name, chatId, content, replyToId) => {
    api.postMessage.mockRejectedValueOnce(answered(500, { success: false, error: 'Internal error' }));
    await expect(useMessageStore.getState().sendMessage('c1', 'hello', 'r1')).rejects.toBeTruthy();
    api.postMessage.mockResolvedValueOnce(wire('s1', 1, { chatId, content }));
    await useMessageStore.getState().sendMessage(chatId, content, replyToId);
    expect(keyOf(1)).not.toBe(keyOf(0));
  });

  it('forgets failed sends on reset (sign-out)', async () => {
    api.postMessage.mockRejectedValueOnce(answered(500, { success: false, error: 'Internal error' }));
    await expect(useMessageStore.getState().sendMessage('c1', 'hello')).rejects.toBeTruthy();
    useMessageStore.getState().reset();
    api.postMessage.mockResolvedValueOnce(wire('s1', 1, { content: 'hello' }));
    await useMessageStore.getState().sendMessage('c1', 'hello');
    expect(keyOf(1)).not.toBe(keyOf(0));
  });
});
