import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { ServiceRefusal } from '../../foundation/http';
import { useAuthStore } from '../../foundation/session';
import { initialChatState, useChatStore } from '../chats/chatStore';
import { initialMessageState, useMessageStore } from '../messages/messageStore';
import type { Chat, Message } from '../types';
import { ForwardDialog } from './ForwardDialog';

const toasts = vi.hoisted(() => ({ showError: vi.fn(), showSuccess: vi.fn() }));
vi.mock('../../foundation/toast', async (importOriginal) => ({ ...(await importOriginal<object>()), ...toasts }));
const api = vi.hoisted(() => ({ postMessage: vi.fn() }));
vi.mock('../messages/messageApi', async (importOriginal) => ({ ...(await importOriginal<object>()), ...api }));

const person = (userId: string) => ({ id: userId, username: userId });
const chat = (id: string, fields: Partial<Chat>): Chat => ({
  id,
  type: 'direct',
  creatorId: 'me',
  createdAt: '2026-01-01T00:00:00Z',
  updatedAt: '2026-01-01T00:00:00Z',
  members: [],
  unreadCount: 0,
  ...fields,
});
const members = (...userIds: string[]) =>
  userIds.map((userId) => ({
    id: `m-${userId}`,
    chatId: 'x',
    userId,
    role: 'member',
    joinedAt: '',
    user: person(userId),
  }));

const image: Message = {
  id: 'img',
  chatId: 'team',
  userId: 'bob',
  type: 'image',
  content: '/uploads/images/cat.png',
  createdAt: new Date(Date.UTC(2026, 0, 1)),
  updatedAt: new Date(Date.UTC(2026, 0, 1)),
};

beforeEach(() => {
  useAuthStore.setState({
    user: { id: 'me', email: 'me@example.org', username: 'me', displayName: 'Me', role: 'user' },
  });
  useChatStore.setState({
    ...initialChatState,
    chats: [
      chat('team', { type: 'group', name: 'Team', members: members('me', 'bob') }),
      chat('secret', { members: members('me', 'bob'), e2eeEnabled: true }),
      chat('carol', { members: members('me', 'carol') }),
    ],
  });
});

afterEach(cleanup);

// The initials in each row's avatar are hidden from the accessible name.
const listed = () => ['Team', 'bob', 'carol'].filter((name) => screen.queryByRole('button', { name }) !== null);

describe('ForwardDialog', () => {
  it("lists the signed-in user's chats that accept the message, named as the user sees them, and filters them", () => {
    render(<ForwardDialog message={image} onClose={() => undefined} />);
    expect(listed()).toEqual(['Team', 'carol']);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'CAR' } });
    expect(listed()).toEqual(['carol']);
  });

  it('shows a refused forward once, in the words the message store chose, and stays open', async () => {
    vi.clearAllMocks();
    useMessageStore.setState(initialMessageState);
    api.postMessage.mockRejectedValueOnce(new ServiceRefusal({ success: false, error: 'Chat is read-only' }, ''));
    const onClose = vi.fn();
    render(<ForwardDialog message={image} onClose={onClose} />);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Team' }));
    });
    expect(api.postMessage).toHaveBeenCalledTimes(1);
    expect(toasts.showError.mock.calls).toEqual([['Chat is read-only']]);
    expect(toasts.showSuccess).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });
});
