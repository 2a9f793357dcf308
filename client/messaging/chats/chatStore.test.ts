import { beforeEach, describe, expect, it, vi } from 'vitest';
import { HttpError } from '../../foundation/http';
import { useAuthStore } from '../../foundation/session';
import { setChatCache, type ChatCache } from '../cache/chatCache';
import type { Chat } from '../types';
import { useChatStore } from './chatStore';

const api = vi.hoisted(() => ({
  fetchChats: vi.fn(),
  fetchUsers: vi.fn(),
  createChatOnService: vi.fn(),
  deleteChatOnService: vi.fn(),
  directChatWith: vi.fn(),
  assistantChat: vi.fn(),
  addChatMember: vi.fn(),
  removeChatMember: vi.fn(),
}));
const toasts = vi.hoisted(() => ({ showError: vi.fn(), showWarning: vi.fn() }));
const markers = vi.hoisted(() => ({ markChatReadOnService: vi.fn() }));

vi.mock('./chatApi', () => api);
vi.mock('../../foundation/toast', async (importOriginal) => ({ ...(await importOriginal<object>()), ...toasts }));
vi.mock('../realtime/readMarkers', () => markers);

function chat(id: string, createdAt: string, fields: Partial<Chat> = {}): Chat {
  return {
    id,
    type: 'direct',
    creatorId: 'me',
    createdAt,
    updatedAt: createdAt,
    members: [],
    unreadCount: 0,
    ...fields,
  };
}
const httpError = (status: number, body: object = {}) =>
  new HttpError('ERR_BAD_RESPONSE', { method: 'GET', url: '/chats' }, { status, data: body, headers: new Headers() });

let summaries: Chat[][];
let cachedSummaries: Chat[];
let readStates: [string, { lastReadMessageId: string | null }][];

beforeEach(() => {
  vi.clearAllMocks();
  summaries = [];
  cachedSummaries = [];
  readStates = [];
  const fake: ChatCache = {
    readChatSummaries: async () => cachedSummaries,
    writeChatSummaries: async (chats) => void summaries.push(chats),
    readWindow: async () => null,
    writeWindow: async () => undefined,
    writeReadState: async (chatId, state) => void readStates.push([chatId, state]),
    deleteChat: async () => undefined,
  };
  setChatCache(fake);
  useChatStore.getState().reset();
  useAuthStore.setState({ user: { id: 'me', email: 'me@x', username: 'me', role: 'user' } });
});

const state = () => useChatStore.getState();
const listed = () => state().chats.map((c) => c.id);

describe('loadChats', () => {
  it('shows the cached list first, then replaces it with the service list and saves it', async () => {
    cachedSummaries = [chat('cached', '2024-01-01T00:00:00Z')];
    let seenDuringFetch: string[] = [];
    api.fetchChats.mockImplementationOnce(async () => {
      seenDuringFetch = listed();
      return {
        success: true,
        data: [chat('a', '2024-01-01T00:00:00Z'), chat('b', '2024-02-01T00:00:00Z', { unreadCount: 3 })],
      };
    });
    await state().loadChats();
    expect(seenDuringFetch).toEqual(['cached']);
    expect(listed()).toEqual(['b', 'a']);
    expect(summaries.at(-1)?.map((c) => c.id)).toEqual(['b', 'a']);
    expect(state()).toMatchObject({ loading: false, error: null });
  });

  it('stays silent on 404 and keeps the cached list', async () => {
    cachedSummaries = [chat('cached', '2024-01-01T00:00:00Z')];
    api.fetchChats.mockRejectedValueOnce(httpError(404));
    await state().loadChats();
    expect(listed()).toEqual(['cached']);
    expect(state().error).toBeNull();
    expect(toasts.showWarning).not.toHaveBeenCalled();
    expect(toasts.showError).not.toHaveBeenCalled();
  });

  it.each([
    [
      'an answer without success',
      () => api.fetchChats.mockResolvedValueOnce({ success: false, data: null }),
      'Failed to load chats',
      'showError',
      'Failed to load chats',
    ],
    [
      "a failure with the service's message",
      () => api.fetchChats.mockRejectedValueOnce(httpError(500, { message: 'db down' })),
      'db down',
      'showWarning',
      'Chat API: db down',
    ],
  ])('reports %s', async (_name, arrange, error, toast, text) => {
    arrange();
    await state().loadChats();
    expect(state().error).toBe(error);
    expect(toasts[toast as keyof typeof toasts]).toHaveBeenCalledWith(text);
  });
});

describe('selectChat', () => {
  beforeEach(() => useChatStore.setState({ chats: [chat('a', '2024-01-01T00:00:00Z', { unreadCount: 4 })] }));

  it('selects a copy with no unread messages and clears the listed count', () => {
    state().selectChat('a');
    expect(state().selectedChatId).toBe('a');
    expect(state().selectedChat?.unreadCount).toBe(0);
    expect(state().chats[0].unreadCount).toBe(0);
  });

  it('preselects a listed chat without touching the list, and ignores an unknown one', () => {
    const listed = state().chats;
    state().preselectChat('a');
    expect(state()).toMatchObject({ selectedChatId: 'a', selectedChat: { id: 'a', unreadCount: 0 } });
    expect(state().chats).toBe(listed);
    expect(listed[0].unreadCount).toBe(4);
    state().preselectChat('missing');
    expect(state().selectedChatId).toBe('a');
  });

  it('keeps the same list when the chat had nothing unread', () => {
    state().selectChat('a');
    const listed = state().chats;
    state().selectChat('a');
    expect(state().chats).toBe(listed);
  });

  it('leaves the selection for an unknown id and clears it for ""', () => {
    state().selectChat('a');
    state().selectChat('missing');
    expect(state().selectedChatId).toBe('a');
    state().selectChat('');
    expect(state()).toMatchObject({ selectedChatId: null, selectedChat: null });
  });
});

describe('chat operations', () => {
  it('adds a new direct chat, selects it and saves; an existing one is not duplicated', async () => {
    useChatStore.setState({ chats: [chat('a', '2024-01-01T00:00:00Z')] });
    api.directChatWith.mockResolvedValue(chat('d', '2024-03-01T00:00:00Z'));
    await state().getOrCreateDirectChat('u2');
    await state().getOrCreateDirectChat('u2');
    expect(listed()).toEqual(['d', 'a']);
    expect(state().selectedChatId).toBe('d');
    expect(summaries).toHaveLength(2);
  });

  it.each([
    [
      'createChat',
      () => state().createChat({ type: 'group', name: 'x' }),
      api.createChatOnService,
      'Failed to create chat',
    ],
    ['deleteChat', () => state().deleteChat('a'), api.deleteChatOnService, 'Failed to delete chat'],
    [
      'getOrCreateDirectChat',
      () => state().getOrCreateDirectChat('u2'),
      api.directChatWith,
      'Failed to create direct chat',
    ],
    ['addMember', () => state().addMember('a', 'u3'), api.addChatMember, 'Failed to add member'],
    ['removeMember', () => state().removeMember('a', 'u3'), api.removeChatMember, 'Failed to remove member'],
  ])('%s failure sets its text and passes the failure on', async (_name, run, call, text) => {
    call.mockRejectedValueOnce(new Error('boom'));
    await expect(run()).rejects.toThrow('boom');
    expect(state()).toMatchObject({ error: text, loading: false });
  });

  it('opens the assistant chat first, reporting failures with the service error', async () => {
    useChatStore.setState({ chats: [chat('a', '2024-01-01T00:00:00Z')] });
    api.assistantChat.mockRejectedValueOnce(httpError(503, { error: 'assistant asleep', message: 'other' }));
    await expect(state().getOrCreateAssistantChat()).rejects.toThrow();
    expect(state().error).toBe('assistant asleep');
    expect(toasts.showError).toHaveBeenCalledWith('assistant asleep');
  });

  it('deleting the selected chat clears the selection', async () => {
    useChatStore.setState({ chats: [chat('a', '2024-01-01T00:00:00Z'), chat('b', '2024-01-01T00:00:00Z')] });
    state().selectChat('a');
    api.deleteChatOnService.mockResolvedValueOnce(undefined);
    await state().deleteChat('a');
    expect(listed()).toEqual(['b']);
    expect(state().selectedChatId).toBeNull();
  });

  it('re-sorts on a new last message', () => {
    useChatStore.setState({ chats: [chat('a', '2024-02-01T00:00:00Z'), chat('b', '2024-01-01T00:00:00Z')] });
    state().updateChatLastMessage('b', {
      id: 'm',
      chatId: 'b',
      userId: 'u2',
      content: 'hi',
      createdAt: '2024-05-01T00:00:00Z',
    });
    expect(listed()).toEqual(['b', 'a']);
  });

  it('marks read: read marker, cached read state, zero counts, even when the marker fails', async () => {
    const last = { id: 'last', chatId: 'a', userId: 'u2', content: 'x', createdAt: '2024-01-01T00:00:00Z' };
    useChatStore.setState({ chats: [chat('a', '2024-01-01T00:00:00Z', { unreadCount: 2, lastMessage: last })] });
    markers.markChatReadOnService.mockRejectedValueOnce(new Error('offline'));
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await state().markChatAsRead('a');
    expect(log).toHaveBeenCalledWith('[ChatStore] Failed to mark chat as read via API', expect.any(Error));
    expect(readStates).toEqual([['a', expect.objectContaining({ lastReadMessageId: 'last' })]]);
    expect(state().chats[0].unreadCount).toBe(0);
    log.mockRestore();
  });
});

describe('applyUserPresence', () => {
  const withMember = (lastSeen: string) =>
    chat('a', '2024-01-01T00:00:00Z', {
      members: [
        {
          id: 'm',
          chatId: 'a',
          userId: 'u2',
          role: 'member',
          joinedAt: '',
          user: { id: 'u2', username: 'ann', status: 'offline', lastSeen },
        },
      ],
    });

  it('replaces the status everywhere and keeps lastSeen when none is given', () => {
    useChatStore.setState({ chats: [withMember('2024-01-01T00:00:00Z')], users: [{ id: 'u2', username: 'ann' }] });
    state().selectChat('a');
    state().applyUserPresence('u2', 'online');
    expect(state().chats[0].members[0].user).toMatchObject({ status: 'online', lastSeen: '2024-01-01T00:00:00Z' });
    expect(state().selectedChat?.members[0].user?.status).toBe('online');
    expect(state().users[0].status).toBe('online');
    state().applyUserPresence('u2', 'offline', '2024-06-01T00:00:00Z');
    expect(state().chats[0].members[0].user?.lastSeen).toEqual(new Date('2024-06-01T00:00:00Z'));
  });

  it("updates the signed-in user's own record", () => {
    state().applyUserPresence('me', 'online', '2024-06-01T00:00:00Z');
    expect(useAuthStore.getState().user).toMatchObject({ status: 'online', lastSeen: '2024-06-01T00:00:00.000Z' });
  });
});
