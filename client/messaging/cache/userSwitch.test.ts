import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore, type User } from '../../foundation/session';
import { useUnreadCounterStore } from '../../foundation/shell/unreadCounterStore';
import { useChatStore } from '../chats/chatStore';
import { useMessageStore } from '../messages/messageStore';
import { followSignedInUser, nextServedUser, resetMessagingStores } from './userSwitch';

const user = (id: string): User => ({ id, email: `${id}@x`, username: id, role: 'user' });

describe('nextServedUser', () => {
  it.each<[string, string | null, string | null, string | null, boolean]>([
    ['the first sign-in of the page', null, 'alice', 'alice', false],
    ['signing out keeps serving the last user', 'alice', null, 'alice', false],
    ['the same user again', 'alice', 'alice', 'alice', false],
    ['another user', 'alice', 'bob', 'bob', true],
  ])('%s', (_name, served, seen, next, switched) => {
    expect(nextServedUser(served, seen)).toEqual({ served: next, switched });
  });
});

describe('followSignedInUser', () => {
  let stop: () => void = () => undefined;

  beforeEach(() => useAuthStore.setState({ user: user('alice') }));
  afterEach(() => stop());

  it.each<[string, (string | null)[], string[]]>([
    ['another user after signing out', [null, 'bob'], ['bob']],
    ['the same user after signing out', [null, 'alice'], []],
    ['back and forth', ['bob', null, 'alice'], ['bob', 'alice']],
  ])('reports %s', (_name, sequence, switches) => {
    const onSwitch = vi.fn();
    stop = followSignedInUser(onSwitch);
    for (const id of sequence) useAuthStore.setState({ user: id === null ? null : user(id) });
    expect(onSwitch.mock.calls.map(([id]) => id)).toEqual(switches);
  });
});

describe('resetMessagingStores', () => {
  it('empties the chat list, the selection, the history windows and the chat unread counts', async () => {
    useUnreadCounterStore.getState().syncChatUnread('c1', 3);
    const at = new Date(0);
    useChatStore.setState({
      chats: [{ id: 'c1', type: 'group', creatorId: 'a', createdAt: '', updatedAt: '', members: [], unreadCount: 0 }],
      selectedChatId: 'c1',
    });
    useMessageStore.getState().addMessage({
      id: 'm1',
      chatId: 'c1',
      userId: 'alice',
      content: 'hi',
      createdAt: at,
      updatedAt: at,
    });
    expect(useMessageStore.getState().getMessagesForChat('c1')).toHaveLength(1);

    await resetMessagingStores();

    expect(useChatStore.getState()).toMatchObject({ chats: [], selectedChatId: null });
    expect(useMessageStore.getState().getMessagesForChat('c1')).toEqual([]);
    expect(useUnreadCounterStore.getState().unreadByChat).toEqual({});
  });
});
