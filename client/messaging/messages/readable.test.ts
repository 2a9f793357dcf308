import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../../foundation/session';
import { resetToasts } from '../../foundation/toast';
import { useChatStore } from '../chats/chatStore';
import { useUnreadCounterStore } from '../../foundation/shell/unreadCounterStore';
import { handleMessageNew } from '../realtime/incomingChat';
import type { Message } from '../types';
import { useMessageStore } from './messageStore';

/** An envelope this client cannot open: sealed with an algorithm it does not know. */
const UNREADABLE_ENVELOPE = {
  algorithm: 'x25519-chacha20-v9',
  senderDeviceId: 'device-bob',
  recipientDeviceId: 'device-me',
  nonce: 'AAECAwQFBgcICQoL',
};

const api = vi.hoisted(() => ({ fetchHistoryPage: vi.fn() }));
vi.mock('./messageApi', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  fetchHistoryPage: api.fetchHistoryPage,
}));

beforeEach(() => {
  resetToasts();
  useMessageStore.getState().reset();
  useChatStore.getState().reset();
  useUnreadCounterStore.getState().reset();
  useAuthStore.setState({ user: { id: 'me', email: 'me@x', username: 'me', role: 'user' } });
});

async function fromHistoryPage(record: object): Promise<Message> {
  api.fetchHistoryPage.mockResolvedValueOnce({ success: true, data: [record] });
  await useMessageStore.getState().loadMessages('c1');
  return useMessageStore.getState().getMessagesForChat('c1')[0];
}

async function fromLiveEvent(record: object): Promise<Message> {
  await handleMessageNew(record, { pathname: () => '/wallet', navigate: () => undefined, runtime: 'web' });
  return useMessageStore.getState().getMessagesForChat('c1')[0];
}

const created = '2026-03-01T12:00:00.000Z';
const bob = { id: 'bob', username: 'bob', displayName: 'Bob', avatar: null };

describe('an arriving message', () => {
  it.each<[string, object, Message]>([
    [
      'a full record',
      {
        id: 'm1',
        chatId: 'c1',
        userId: 'bob',
        content: 'hi',
        type: 'text',
        metadata: { pinned: true },
        replyToId: 'm0',
        createdAt: created,
        user: bob,
      },
      {
        id: 'm1',
        chatId: 'c1',
        userId: 'bob',
        content: 'hi',
        type: 'text',
        metadata: { pinned: true },
        replyToId: 'm0',
        createdAt: new Date(created),
        updatedAt: new Date(created),
        user: bob,
      },
    ],
    [
      'nulls where the service has nothing',
      {
        id: 'm1',
        chatId: 'c1',
        userId: 'bob',
        content: 'hi',
        type: null,
        metadata: null,
        replyToId: null,
        createdAt: created,
        editedAt: null,
        user: null,
      },
      {
        id: 'm1',
        chatId: 'c1',
        userId: 'bob',
        content: 'hi',
        replyToId: null,
        createdAt: new Date(created),
        updatedAt: new Date(created),
      },
    ],
    [
      'optional fields left out',
      { id: 'm1', chatId: 'c1', userId: 'bob', content: 'hi', createdAt: created },
      {
        id: 'm1',
        chatId: 'c1',
        userId: 'bob',
        content: 'hi',
        replyToId: null,
        createdAt: new Date(created),
        updatedAt: new Date(created),
      },
    ],
    [
      'an encrypted message this device cannot read',
      {
        id: 'm1',
        chatId: 'c1',
        userId: 'bob',
        content: 'c2VhbGVk',
        metadata: { e2ee: UNREADABLE_ENVELOPE },
        createdAt: created,
      },
      {
        id: 'm1',
        chatId: 'c1',
        userId: 'bob',
        content: 'Encrypted message',
        metadata: { e2ee: UNREADABLE_ENVELOPE },
        replyToId: null,
        createdAt: new Date(created),
        updatedAt: new Date(created),
      },
    ],
  ])('reads the same from a history page and from "message:new": %s', async (_name, record, expected) => {
    const paged = await fromHistoryPage(record);
    useMessageStore.getState().reset();
    const live = await fromLiveEvent(record);
    expect(paged).toEqual(expected);
    expect(live).toEqual(expected);
  });
});
