import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { useAuthStore } from '../../foundation/session';
import { initialChatState, useChatStore } from '../chats/chatStore';
import { useUnreadCounterStore } from '../../foundation/shell/unreadCounterStore';
import { useMessageStore } from '../messages/messageStore';
import type { Chat, ChatMember } from '../types';
import { ChatListScreen } from './ChatListScreen';

const bootstrap = vi.hoisted(() => vi.fn(async () => 'sent' as const));
vi.mock('../chats/workContext', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../chats/workContext')>()),
  bootstrapWorkContext: bootstrap,
}));

const ahead = vi.hoisted(() => ({ requestFirstPageAhead: vi.fn(), takeFirstPageAhead: () => null }));
vi.mock('../messages/firstPageAhead', () => ahead);

const member = (chatId: string, userId: string, name: string): ChatMember => ({
  id: `${chatId}-${userId}`,
  chatId,
  userId,
  role: 'member',
  joinedAt: '2026-01-01T00:00:00Z',
  user: { id: userId, username: name.toLowerCase(), displayName: name },
});

const chat = (id: string, type: string, extra: Partial<Chat> = {}): Chat => ({
  id,
  type,
  name: type === 'direct' ? undefined : `${type} ${id}`,
  creatorId: 'u1',
  createdAt: '2026-01-01T00:00:00Z',
  updatedAt: '2026-01-01T00:00:00Z',
  members:
    type === 'direct' ? [member(id, 'u1', 'Me'), member(id, `peer-${id}`, `Peer ${id}`)] : [member(id, 'u1', 'Me')],
  unreadCount: 0,
  ...extra,
});

let location = '';
let search = '';
function Probe() {
  const current = useLocation();
  location = current.pathname;
  search = current.search;
  return null;
}

function show(chats: Chat[], organize?: object, path = '/chats') {
  if (organize) localStorage.setItem('zelta_chat_organize_v1_u1', JSON.stringify(organize));
  useChatStore.setState({ ...initialChatState, chats, loadChats: vi.fn(async () => undefined) });
  render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/chats" element={<ChatListScreen />} />
        <Route path="*" element={null} />
      </Routes>
      <Probe />
    </MemoryRouter>,
  );
}

const sectionNames = (region: HTMLElement) =>
  within(region)
    .queryAllByRole('listitem')
    .map((row) => row.querySelector('button')?.textContent ?? '');

beforeEach(() => {
  vi.clearAllMocks();
  localStorage.clear();
  useAuthStore.setState({
    user: { id: 'u1', email: 'me@example.org', username: 'me', displayName: 'Me', role: 'user' },
    token: 't',
  });
});

afterEach(cleanup);

describe('ChatListScreen', () => {
  const chats = [
    chat('d1', 'direct', { unreadCount: 150 }),
    chat('g1', 'group', { unreadCount: 3 }),
    chat('d2', 'direct'),
  ];
  const organize = {
    folders: [{ id: 'f1', name: 'Work', color: '#8b5cf6' }],
    chatFolders: { d2: ['f1'] },
    pinnedChatIds: ['g1'],
  };

  it('lists pinned chats first, then every type, with "99+" for counts above 99 and an empty-section note', () => {
    show(chats, organize);
    const pinned = screen.getByRole('region', { name: 'Pinned' });
    expect(sectionNames(pinned)).toEqual([expect.stringContaining('group g1')]);
    expect(sectionNames(screen.getByRole('region', { name: 'Direct' }))).toEqual([
      expect.stringContaining('Peer d1'),
      expect.stringContaining('Peer d2'),
    ]);
    expect(within(screen.getByRole('region', { name: 'Groups' })).getByText('3')).toBeTruthy();
    expect(within(screen.getByRole('region', { name: 'Direct' })).getByText('99+')).toBeTruthy();
    expect(within(screen.getByRole('region', { name: 'Channels' })).getByText('Nothing here yet')).toBeTruthy();
  });

  it('copies the unread counts to the navigation counters', () => {
    show(chats, organize);
    expect(useUnreadCounterStore.getState().unreadByChat).toEqual({ d1: 150, g1: 3, d2: 0 });
  });

  it.each<[string, string[]]>([
    ['Pinned', ['group g1']],
    ['Work', ['Peer d2']],
  ])('filter %s shows only its chats', (filterName, expected) => {
    show(chats, organize);
    fireEvent.click(screen.getByRole('button', { name: new RegExp(`^${filterName}$`) }));
    const rows = screen.getAllByRole('listitem').map((row) => row.querySelector('button')?.textContent ?? '');
    expect(rows).toHaveLength(expected.length);
    expected.forEach((name, index) => expect(rows[index]).toContain(name));
  });

  it('falls back to All when the folder being filtered is deleted, and forgets the folder', () => {
    show(chats, organize);
    fireEvent.click(screen.getByRole('button', { name: /^Work$/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Manage folders' }));
    fireEvent.click(screen.getByRole('button', { name: /^Delete folder/ }));
    expect(screen.getByRole('button', { name: 'All' }).getAttribute('aria-pressed')).toBe('true');
    expect(JSON.parse(localStorage.getItem('zelta_chat_organize_v1_u1') ?? '{}').chatFolders).toEqual({});
  });

  it('renames a folder on double-click in management mode; Escape keeps the old name', () => {
    show(chats, organize);
    fireEvent.click(screen.getByRole('button', { name: 'Manage folders' }));
    fireEvent.doubleClick(screen.getByRole('button', { name: /^Work$/ }));
    const field = screen.getByRole('textbox', { name: 'Folder name' });
    fireEvent.change(field, { target: { value: 'Jobs' } });
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(screen.getByRole('button', { name: /^Work$/ })).toBeTruthy();
    fireEvent.doubleClick(screen.getByRole('button', { name: /^Work$/ }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Folder name' }), { target: { value: '  Jobs ' } });
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Folder name' }), { key: 'Enter' });
    expect(screen.getByRole('button', { name: /^Jobs$/ })).toBeTruthy();
  });

  it('opens a chat at its thread address with the id encoded, its first page already asked for', async () => {
    const loadMessages = vi.fn(async () => undefined);
    useMessageStore.setState({ loadMessages, hydrateMessagesFromCache: vi.fn(async () => false) } as never);
    show([chat('a/b', 'group')]);
    fireEvent.click(screen.getByText('group a/b'));
    // The request leaves with the click, before the cache is read or anything is drawn.
    expect(ahead.requestFirstPageAhead).toHaveBeenCalledWith('a/b', 50);
    expect(location).toBe('/chats/thread/a%2Fb');
    expect(useChatStore.getState().selectedChatId).toBe('a/b');
    await vi.waitFor(() => expect(loadMessages).toHaveBeenCalledWith('a/b', { limit: 50, offset: 0 }));
  });

  it('opens the chat of a work link once, sends its context with the counterpart name and clears the link', async () => {
    const link =
      '/chats?chatId=d1&workKind=job&jobId=j7&title=Logo&mode=fixed&status=open&budgetLabel=100&perspective=candidate&keep=1';
    show(chats, undefined, link);
    await vi.waitFor(() => expect(location).toBe('/chats/thread/d1'));
    expect(bootstrap).toHaveBeenCalledTimes(1);
    expect(bootstrap).toHaveBeenCalledWith(
      expect.objectContaining({ id: 'd1' }),
      expect.objectContaining({ kind: 'job', jobId: 'j7' }),
      'Peer d1',
    );
  });

  it('ignores a work link whose perspective does not fit its kind', () => {
    show(
      chats,
      undefined,
      '/chats?chatId=d1&workKind=job&jobId=j7&title=Logo&mode=fixed&status=open&budgetLabel=100&perspective=contractor',
    );
    expect(location).toBe('/chats');
    expect(search).toContain('workKind=job');
    expect(bootstrap).not.toHaveBeenCalled();
  });

  it('offers to start a conversation when there are no chats', () => {
    show([]);
    expect(screen.getByText('Click + to start a conversation')).toBeTruthy();
    expect(screen.getByText('Start Conversation', { selector: 'button' })).toBeTruthy();
  });
});
