import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { useAuthStore } from '../../foundation/session';
import { registerChatAddons } from '../../foundation/shell/chatAddons';
import { initialChatState, useChatStore } from '../chats/chatStore';
import { emptyWindow } from '../messages/windowMerge';
import { initialMessageState, useMessageStore } from '../messages/messageStore';
import type { Chat, Message } from '../types';
import { ChatThreadScreen } from './ChatThreadScreen';
import { resetReconcileTimes, startFirstLoad } from './chatWindowLifecycle';

const socket = vi.hoisted(() => ({
  isConnected: false,
  joinChat: vi.fn(),
  leaveChat: vi.fn(),
  startChatHistoryRepair: vi.fn(),
}));
vi.mock('../realtime/SocketProvider', () => ({
  useSocketContext: () => ({ ...socket, socket: null }),
}));
// The first page asked for ahead would go to the network; the loads here are mocked.
vi.mock('../messages/firstPageAhead', () => ({ requestFirstPageAhead: vi.fn(), takeFirstPageAhead: () => null }));

const chat: Chat = {
  id: 'c1',
  type: 'group',
  name: 'Team',
  creatorId: 'u1',
  createdAt: '2026-01-01T00:00:00Z',
  updatedAt: '2026-01-01T00:00:00Z',
  members: [],
  unreadCount: 0,
};

const message = (id: string, content: string, minute: number, userId = 'u2'): Message => ({
  id,
  chatId: 'c1',
  userId,
  content,
  createdAt: new Date(Date.UTC(2026, 0, 1, 10, minute)),
  updatedAt: new Date(Date.UTC(2026, 0, 1, 10, minute)),
  user: { id: userId, username: userId === 'u1' ? 'me' : 'bob', displayName: userId === 'u1' ? 'Me' : 'Bob' },
});

const loadMessages = vi.fn(async () => undefined);
const sendMessage = vi.fn(async () => message('new', 'x', 9, 'u1'));
const hydrate = vi.fn(async () => false);

function renderThread() {
  render(
    <MemoryRouter initialEntries={['/chats/thread/c1']}>
      <Routes>
        <Route path="/chats/thread/:chatId" element={<ChatThreadScreen />} />
      </Routes>
    </MemoryRouter>,
  );
}

function open(messages: Message[], hasMore = true) {
  useMessageStore.setState({
    ...initialMessageState,
    chatWindows:
      messages.length > 0
        ? {
            c1: {
              ...emptyWindow(),
              messages,
              hasMore,
              pagination: { limit: 50, offset: 50, afterMessageId: null, mode: 'offset' },
            },
          }
        : {},
    loadMessages,
    sendMessage,
    hydrateMessagesFromCache: hydrate,
  } as never);
  renderThread();
}

beforeEach(() => {
  vi.clearAllMocks();
  socket.isConnected = false;
  resetReconcileTimes();
  useAuthStore.setState({
    user: { id: 'u1', email: 'me@example.org', username: 'me', displayName: 'Me', role: 'user' },
    token: 't',
  });
  useChatStore.setState({
    ...initialChatState,
    chats: [chat],
    markChatAsRead: vi.fn(async () => undefined),
    loadChats: vi.fn(async () => undefined),
  });
});

afterEach(cleanup);

describe('ChatThreadScreen', () => {
  it('selects the chat and loads the first page when neither memory nor the cache has the window', async () => {
    open([]);
    await waitFor(() => expect(loadMessages).toHaveBeenCalledWith('c1', { limit: 50, offset: 0 }));
    expect(hydrate).toHaveBeenCalledWith('c1');
    // Selected once the first load has finished.
    await waitFor(() => expect(useChatStore.getState().selectedChatId).toBe('c1'));
  });

  it('waits for the first load the chat list started instead of asking again', async () => {
    let answer = () => {};
    const slow = vi.fn(() => new Promise<void>((resolve) => (answer = resolve)));
    useMessageStore.setState({
      ...initialMessageState,
      loadMessages: slow,
      hydrateMessagesFromCache: hydrate,
    } as never);
    const picked = startFirstLoad('c1');
    open([]);
    useMessageStore.setState({ loadMessages: slow } as never);
    await waitFor(() => expect(slow).toHaveBeenCalledTimes(1));
    answer();
    await expect(picked).resolves.toBe(false);
    await screen.findByLabelText('Type a message...');
    expect(slow).toHaveBeenCalledTimes(1);
    expect(loadMessages).not.toHaveBeenCalled();
  });

  it('takes over a first load that finished before it was drawn, without reconciling it again', async () => {
    socket.isConnected = true;
    const fill = vi.fn(async () => {
      useMessageStore.setState({ chatWindows: { c1: { ...emptyWindow(), messages: [message('m1', 'fresh', 1)] } } });
    });
    useMessageStore.setState({
      ...initialMessageState,
      loadMessages: fill,
      hydrateMessagesFromCache: hydrate,
    } as never);
    await expect(startFirstLoad('c1')).resolves.toBe(false);
    renderThread();
    await waitFor(() => expect(socket.joinChat).toHaveBeenCalledWith('c1'));
    expect(fill).toHaveBeenCalledTimes(1);
    expect(useMessageStore.getState().chatHistorySyncStates.c1).toBeUndefined();
  });

  it('joins the room and reconciles once a window shown from memory is open while connected', async () => {
    socket.isConnected = true;
    open([message('m1', 'hello', 1)]);
    await waitFor(() => expect(socket.joinChat).toHaveBeenCalledWith('c1'));
    expect(loadMessages).toHaveBeenCalledWith('c1', { limit: 50, offset: 0, reconcileRecent: true });
    expect(useMessageStore.getState().chatHistorySyncStates.c1?.trigger).toBe('chat-open');
    cleanup();
    expect(socket.leaveChat).toHaveBeenCalledWith('c1');
  });

  it('loads the older page with the window limit and offset', async () => {
    open([message('m1', 'hello', 1)]);
    fireEvent.click(await screen.findByRole('button', { name: 'Load older messages' }));
    await waitFor(() => expect(loadMessages).toHaveBeenCalledWith('c1', { limit: 50, offset: 50 }));
  });

  it('hides the older-messages button when the service has no more', async () => {
    open([message('m1', 'hello', 1)], false);
    await screen.findByText('hello');
    expect(screen.queryByRole('button', { name: 'Load older messages' })).toBeNull();
  });

  it('sends the typed text on Enter as a reply to the chosen message', async () => {
    open([message('m1', 'question?', 1)]);
    expect(screen.queryByRole('button', { name: 'Ответить' })).toBeNull();
    fireEvent.mouseEnter(document.querySelector('[data-message-id="m1"]')!);
    fireEvent.click(await screen.findByRole('button', { name: 'Ответить' }));
    const field = screen.getByLabelText('Type a message...');
    fireEvent.change(field, { target: { value: 'answer' } });
    await act(async () => {
      fireEvent.keyDown(field, { key: 'Enter' });
    });
    expect(sendMessage).toHaveBeenCalledWith('c1', 'answer', 'm1');
  });

  it('filters by text and author in the in-chat search', async () => {
    open([message('m1', 'apples', 1), message('m2', 'pears', 2), message('m3', 'plums', 3, 'u1')]);
    fireEvent.click(await screen.findByRole('button', { name: 'Search in chat' }));
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'PEAR' } });
    expect(screen.queryByText('apples')).toBeNull();
    expect(screen.getByText('pears')).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'me' } });
    expect(screen.getByText('plums')).toBeTruthy();
    expect(screen.queryByText('pears')).toBeNull();
  });

  // Registered last: the add-ons stay registered for the rest of the file.
  it("draws the registered call pieces: the header's call button, the banner and the missed-call pill", async () => {
    const startCall = vi.fn();
    registerChatAddons({
      CallBanner: async () =>
        function Banner({ chatId }: { chatId: string }) {
          return <p>call banner of {chatId}</p>;
        },
      MissedCallBubble: async () =>
        function Bubble({ message: missed }: { message: { id: string } }) {
          return <p>missed call {missed.id}</p>;
        },
      startCall,
    });
    open([message('m1', 'hello', 1), { ...message('m2', '', 2), type: 'call_missed' }]);
    expect(await screen.findByText('call banner of c1')).toBeTruthy();
    expect(await screen.findByText('missed call m2')).toBeTruthy();
    expect(document.getElementById('message-m2')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Start call' }));
    expect(startCall).toHaveBeenCalledWith('c1');
  });
});
