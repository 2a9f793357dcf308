import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import { useAuthStore } from '../../foundation/session';
import { useChatStore } from '../chats/chatStore';
import { batchDigest } from '../messages/historyRepair';
import { useMessageStore, type ChatHistorySyncState, type HistorySyncTrigger } from '../messages/messageStore';
import type { Chat, MessageWire } from '../types';
import type { HistoryRepairStart } from './chatHistory';
import { socketOptionsFor } from './connection';
import { FakeSocket } from './fakeSocket';
import { createHistoryRepairHandlers, useChatHistoryRepairStart } from './HistoryRepairRuntime';

const repairSocket = vi.hoisted(() => ({
  isConnected: true,
  startChatHistoryRepair: vi.fn<(start: HistoryRepairStart) => void>(),
}));
vi.mock('./SocketProvider', () => ({ useSocketContext: () => repairSocket }));
const toasts = vi.hoisted(() => ({ showWarning: vi.fn() }));
vi.mock('../../foundation/toast', async (importOriginal) => ({ ...(await importOriginal<object>()), ...toasts }));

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
  cleanup();
  vi.restoreAllMocks();
  vi.clearAllMocks();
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

describe('starting a repair from the open chat', () => {
  const scheduled = (
    attemptCount: number,
    trigger: HistorySyncTrigger = 'empty-server-response',
  ): ChatHistorySyncState => ({
    chatId: 'c1',
    protocolVersion: 1,
    status: 'scheduled',
    trigger,
    scheduledAt: 1_000 * attemptCount,
    nextEligibleAt: 1_000 * attemptCount + 15_000,
    attemptCount,
    messageCount: 0,
  });
  const online = (memberChat: Chat, userId: string): Chat => ({
    ...memberChat,
    members: memberChat.members.map((member) =>
      member.userId === userId ? { ...member, user: { id: userId, username: userId, status: 'online' } } : member,
    ),
  });

  beforeEach(() => {
    useAuthStore.setState({
      user: { id: 'me', email: 'me@example.org', username: 'me', displayName: 'Me', role: 'user' },
    });
    repairSocket.isConnected = true;
  });

  function renderStart(props: { chat: Chat; loaded: boolean; windowSize: number }) {
    return renderHook((current) => useChatHistoryRepairStart(current.chat, current.loaded, current.windowSize), {
      initialProps: props,
    });
  }

  it('waits for the first load, then asks the online peer once per attempt', () => {
    const open = online(chat('c1', ['me', 'bob', 'carol']), 'carol');
    useMessageStore.setState({ chatHistorySyncStates: { c1: scheduled(1) } });
    const { rerender } = renderStart({ chat: open, loaded: false, windowSize: 0 });
    expect(repairSocket.startChatHistoryRepair).not.toHaveBeenCalled();
    rerender({ chat: open, loaded: true, windowSize: 0 });
    rerender({ chat: { ...open }, loaded: true, windowSize: 0 });
    act(() => useMessageStore.setState({ chatHistorySyncStates: { c1: scheduled(2) } }));
    expect(repairSocket.startChatHistoryRepair.mock.calls).toEqual([
      [{ toUserId: 'carol', chatId: 'c1', requestId: 'repair:c1:1000', ranges: [] }],
      [{ toUserId: 'carol', chatId: 'c1', requestId: 'repair:c1:2000', ranges: [] }],
    ]);
  });

  it('asks again within one attempt only when the peer changed', () => {
    useMessageStore.setState({ chatHistorySyncStates: { c1: scheduled(1) } });
    const { rerender } = renderStart({ chat: chat('c1', ['me', 'bob', 'carol']), loaded: true, windowSize: 0 });
    rerender({ chat: online(chat('c1', ['me', 'bob', 'carol']), 'carol'), loaded: true, windowSize: 0 });
    expect(repairSocket.startChatHistoryRepair.mock.calls.map(([start]) => start.toUserId)).toEqual(['bob', 'carol']);
  });

  it.each<[string, Error, string]>([
    [
      'the error text',
      new Error('Chat history repair runtime is not running'),
      'Chat history repair runtime is not running',
    ],
    ['the fixed text for an error without one', new Error(''), 'Failed to start chat history repair'],
  ])('warns with %s when the start fails', (_name, error, text) => {
    repairSocket.startChatHistoryRepair.mockImplementationOnce(() => {
      throw error;
    });
    useMessageStore.setState({ chatHistorySyncStates: { c1: scheduled(1) } });
    renderStart({ chat: chat('c1', ['me', 'bob']), loaded: true, windowSize: 0 });
    expect(toasts.showWarning).toHaveBeenCalledWith(text);
  });
});
