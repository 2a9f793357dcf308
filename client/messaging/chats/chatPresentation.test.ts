import { describe, expect, it } from 'vitest';
import type { Chat, MessageWire } from '../types';
import { chatPreview, chatTitle, normalizeChat, sortChats } from './chatPresentation';

function chat(id: string, fields: Partial<Chat> = {}): Chat {
  return {
    id,
    type: 'group',
    creatorId: 'me',
    createdAt: '2024-01-01T00:00:00Z',
    updatedAt: '',
    members: [],
    unreadCount: 0,
    ...fields,
  };
}
const message = (createdAt: string, fields: Partial<MessageWire> = {}): MessageWire => ({
  id: `m-${createdAt}`,
  chatId: 'c',
  userId: 'u2',
  content: 'hello',
  createdAt,
  ...fields,
});

describe('normalizeChat', () => {
  it('takes the first of messages for a missing lastMessage and 0 for a missing unread count', () => {
    const normalized = normalizeChat({
      ...chat('a'),
      unreadCount: undefined as unknown as number,
      messages: [message('2024-05-01T00:00:00Z'), message('2024-04-01T00:00:00Z')],
    });
    expect(normalized.lastMessage?.createdAt).toBe('2024-05-01T00:00:00Z');
    expect(normalized.unreadCount).toBe(0);
  });
});

describe('sortChats', () => {
  it('orders by last message time, else creation time, newest first', () => {
    const chats = [
      chat('old', { createdAt: '2024-01-01T00:00:00Z' }),
      normalizeChat(
        chat('fromMessages', { createdAt: '2023-01-01T00:00:00Z', messages: [message('2024-06-01T00:00:00Z')] }),
      ),
      chat('new', { createdAt: '2024-03-01T00:00:00Z' }),
    ];
    expect(sortChats(chats).map((c) => c.id)).toEqual(['fromMessages', 'new', 'old']);
  });

  it('keeps the previous relative order of chats with equal times', () => {
    const same = '2024-02-02T00:00:00Z';
    const chats = [
      chat('x', { createdAt: same }),
      chat('newest', { createdAt: '2024-09-01T00:00:00Z' }),
      chat('y', { createdAt: same }),
      chat('z', { createdAt: same }),
    ];
    expect(sortChats(chats).map((c) => c.id)).toEqual(['newest', 'x', 'y', 'z']);
    const reordered = [chats[3], chats[2], chats[0]];
    expect(sortChats(reordered).map((c) => c.id)).toEqual(['z', 'y', 'x']);
  });
});

describe('chatTitle', () => {
  const member = (userId: string, user: object) => ({
    id: userId,
    chatId: 'c',
    userId,
    role: 'member',
    joinedAt: '',
    user: { id: userId, username: '', ...user },
  });

  it.each([
    [
      'direct: display name of the counterpart',
      chat('d', {
        type: 'direct',
        members: [member('me', { displayName: 'Me' }), member('u2', { displayName: 'Ann', username: 'ann' })],
      }),
      'Ann',
    ],
    ['direct: username', chat('d', { type: 'direct', members: [member('u2', { username: 'ann' })] }), 'ann'],
    ['direct: e-mail', chat('d', { type: 'direct', members: [member('u2', { email: 'a@x' })] }), 'a@x'],
    ['direct: nobody else', chat('d', { type: 'direct', members: [member('me', { username: 'me' })] }), 'Unknown'],
    ['group name', chat('g', { name: 'Team' }), 'Team'],
    ['group without a name', chat('g', { name: '' }), 'Unnamed Chat'],
  ])('%s', (_name, value, expected) => {
    expect(chatTitle(value, 'me')).toBe(expected);
  });
});

describe('chatPreview', () => {
  it.each([
    [
      'own image',
      message('2024-01-01T00:00:00Z', { userId: 'me', type: 'image', content: 'https://x/y.png' }),
      'You: Image',
    ],
    ["someone else's image", message('2024-01-01T00:00:00Z', { type: 'image', content: 'https://x/y.png' }), 'Image'],
    ['own text', message('2024-01-01T00:00:00Z', { userId: 'me', content: 'hi there' }), 'You: hi there'],
    ["someone else's text", message('2024-01-01T00:00:00Z', { content: 'hi there' }), 'hi there'],
    ['a message without content', message('2024-01-01T00:00:00Z', { content: '' }), 'No messages yet'],
    ['no message', null, 'No messages yet'],
  ])('%s', (_name, last, expected) => {
    expect(chatPreview(chat('c', { lastMessage: last }), 'me')).toBe(expected);
  });

  it('looks texts up through the translator', () => {
    const russian = (key: string, text: string): string =>
      ({ 'chat.you': 'Вы', 'chat.imageMessage': 'Изображение' })[key] ?? text;
    expect(
      chatPreview(
        chat('c', { lastMessage: message('2024-01-01T00:00:00Z', { userId: 'me', type: 'image' }) }),
        'me',
        russian,
      ),
    ).toBe('Вы: Изображение');
  });

  // A sealed message this device cannot read carries the fallback as content;
  // the reader sees it in their language. Readable text is never replaced, and
  // neither is the same words without an envelope.
  const envelope = { algorithm: 'p256-ecdh-aes-gcm-v1', senderDeviceId: 'a', recipientDeviceId: 'b', nonce: 'n' };
  const russian = (key: string, text: string): string =>
    ({ 'chat.you': 'Вы', 'chat.e2ee.encryptedMessage': 'Зашифрованное сообщение' })[key] ?? text;
  it.each([
    [
      'own unreadable',
      { userId: 'me', content: 'Encrypted message', metadata: { e2ee: envelope } },
      'Вы: Зашифрованное сообщение',
    ],
    ['unreadable', { content: 'Encrypted message', metadata: { e2ee: envelope } }, 'Зашифрованное сообщение'],
    ['decrypted', { content: 'привет', metadata: { e2ee: envelope } }, 'привет'],
    ['plain words', { content: 'Encrypted message' }, 'Encrypted message'],
  ])('sealed: %s', (_name, fields, expected) => {
    const last = message('2024-01-01T00:00:00Z', fields);
    expect(chatPreview(chat('c', { lastMessage: last }), 'me', russian)).toBe(expected);
  });
});
