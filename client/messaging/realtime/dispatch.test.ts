import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { apiClient } from '../../foundation/http';
import type { RuntimeKind } from '../../foundation/runtime';
import { useAuthStore } from '../../foundation/session';
import { resetToasts, subscribeToasts, type Toast } from '../../foundation/toast';
import { chatCache, setChatCache, type ChatCache } from '../cache/chatCache';
import { useChatStore } from '../chats/chatStore';
import { useUnreadCounterStore } from '../../foundation/shell/unreadCounterStore';
import { useMessageStore } from '../messages/messageStore';
import type { Chat, Message } from '../types';
import { socketOptionsFor } from './connection';
import { attachIncomingHandlers, createRealtimeSlots, type RealtimeSlots } from './dispatch';
import { FakeSocket } from './fakeSocket';
import type { DispatchContext } from './incomingChat';

/** An envelope this client cannot open: sealed with an algorithm it does not know. */
const UNREADABLE_ENVELOPE = {
  algorithm: 'x25519-chacha20-v9',
  senderDeviceId: 'device-bob',
  recipientDeviceId: 'device-me',
  nonce: 'AAECAwQFBgcICQoL',
};

const ME = { id: 'me', email: 'me@example.org', username: 'me', role: 'user' };

function chat(id: string, lastMessage: Partial<Message> | null = null, extra: Partial<Chat> = {}): Chat {
  return {
    id,
    type: 'direct',
    creatorId: 'me',
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt: '2026-01-01T00:00:00.000Z',
    members: [
      { id: `${id}-m1`, chatId: id, userId: 'me', role: 'member', joinedAt: '2026-01-01T00:00:00.000Z' },
      {
        id: `${id}-m2`,
        chatId: id,
        userId: 'bob',
        role: 'member',
        joinedAt: '2026-01-01T00:00:00.000Z',
        user: { id: 'bob', username: 'bob', status: 'offline', lastSeen: '2026-01-02T00:00:00.000Z' },
      },
    ],
    lastMessage: lastMessage
      ? ({
          chatId: id,
          userId: 'bob',
          content: 'x',
          createdAt: new Date('2026-01-01T10:00:00Z'),
          updatedAt: new Date('2026-01-01T10:00:00Z'),
          ...lastMessage,
        } as Message)
      : null,
    unreadCount: 0,
    ...extra,
  };
}

function incoming(overrides: Record<string, unknown> = {}) {
  return {
    id: 'm-new',
    chatId: 'c1',
    userId: 'bob',
    content: 'hello there',
    type: 'text',
    createdAt: '2026-03-01T12:00:00.000Z',
    user: { id: 'bob', username: 'bob' },
    ...overrides,
  };
}

let socket: FakeSocket;
let slots: RealtimeSlots;
let toasts: Toast[];
let context: DispatchContext;
let navigations: string[];
let readStates: { chatId: string; lastReadMessageId: string | null }[];
let post: MockInstance<typeof apiClient.post>;
const originalCache: ChatCache = chatCache;

function start(runtime: RuntimeKind = 'web', pathname = '/wallet') {
  navigations = [];
  context = { pathname: () => pathname, navigate: (to) => navigations.push(to), runtime };
  attachIncomingHandlers(socket, () => context, slots);
}

/** Lets the handlers' awaited decryption finish. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  socket = new FakeSocket(socketOptionsFor('web', 'tok'));
  slots = createRealtimeSlots();
  resetToasts();
  toasts = [];
  subscribeToasts((list) => {
    toasts = list;
  });
  readStates = [];
  setChatCache({
    ...originalCache,
    writeReadState: async (chatId, state) => {
      readStates.push({ chatId, lastReadMessageId: state.lastReadMessageId });
    },
  });
  post = vi
    .spyOn(apiClient, 'post')
    .mockResolvedValue({ status: 200, data: { success: true }, headers: new Headers() });
  useAuthStore.setState({ user: ME, token: 'tok', isAuthenticated: true });
  useChatStore.getState().reset();
  useChatStore.setState({ chats: [chat('c1'), chat('c2')] });
  useUnreadCounterStore.getState().reset();
  useMessageStore.getState().reset();
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  setChatCache(originalCache);
  resetToasts();
});

describe('message:new', () => {
  it('for a chat that is not open: stores it, raises the chat toast and counts it unread', async () => {
    start('web', '/wallet');
    socket.serverEmit('message:new', incoming());
    await settle();

    expect(
      useMessageStore
        .getState()
        .getMessagesForChat('c1')
        .map((m) => m.id),
    ).toEqual(['m-new']);
    const stored = useMessageStore.getState().getMessagesForChat('c1')[0];
    expect(stored.updatedAt.getTime()).toBe(stored.createdAt.getTime());
    expect(useChatStore.getState().chats.find((c) => c.id === 'c1')?.lastMessage?.id).toBe('m-new');
    expect(useChatStore.getState().chats.find((c) => c.id === 'c1')?.unreadCount).toBe(1);
    expect(useUnreadCounterStore.getState().unreadByChat).toEqual({ c1: 1 });
    expect(useUnreadCounterStore.getState().unreadChats).toBe(1);
    expect(toasts).toHaveLength(1);
    expect(toasts[0]).toMatchObject({
      message: 'bob: hello there',
      type: 'info',
      duration: 5000,
      title: 'bob',
      actionLabel: 'Открыть',
      notifyInBackground: true,
      notificationTitle: 'bob',
      notificationTag: 'chat-message-c1',
      notificationChannel: 'chat',
    });
    expect(post).not.toHaveBeenCalled();
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['cuts the preview at 50 characters', { content: 'a'.repeat(51) }, `bob: ${'a'.repeat(50)}...`],
    ['keeps exactly 50 characters whole', { content: 'b'.repeat(50) }, `bob: ${'b'.repeat(50)}`],
    ['names an author without a username "Unknown"', { user: null }, 'Unknown: hello there'],
    [
      'shows the fallback for an envelope it cannot open',
      { content: 'CIPHER', metadata: { e2ee: UNREADABLE_ENVELOPE } },
      'bob: Encrypted message',
    ],
  ])('%s', async (_name, overrides, text) => {
    start();
    socket.serverEmit('message:new', incoming(overrides));
    await settle();
    expect(toasts.map((toast) => toast.message)).toEqual([text]);
  });

  it.each<[RuntimeKind, string]>([
    ['desktop', '/chats/thread/c%2F1'],
    ['web', '/chats'],
    ['mobile-android', '/chats'],
  ])('a click on the toast on %s opens %s and selects the chat', async (runtime, route) => {
    useChatStore.setState({ chats: [chat('c/1')] });
    start(runtime);
    socket.serverEmit('message:new', incoming({ chatId: 'c/1' }));
    await settle();
    toasts[0].onClick?.();
    expect(navigations).toEqual([route]);
    expect(useChatStore.getState().selectedChatId).toBe('c/1');
  });

  it('from the signed-in user in a chat that is not open: no toast and no unread count', async () => {
    start();
    socket.serverEmit('message:new', incoming({ userId: 'me', user: { id: 'me', username: 'me' } }));
    await settle();
    expect(toasts).toEqual([]);
    expect(useUnreadCounterStore.getState().unreadChats).toBe(0);
    expect(useChatStore.getState().chats.find((c) => c.id === 'c1')?.lastMessage?.id).toBe('m-new');
  });

  it('for the open chat: two messages within 300 ms send one read marker, cache the read state, and raise nothing', async () => {
    vi.useFakeTimers();
    useChatStore.getState().selectChat('c1');
    start('desktop', '/chats/thread/c1');
    socket.serverEmit('message:new', incoming({ id: 'm1' }));
    socket.serverEmit('message:new', incoming({ id: 'm2', createdAt: '2026-03-01T12:00:01.000Z' }));
    await vi.advanceTimersByTimeAsync(299);
    expect(post).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(post).toHaveBeenCalledTimes(1);
    expect(post).toHaveBeenCalledWith('/chats/c1/read', {});
    expect(readStates).toEqual([
      { chatId: 'c1', lastReadMessageId: 'm1' },
      { chatId: 'c1', lastReadMessageId: 'm2' },
    ]);
    expect(toasts).toEqual([]);
    expect(useUnreadCounterStore.getState().unreadChats).toBe(0);
  });

  it('the selected chat does not count as open off the chat routes', async () => {
    useChatStore.getState().selectChat('c1');
    start('web', '/chatsroom');
    socket.serverEmit('message:new', incoming());
    await settle();
    expect(toasts).toHaveLength(1);
  });

  it('ignores a payload without id or chat', async () => {
    start();
    socket.serverEmit('message:new', incoming({ id: undefined }));
    socket.serverEmit('message:new', incoming({ chatId: '' }));
    socket.serverEmit('message:new', null);
    await settle();
    expect(toasts).toEqual([]);
    expect(useMessageStore.getState().getMessagesForChat('c1')).toEqual([]);
  });
});

describe('message:updated and message:deleted', () => {
  it('an edit of the last message reaches the window and the chat summary', async () => {
    useChatStore.setState({ chats: [chat('c1', { id: 'm1', content: 'old' })] });
    start();
    socket.serverEmit('message:new', incoming({ id: 'm1', content: 'old' }));
    await settle();
    socket.serverEmit('message:updated', {
      id: 'm1',
      chatId: 'c1',
      content: 'new',
      editedAt: '2026-03-01T13:00:00.000Z',
    });
    await settle();
    const [message] = useMessageStore.getState().getMessagesForChat('c1');
    expect(message.content).toBe('new');
    expect(message.editedAt).toEqual(new Date('2026-03-01T13:00:00.000Z'));
    const last = useChatStore.getState().chats[0].lastMessage;
    expect(last?.content).toBe('new');
    expect(last?.userId).toBe('bob');
  });

  it('deleting the last message clears it and reloads the chat list', async () => {
    const loadChats = vi.fn().mockResolvedValue(undefined);
    useChatStore.setState({ chats: [chat('c1', { id: 'm1' })], loadChats });
    start();
    socket.serverEmit('message:new', incoming({ id: 'm1' }));
    await settle();
    socket.serverEmit('message:deleted', { messageId: 'm1', chatId: 'c1' });
    expect(useMessageStore.getState().getMessagesForChat('c1')).toEqual([]);
    expect(useChatStore.getState().chats[0].lastMessage).toBeNull();
    expect(loadChats).toHaveBeenCalledTimes(1);
  });

  it('deleting another message only removes it from the windows', async () => {
    const loadChats = vi.fn().mockResolvedValue(undefined);
    useChatStore.setState({ chats: [chat('c1', { id: 'm-last' })], loadChats });
    start();
    socket.serverEmit('message:new', incoming({ id: 'm-old' }));
    await settle();
    useChatStore.setState({ chats: [chat('c1', { id: 'm-last' })] });
    socket.serverEmit('message:deleted', { messageId: 'm-old', chatId: 'c1' });
    expect(useMessageStore.getState().getMessagesForChat('c1')).toEqual([]);
    expect(useChatStore.getState().chats[0].lastMessage?.id).toBe('m-last');
    expect(loadChats).not.toHaveBeenCalled();
  });

  it('logs a failed reload after a delete', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    useChatStore.setState({
      chats: [chat('c1', { id: 'm1' })],
      loadChats: vi.fn().mockRejectedValue(new Error('down')),
    });
    start();
    socket.serverEmit('message:deleted', { messageId: 'm1', chatId: 'c1' });
    await settle();
    expect(warn).toHaveBeenCalledWith('[Socket] Failed to refresh chat summaries after delete');
  });
});

describe('encryption switch-on and presence', () => {
  it.each<[string, unknown, boolean | undefined, number]>([
    ['true patches the chat and prepares the device', true, true, 1],
    ['false changes nothing', false, undefined, 0],
    ['absent changes nothing', undefined, undefined, 0],
  ])('e2eeEnabled %s', (_name, flag, expected, preparations) => {
    const prepare = vi.fn().mockResolvedValue(undefined);
    slots.e2eeDevicePreparation.register(prepare);
    start();
    socket.serverEmit('chat:e2ee-enabled', { chatId: 'c1', e2eeEnabled: flag });
    expect(useChatStore.getState().chats.find((c) => c.id === 'c1')?.e2eeEnabled).toBe(expected);
    expect(prepare).toHaveBeenCalledTimes(preparations);
  });

  it('a presence update without lastSeen keeps the previous one, with lastSeen takes it', () => {
    start();
    socket.serverEmit('presence:update', { userId: 'bob', status: 'online' });
    let bob = useChatStore.getState().chats[0].members[1].user;
    expect(bob?.status).toBe('online');
    expect(new Date(bob!.lastSeen as string | Date).toISOString()).toBe('2026-01-02T00:00:00.000Z');
    socket.serverEmit('presence:update', { userId: 'bob', status: 'offline', lastSeen: '2026-03-01T00:00:00.000Z' });
    bob = useChatStore.getState().chats[0].members[1].user;
    expect(new Date(bob!.lastSeen as string | Date).toISOString()).toBe('2026-03-01T00:00:00.000Z');
  });

  it("updates the session's own record", () => {
    start();
    socket.serverEmit('presence:update', { userId: 'me', status: 'away', lastSeen: '2026-03-01T00:00:00.000Z' });
    expect(useAuthStore.getState().user).toMatchObject({ status: 'away', lastSeen: '2026-03-01T00:00:00.000Z' });
  });
});

describe('account events', () => {
  it.each<[string, string, object, Partial<Toast>]>([
    [
      'a deposit',
      'wallet:transaction',
      { type: 'DEPOSIT', amount: 12.5, description: 'Top-up' },
      {
        title: 'Пополнение кошелька',
        message: '12.50 Credits · Top-up',
        type: 'success',
        duration: 6000,
        notificationTag: 'wallet-transaction',
        notificationChannel: 'wallet',
        actionLabel: 'Кошелёк',
      },
    ],
    [
      'an unknown operation without amount or text',
      'wallet:transaction',
      { type: 'FEE' },
      { title: 'Операция по счёту', message: 'Операция по счёту' },
    ],
    [
      'a new order',
      'order:new',
      { productTitle: 'Lamp', buyerUsername: 'ann' },
      {
        title: 'Новый заказ',
        message: '@ann заказал «Lamp»',
        duration: 7000,
        notificationTag: 'order-new',
        notificationChannel: 'orders',
      },
    ],
    ['a new order without product', 'order:new', {}, { message: 'Поступил новый заказ' }],
    [
      'an order status with product',
      'order:status',
      { orderId: 'o-123456789', status: 'SHIPPED', productTitle: 'Lamp' },
      { title: 'Заказ отправлен', message: '«Lamp»', notificationTag: 'order-status-o-123456789' },
    ],
    [
      'an order status without product',
      'order:status',
      { orderId: 'o-123456789', status: 'ON_HOLD' },
      { title: 'Заказ ON_HOLD', message: '#456789' },
    ],
    [
      'an order status without id',
      'order:status',
      { status: 'COMPLETED' },
      { title: 'Заказ завершён', notificationTag: 'order-status-unknown' },
    ],
    [
      'a notification leading to work',
      'notification:new',
      { id: 'n1', title: 'Offer', message: 'You got an offer', actionUrl: ' /chats?chatId=1&workKind=job ' },
      {
        title: 'Offer',
        message: 'You got an offer',
        notificationTag: 'notification-n1',
        notificationChannel: 'work',
        actionLabel: 'Открыть',
      },
    ],
    [
      'a notification about orders',
      'notification:new',
      { id: 'n2', title: 'T', message: 'M', actionUrl: '/orders/5' },
      { notificationChannel: 'orders' },
    ],
    [
      'a notification without link',
      'notification:new',
      { id: 'n3', title: 'T', message: 'M', actionUrl: '  ' },
      { notificationChannel: 'system', onClick: undefined },
    ],
  ])('%s', (_name, event, payload, expected) => {
    start();
    socket.serverEmit(event, payload);
    expect(toasts).toHaveLength(1);
    expect(toasts[0]).toMatchObject({ ...expected, notifyInBackground: true });
  });

  it('bump their counters, and a notification click follows its link', () => {
    start();
    socket.serverEmit('wallet:transaction', { type: 'DEPOSIT', amount: 1 });
    socket.serverEmit('order:new', {});
    socket.serverEmit('order:status', { orderId: 'o1', status: 'SHIPPED' });
    socket.serverEmit('notification:new', { id: 'n1', title: 'T', message: 'M', actionUrl: '/wallet' });
    expect(useUnreadCounterStore.getState()).toMatchObject({
      unseenWalletTx: true,
      unreadOrders: 2,
      unreadNotifications: 1,
    });
    toasts[3].onClick?.();
    expect(navigations).toEqual(['/wallet']);
  });
});

describe('assistant actions', () => {
  const proposal = {
    id: 'p1',
    chatId: 'c1',
    createdAt: '2026-03-01T12:00:00.000Z',
    metadata: { assistantAction: { status: 'pending' } },
  };

  it('a proposal is normalised, added and made the last message', () => {
    start();
    socket.serverEmit('assistant-action:proposal-ready', {
      proposalMessage: { ...proposal, user: { displayName: 'Helper' } },
    });
    const [message] = useMessageStore.getState().getMessagesForChat('c1');
    expect(message).toMatchObject({
      id: 'p1',
      userId: 'assistant',
      content: '',
      user: { id: 'assistant', email: '', username: 'Helper', displayName: 'Helper', avatar: null },
    });
    expect(message.updatedAt).toEqual(new Date(proposal.createdAt));
    expect(useChatStore.getState().chats.find((c) => c.id === 'c1')?.lastMessage?.id).toBe('p1');
  });

  it('drops a proposal without creation time', () => {
    start();
    socket.serverEmit('assistant-action:approval-required', { proposalMessage: { id: 'p1', chatId: 'c1' } });
    expect(useMessageStore.getState().getMessagesForChat('c1')).toEqual([]);
  });

  it('an outcome updates the proposal and adds the follow-up', () => {
    start();
    socket.serverEmit('assistant-action:proposal-ready', { proposalMessage: proposal });
    socket.serverEmit('assistant-action:approved', {
      proposalMessage: {
        id: 'p1',
        chatId: 'c1',
        metadata: { assistantAction: { status: 'approved' } },
        updatedAt: '2026-03-01T12:05:00.000Z',
      },
      followUpMessage: {
        id: 'f1',
        chatId: 'c1',
        content: 'Done',
        createdAt: '2026-03-01T12:06:00.000Z',
        user: { username: 'bot' },
      },
    });
    const messages = useMessageStore.getState().getMessagesForChat('c1');
    expect(messages.map((m) => m.id)).toEqual(['p1', 'f1']);
    expect(messages[0].metadata).toEqual({ assistantAction: { status: 'approved' } });
    expect(messages[1].user).toMatchObject({ username: 'bot', displayName: 'bot' });
    expect(useChatStore.getState().chats.find((c) => c.id === 'c1')?.lastMessage?.id).toBe('f1');
  });
});

describe('forwarding to registered runtimes', () => {
  it('hands peer-transfer signalling and public-file events to their slots, and drops them when nothing is registered', () => {
    start();
    const transfer = vi.fn();
    const publicFile = vi.fn();
    socket.serverEmit('file:rtc-offer', { transferId: 't1', chatId: 'c1', fromUserId: 'bob', sdp: 'x' });
    const off = slots.fileTransferSignaling.register(transfer);
    slots.publicFileSignaling.register(publicFile);
    socket.serverEmit('file:ice-candidate', { transferId: 't1', chatId: 'c1', fromUserId: 'bob', candidate: {} });
    socket.serverEmit('file:rtc-answer', { chatId: 'c1' });
    socket.serverEmit('public-file:request', { fileId: 'f', ticketId: 'k', requesterUserId: 'bob' });
    off();
    socket.serverEmit('file:rtc-offer', { transferId: 't2' });
    expect(transfer.mock.calls).toEqual([
      ['file:ice-candidate', { transferId: 't1', chatId: 'c1', fromUserId: 'bob', candidate: {} }],
    ]);
    expect(publicFile).toHaveBeenCalledWith('public-file:request', {
      fileId: 'f',
      ticketId: 'k',
      requesterUserId: 'bob',
    });
  });

  it('hands chat-history traffic to the repair runtime in its shapes', () => {
    start();
    const runtime = { answerRequest: vi.fn(), receiveItem: vi.fn(), startRequest: vi.fn() };
    slots.chatHistory.register(runtime);
    socket.serverEmit('chat-history:request', {
      protocolVersion: 1,
      chatId: 'c1',
      requestId: 'r1',
      batchLimit: 10,
      fromUserId: 'bob',
    });
    socket.serverEmit('chat-history:batch', {
      protocolVersion: 1,
      chatId: 'c1',
      requestId: 'r1',
      messages: [],
      hasMore: false,
      batchHash: 'h',
      fromUserId: 'bob',
    });
    socket.serverEmit('chat-history:batch', {
      protocolVersion: 1,
      chatId: 'c1',
      requestId: 'r1',
      batchId: 'r1:batch:1',
      messages: [],
      hasMore: false,
      batchHash: 'h',
      fromUserId: 'bob',
    });
    socket.serverEmit('chat-history:cancel', {
      chatId: 'c1',
      requestId: 'r1',
      fromUserId: 'bob',
      reason: 'no_local_messages',
    });
    expect(runtime.answerRequest).toHaveBeenCalledWith({
      request: { protocolVersion: 1, chatId: 'c1', requestId: 'r1', ranges: [], batchLimit: 10 },
      fromUserId: 'bob',
    });
    expect(runtime.receiveItem.mock.calls.map(([incomingItem]) => incomingItem.item.kind)).toEqual(['batch', 'cancel']);
    expect(runtime.receiveItem.mock.calls[0][0].item.batch.batchId).toBe('r1:batch:1');
  });
});
