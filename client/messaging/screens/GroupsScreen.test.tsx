import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { HttpError } from '../../foundation/http';
import { useAuthStore } from '../../foundation/session';
import type { DirectoryGroup } from '../chats/chatApi';
import { GroupsScreen } from './GroupsScreen';

const api = vi.hoisted(() => ({
  listGroups: vi.fn(),
  joinGroup: vi.fn(async () => undefined),
  leaveGroup: vi.fn(async () => undefined),
  createGroup: vi.fn(),
}));
vi.mock('../chats/chatApi', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../chats/chatApi')>()),
  ...api,
}));

const group = (id: string, extra: Partial<DirectoryGroup>): DirectoryGroup => ({
  id,
  name: `Group ${id}`,
  isPrivate: false,
  members: 3,
  isMember: false,
  ...extra,
});

beforeEach(() => {
  vi.clearAllMocks();
  useAuthStore.setState({
    user: { id: 'u1', email: 'me@example.org', username: 'me', displayName: 'Me', role: 'user' },
    token: 't',
  });
  api.listGroups.mockResolvedValue([
    group('g1', {}),
    group('g2', { isMember: true }),
    group('g3', { isMember: true, roles: { admin: ['u1'] } }),
  ]);
});

afterEach(cleanup);

const card = (name: string) => screen.getByText(name).closest('li') as HTMLElement;

describe('GroupsScreen', () => {
  it('offers Join to others, Open and Leave to members, and no Leave to admins', async () => {
    render(
      <MemoryRouter>
        <GroupsScreen />
      </MemoryRouter>,
    );
    await screen.findByText('Group g1');
    expect(
      within(card('Group g1'))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Join']);
    expect(
      within(card('Group g2'))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Open', 'Leave']);
    expect(
      within(card('Group g3'))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Open']);
  });

  it('reloads after joining and on every change of the privacy filter', async () => {
    render(
      <MemoryRouter>
        <GroupsScreen />
      </MemoryRouter>,
    );
    fireEvent.click(within(await waitFor(() => card('Group g1'))).getByRole('button', { name: 'Join' }));
    await waitFor(() => expect(api.joinGroup).toHaveBeenCalledWith('g1'));
    await waitFor(() => expect(api.listGroups).toHaveBeenCalledTimes(2));
    fireEvent.click(screen.getByRole('radio', { name: 'Private' }));
    await waitFor(() => expect(api.listGroups).toHaveBeenLastCalledWith('private'));
  });

  it('shows the service error when the directory does not load', async () => {
    api.listGroups.mockRejectedValue(
      new HttpError(
        'ERR_BAD_RESPONSE',
        { method: 'GET', url: '/groups' },
        { status: 500, data: { success: false, error: 'Groups are down' }, headers: new Headers() },
      ),
    );
    render(
      <MemoryRouter>
        <GroupsScreen />
      </MemoryRouter>,
    );
    expect((await screen.findByRole('alert')).textContent).toBe('Groups are down');
  });
});
