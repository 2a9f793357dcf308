import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { ensureMessagingTexts } from '../../foundation/i18n';
import { useAuthStore } from '../../foundation/session';
import { applyLanguage } from '../../foundation/settings';
import { resetToasts, subscribeToasts, type Toast } from '../../foundation/toast';
import { useChatStore } from '../chats/chatStore';
import { useMessageStore } from '../messages/messageStore';
import { ACK_TIMEOUT_MS, RealtimeConnection } from './connection';
import { fakeSocketFactory, type FakeSocket } from './fakeSocket';
import {
  deleteMessageOverSocket,
  sendMessageOverSocket,
  SendSessionEnded,
  SOCKET_SEND_ATTEMPTS,
} from './socketMessageCommands';

const api = vi.hoisted(() => ({ postMessage: vi.fn() }));
vi.mock('../messages/messageApi', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  postMessage: api.postMessage,
}));

// Encryption is on for this file; only a chat that switched it on is sealed.
vi.mock('../../foundation/config', async (importOriginal) => {
  const original = await importOriginal<typeof import('../../foundation/config')>();
  return {
    ...original,
    isChatFlagEnabled: (name: Parameters<typeof original.isChatFlagEnabled>[0]) =>
      name === 'chat_e2ee_mvp' || original.isChatFlagEnabled(name),
  };
});

const stored = {
  id: 's1',
  chatId: 'c1',
  userId: 'me',
  content: 'hi',
  replyToId: null,
  createdAt: '2026-03-01T12:00:00.000Z',
};
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

let connection: RealtimeConnection;
let sockets: FakeSocket[];
let socket: FakeSocket;
let toasts: Toast[];

beforeAll(async () => {
  await applyLanguage('ru');
  await ensureMessagingTexts('ru');
});

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  useMessageStore.getState().reset();
  useAuthStore.setState({ user: { id: 'me', email: 'me@x', username: 'me', role: 'user' } });
  resetToasts();
  toasts = [];
  subscribeToasts((list) => {
    toasts = list;
  });
  const made = fakeSocketFactory();
  connection = new RealtimeConnection({
    url: 'ws://service.test',
    runtime: 'desktop',
    createSocket: made.factory,
    hostLog: () => undefined,
  });
  connection.applyLifecycle('tok', false);
  sockets = made.sockets;
  socket = sockets[0];
  socket.serverEmit('connect');
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const ids = () =>
  useMessageStore
    .getState()
    .getMessagesForChat('c1')
    .map((message) => message.id);
const shown = () => toasts.map(({ message, type }) => ({ message, type }));
const keyOf = (emit: { payload: unknown }) => (emit.payload as { idempotencyKey: string }).idempotencyKey;
const lastEmit = () => socket.awaitingAck[socket.awaitingAck.length - 1];

/** Sends the message once more and answers the key that send carried. */
async function resendKey(replyToId: string | null = null): Promise<string> {
  const sending = sendMessageOverSocket(connection, 'c1', 'hi', replyToId);
  const key = keyOf(lastEmit());
  lastEmit().acknowledge({ success: true, message: stored });
  await sending;
  return key;
}

describe('sending over the socket', () => {
  it('puts the acknowledged message into its window, with a fresh key on the event', async () => {
    const sending = sendMessageOverSocket(connection, 'c1', 'hi', 'm0');
    expect(socket.awaitingAck[0]).toMatchObject({
      event: 'message:send',
      payload: { chatId: 'c1', content: 'hi', replyToId: 'm0' },
    });
    expect((socket.awaitingAck[0].payload as { idempotencyKey: string }).idempotencyKey).toMatch(UUID);
    socket.awaitingAck[0].acknowledge({ success: true, message: stored });
    expect((await sending)?.id).toBe('s1');
    expect(ids()).toEqual(['s1']);
    expect(shown()).toEqual([]);
  });

  const ack = (answer: object) => (s: FakeSocket) => s.awaitingAck[0].acknowledge(answer);
  const nothing = () => undefined;

  it.each<[string, (s: FakeSocket) => void, (s: FakeSocket) => void, string]>([
    [
      'a refusal shows the service text',
      nothing,
      ack({ success: false, error: 'You are not a member of this chat' }),
      'You are not a member of this chat',
    ],
    [
      'no connection shows the fixed text',
      (s) => s.serverEmit('disconnect', 'transport close'),
      nothing,
      'Не удалось отправить сообщение',
    ],
  ])('%s as an error toast', async (_name, before, answer, text) => {
    before(socket);
    const sending = sendMessageOverSocket(connection, 'c1', 'hi');
    const outcome = expect(sending).rejects.toBeTruthy();
    answer(socket);
    await outcome;
    expect(shown()).toEqual([{ message: text, type: 'error' }]);
    expect(useMessageStore.getState().error).toBe('Failed to send message');
    expect(ids()).toEqual([]);
  });

  it.each<[string, object]>([
    ['no record', { success: true }],
    ['a record without its chat', { success: true, message: { id: 's1', content: 'hi' } }],
    ['a record that is no object', { success: true, message: 's1' }],
  ])('counts an acknowledged send with %s as sent, the record left to "message:new"', async (_name, answer) => {
    const sending = sendMessageOverSocket(connection, 'c1', 'hi');
    socket.awaitingAck[0].acknowledge(answer);
    await expect(sending).resolves.toBeNull();
    expect(shown()).toEqual([]);
    expect(useMessageStore.getState().error).toBeNull();
    expect(ids()).toEqual([]);
    expect(await resendKey()).not.toBe(keyOf(socket.awaitingAck[0]));
  });

  it('sends again with the same key after a lost acknowledgement, once connected again', async () => {
    vi.useFakeTimers();
    const sending = sendMessageOverSocket(connection, 'c1', 'hi');
    socket.serverEmit('disconnect', 'transport close');
    await vi.advanceTimersByTimeAsync(ACK_TIMEOUT_MS);
    expect(socket.awaitingAck).toHaveLength(1);
    socket.serverEmit('connect');
    await vi.advanceTimersByTimeAsync(0);
    expect(socket.awaitingAck).toHaveLength(2);
    expect(socket.awaitingAck[1].payload).toEqual(socket.awaitingAck[0].payload);
    socket.awaitingAck[1].acknowledge({ success: true, message: stored });
    expect((await sending)?.id).toBe('s1');
    expect(ids()).toEqual(['s1']);
    expect(shown()).toEqual([]);
  });

  it('reports the failure once every attempt went unacknowledged', async () => {
    vi.useFakeTimers();
    const sending = sendMessageOverSocket(connection, 'c1', 'hi');
    const outcome = expect(sending).rejects.toThrow('no acknowledgement');
    for (let attempt = 0; attempt < SOCKET_SEND_ATTEMPTS; attempt += 1)
      await vi.advanceTimersByTimeAsync(ACK_TIMEOUT_MS);
    await outcome;
    expect(socket.awaitingAck).toHaveLength(SOCKET_SEND_ATTEMPTS);
    expect(
      new Set(socket.awaitingAck.map((emit) => (emit.payload as { idempotencyKey: string }).idempotencyKey)).size,
    ).toBe(1);
    expect(shown()).toEqual([{ message: 'Не удалось отправить сообщение', type: 'error' }]);
  });
});

describe('the key of the next send of the same message', () => {
  const allUnacknowledged = async () => {
    for (let attempt = 0; attempt < SOCKET_SEND_ATTEMPTS; attempt += 1)
      await vi.advanceTimersByTimeAsync(ACK_TIMEOUT_MS);
  };

  it.each<[string, () => Promise<void>, boolean]>([
    ['is kept after every attempt went unacknowledged', allUnacknowledged, true],
    ['is kept after an unreadable answer', async () => socket.awaitingAck[0].acknowledge('stored?'), true],
    [
      'is fresh after a refusal',
      async () => socket.awaitingAck[0].acknowledge({ success: false, error: 'Forbidden' }),
      false,
    ],
  ])('%s', async (_name, fail, kept) => {
    vi.useFakeTimers();
    const first = sendMessageOverSocket(connection, 'c1', 'hi', 'm0');
    const failed = expect(first).rejects.toBeTruthy();
    await fail();
    await failed;
    const firstKey = keyOf(socket.awaitingAck[0]);
    expect((await resendKey('m0')) === firstKey).toBe(kept);
    // Sent and stored: the message after it is another one.
    expect(await resendKey('m0')).not.toBe(firstKey);
  });

  it('is the same whether the message goes over the socket or over HTTP', async () => {
    vi.useFakeTimers();
    const overSocket = sendMessageOverSocket(connection, 'c1', 'hi');
    const failed = expect(overSocket).rejects.toBeTruthy();
    await allUnacknowledged();
    await failed;
    api.postMessage.mockResolvedValueOnce(stored);
    await useMessageStore.getState().sendMessage('c1', 'hi');
    expect(api.postMessage).toHaveBeenCalledWith('c1', expect.anything(), keyOf(socket.awaitingAck[0]));
  });
});

describe('a send whose session ended', () => {
  const signOut = () => {
    useAuthStore.setState({ user: null, token: null });
    connection.applyLifecycle(null, false);
  };
  const signIn = (id: string) => {
    useAuthStore.setState({ user: { id, email: `${id}@x`, username: id, role: 'user' } });
    connection.applyLifecycle(`token-${id}`, false);
    sockets[sockets.length - 1].serverEmit('connect');
  };
  const waitOut = () => vi.advanceTimersByTimeAsync(ACK_TIMEOUT_MS);
  // Every toast shown meanwhile, also one already timed out.
  let everShown: string[];
  let unsubscribe: () => void;
  beforeEach(() => {
    everShown = [];
    unsubscribe = subscribeToasts((list) => everShown.push(...list.map((toast) => toast.message)));
  });
  afterEach(() => unsubscribe());

  it.each<[string, () => Promise<void>]>([
    ['by a sign-out, the acknowledgement never coming', async () => signOut()],
    [
      'by a sign-out, another account signing in before the acknowledgement is given up',
      async () => {
        signOut();
        signIn('bob');
      },
    ],
    [
      'by a sign-out, another account signing in while the send waits for a connection',
      async () => {
        signOut();
        await waitOut();
        signIn('bob');
      },
    ],
    [
      'by a sign-out, the same account signing in again',
      async () => {
        signOut();
        signIn('me');
      },
    ],
  ])('%s: is neither sent again, stored nor reported', async (_name, endSession) => {
    vi.useFakeTimers();
    const sending = sendMessageOverSocket(connection, 'c1', 'hi');
    const outcome = expect(sending).rejects.toBeInstanceOf(SendSessionEnded);
    await endSession();
    for (let attempt = 0; attempt < SOCKET_SEND_ATTEMPTS; attempt += 1) await waitOut();
    await outcome;
    expect(sockets.flatMap((each) => each.emitted)).toHaveLength(1);
    expect(ids()).toEqual([]);
    expect(everShown).toEqual([]);
    expect(useMessageStore.getState().error).toBeNull();
  });
});

describe('deleting over the socket', () => {
  beforeEach(() => {
    useMessageStore.getState().addMessage({ ...stored, id: 'm1' });
  });

  it('removes the message once the service acknowledged it', async () => {
    const deleting = deleteMessageOverSocket(connection, 'm1');
    expect(socket.awaitingAck[0]).toMatchObject({ event: 'message:delete', payload: { messageId: 'm1' } });
    socket.awaitingAck[0].acknowledge({ success: true });
    await deleting;
    expect(ids()).toEqual([]);
  });

  it('keeps the message and shows the refusal', async () => {
    const deleting = deleteMessageOverSocket(connection, 'm1');
    socket.awaitingAck[0].acknowledge({ success: false, error: 'Only the author can delete a message' });
    await expect(deleting).rejects.toThrow('Only the author can delete a message');
    expect(ids()).toEqual(['m1']);
    expect(shown()).toEqual([{ message: 'Only the author can delete a message', type: 'error' }]);
    expect(useMessageStore.getState().error).toBe('Failed to delete message');
  });
});

describe('sendMessageOverSocket in an encrypted chat', () => {
  it('sends through the message store, which seals it, and nothing over the socket', async () => {
    const realSend = useMessageStore.getState().sendMessage;
    const sealedSend = vi.fn(async () => ({ ...stored, createdAt: new Date(stored.createdAt), updatedAt: new Date() }));
    useMessageStore.setState({ sendMessage: sealedSend });
    useChatStore.setState({
      chats: [
        {
          id: 'c1',
          type: 'direct',
          creatorId: 'me',
          createdAt: '',
          updatedAt: '',
          unreadCount: 0,
          e2eeEnabled: true,
          members: [],
        },
      ],
    });
    try {
      await sendMessageOverSocket(connection, 'c1', 'secret', 'r1');
      expect(sealedSend).toHaveBeenCalledWith('c1', 'secret', 'r1');
      expect(socket.emitted.filter(({ event }) => event === 'message:send')).toEqual([]);
    } finally {
      useMessageStore.setState({ sendMessage: realSend });
      useChatStore.getState().reset();
    }
  });
});
