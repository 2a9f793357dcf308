import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useChatStore } from '../chats/chatStore';
import { batchDigest } from '../messages/historyRepair';
import { useMessageStore } from '../messages/messageStore';
import type { Chat, MessageWire } from '../types';
import { socketOptionsFor } from './connection';
import { FakeSocket } from './fakeSocket';
import { createHistoryRepairHandlers } from './HistoryRepairRuntime';

function chat(id: string, memberIds: string[], e2eeEnabled = false): Chat {
  return {
    id,
    type: 'group',
    creatorId: 'me',
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt: '2026-01-01T00:00:00.000Z',
    members: memberIds.map((userId) => ({
      id: `${id}-${userId}`,
      chatId: id,
      userId,
      role: 'member',
      joinedAt: '2026-01-01T00:00:00.000Z',
    })),
    unreadCount: 0,
    e2eeEnabled,
  };
}

function wire(id: string, minute: number): MessageWire {
  const at = `2026-03-01T12:${String(minute).padStart(2, '0')}:00.000Z`;
  return { id, chatId: 'c1', userId: 'bob', content: id, createdAt: at, updatedAt: at };
}

let socket: FakeSocket;
let handlers: ReturnType<typeof createHistoryRepairHandlers>;

beforeEach(() => {
  socket = new FakeSocket(socketOptionsFor('web', 'tok'));
  socket.serverEmit('connect');
  handlers = createHistoryRepairHandlers(() => socket);
  useChatStore.getState().reset();
  useMessageStore.getState().reset();
  useChatStore.setState({ chats: [chat('c1', ['me', 'bob']), chat('secret', ['me', 'bob'], true)] });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('answering', () => {
  it("answers a member's request from the local window in batches, then completes, addressed to the requester", () => {
    for (const [index, id] of ['a', 'b', 'c'].entries()) useMessageStore.getState().addMessage(wire(id, index));
    handlers.answerRequest({
      request: { protocolVersion: 1, chatId: 'c1', requestId: 'r1', ranges: [], batchLimit: 2 },
      fromUserId: 'bob',
    });
    expect(
      socket.emitted.map(({ event, payload }) => [
        event,
        (payload as { batchId?: string; toUserId: string }).batchId,
        (payload as { toUserId: string }).toUserId,
      ]),
    ).toEqual([
      ['chat-history:batch', 'r1:batch:1', 'bob'],
      ['chat-history:batch', 'r1:batch:2', 'bob'],
      ['chat-history:complete', undefined, 'bob'],
    ]);
  });

  it.each<[string, string, string, string[]]>([
    ['a user who is not a member gets nothing', 'c1', 'mallory', []],
    ['an unknown chat gets nothing', 'nope', 'bob', []],
    ['an encrypted chat is declined rather than sent through the relay', 'secret', 'bob', ['chat-history:cancel']],
    ['nothing local to offer cancels', 'c1', 'bob', ['chat-history:cancel']],
  ])('%s', (_name, chatId, fromUserId, events) => {
    useMessageStore.getState().addMessage({ ...wire('s1', 1), chatId: 'secret' });
    handlers.answerRequest({
      request: { protocolVersion: 1, chatId, requestId: 'r1', ranges: [], batchLimit: 50 },
      fromUserId,
    });
    expect(socket.emitted.map((entry) => entry.event)).toEqual(events);
    for (const entry of socket.emitted)
      expect(entry.payload).toMatchObject({ reason: 'no_local_messages', toUserId: fromUserId });
  });

  it('does not answer a request of another protocol version', () => {
    useMessageStore.getState().addMessage(wire('a', 0));
    handlers.answerRequest({
      request: { protocolVersion: 2, chatId: 'c1', requestId: 'r1', ranges: [], batchLimit: 50 },
      fromUserId: 'bob',
    });
    expect(socket.emitted).toEqual([]);
  });
});

describe('requesting and receiving', () => {
  const batch = (messages: MessageWire[], batchId = 'r1:batch:1', batchHash = batchDigest(messages)) => ({
    kind: 'batch' as const,
    batch: { protocolVersion: 1, chatId: 'c1', requestId: 'r1', batchId, messages, hasMore: false, batchHash },
  });

  it('starts a request to the peer and applies the batches the peer sends back', () => {
    handlers.startRequest({ toUserId: 'bob', chatId: 'c1', requestId: 'r1' });
    expect(socket.emitted).toEqual([
      {
        event: 'chat-history:request',
        payload: { protocolVersion: 1, chatId: 'c1', requestId: 'r1', ranges: [], batchLimit: 50, toUserId: 'bob' },
      },
    ]);
    handlers.receiveItem({ item: batch([wire('x', 1), wire('y', 2)]), fromUserId: 'bob' });
    handlers.receiveItem({ item: batch([wire('x', 1), wire('y', 2)]), fromUserId: 'bob' });
    expect(
      useMessageStore
        .getState()
        .getMessagesForChat('c1')
        .map((m) => m.id),
    ).toEqual(['x', 'y']);
    expect(handlers.sessions.get('r1')).toMatchObject({ status: 'completed', receivedMessageCount: 2 });
  });

  it.each<[string, () => void, string]>([
    [
      'a batch from someone other than the asked peer',
      () => handlers.receiveItem({ item: batch([wire('x', 1)]), fromUserId: 'mallory' }),
      'bob',
    ],
    [
      'a batch for a request never sent',
      () =>
        handlers.receiveItem({
          item: { ...batch([wire('x', 1)]), batch: { ...batch([wire('x', 1)]).batch, requestId: 'r9' } },
          fromUserId: 'bob',
        }),
      'bob',
    ],
    [
      'a batch whose digest does not match',
      () => handlers.receiveItem({ item: batch([wire('x', 1)], 'r1:batch:1', '00000000'), fromUserId: 'bob' }),
      'bob',
    ],
  ])('drops %s', (_name, receive) => {
    handlers.startRequest({ toUserId: 'bob', chatId: 'c1', requestId: 'r1' });
    receive();
    expect(useMessageStore.getState().getMessagesForChat('c1')).toEqual([]);
  });

  it('a cancel from the peer forgets the session', () => {
    handlers.startRequest({ toUserId: 'bob', chatId: 'c1', requestId: 'r1' });
    handlers.receiveItem({
      item: { kind: 'cancel', chatId: 'c1', requestId: 'r1', reason: 'no_local_messages' },
      fromUserId: 'bob',
    });
    expect(handlers.sessions.has('r1')).toBe(false);
  });

  it('cannot start without a connection, and keeps no session then', () => {
    socket.serverEmit('disconnect', 'transport close');
    expect(() => handlers.startRequest({ toUserId: 'bob', chatId: 'c1', requestId: 'r1' })).toThrow(
      'Chat history runtime socket is unavailable',
    );
    expect(handlers.sessions.size).toBe(0);
  });
});
