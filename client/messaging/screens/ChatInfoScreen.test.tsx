import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { HttpError } from '../../foundation/http';
import type { Chat, MessageWire } from '../types';
import { ChatInfoScreen } from './ChatInfoScreen';

const api = vi.hoisted(() => ({ fetchChat: vi.fn(), fetchHistoryPage: vi.fn() }));
vi.mock('../chats/chatApi', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../chats/chatApi')>()),
  fetchChat: api.fetchChat,
}));
vi.mock('../messages/messageApi', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../messages/messageApi')>()),
  fetchHistoryPage: api.fetchHistoryPage,
}));

const group: Chat = {
  id: 'g1',
  type: 'group',
  name: 'Team',
  creatorId: 'u1',
  createdAt: '2026-01-01T00:00:00Z',
  updatedAt: '2026-01-01T00:00:00Z',
  members: [
    {
      id: 'm1',
      chatId: 'g1',
      userId: 'u1',
      role: 'member',
      joinedAt: '2026-01-01T00:00:00Z',
      user: { id: 'u1', username: 'ann', displayName: 'Ann' },
    },
    {
      id: 'm2',
      chatId: 'g1',
      userId: 'u2',
      role: 'admin',
      joinedAt: '2026-01-01T00:00:00Z',
      user: { id: 'u2', username: 'bob' },
    },
  ],
  unreadCount: 0,
};

const wire = (id: string, content: string): MessageWire => ({
  id,
  chatId: 'g1',
  userId: 'u1',
  content,
  createdAt: '2026-01-02T00:00:00Z',
});

let search = '';
function Probe() {
  search = useLocation().search;
  return null;
}

function open(path = '/chats/info/g1') {
  render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/chats/info/:chatId" element={<ChatInfoScreen />} />
      </Routes>
      <Probe />
    </MemoryRouter>,
  );
}

beforeEach(() => {
  vi.clearAllMocks();
  api.fetchChat.mockResolvedValue(group);
  api.fetchHistoryPage.mockResolvedValue({
    success: true,
    data: [wire('a', 'brief https://ex.org/docs/brief.pdf'), wire('b', 'hello')],
  });
});

afterEach(cleanup);

describe('ChatInfoScreen', () => {
  it('shows the description placeholder and members with the creator as owner', async () => {
    open();
    expect(await screen.findByText('Group Description')).toBeTruthy();
    const roles = screen.getAllByRole('listitem').map((item) => item.textContent);
    expect(roles).toEqual(['AAnnOwner', 'BbobAdmin']);
    expect(api.fetchHistoryPage).toHaveBeenCalledWith('g1', { limit: 200, offset: 0 });
  });

  it('lists document links on the files tab and writes the tab into the address', async () => {
    open();
    await screen.findByText('Group Description');
    fireEvent.click(screen.getByRole('tab', { name: 'Files' }));
    expect((await screen.findByRole('link', { name: 'brief.pdf' })).getAttribute('href')).toBe(
      'https://ex.org/docs/brief.pdf',
    );
    expect(search).toBe('?tab=files');
    fireEvent.click(screen.getByRole('tab', { name: 'Overview' }));
    expect(search).toBe('');
  });

  it('shows the service error when the chat does not load', async () => {
    api.fetchChat.mockRejectedValue(
      new HttpError(
        'ERR_BAD_RESPONSE',
        { method: 'GET', url: '/chats/g1' },
        { status: 403, data: { success: false, error: 'Not a member' }, headers: new Headers() },
      ),
    );
    open();
    expect((await screen.findByRole('alert')).textContent).toBe('Not a member');
  });
});
