import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useChatStore } from '../chats/chatStore';
import type { Chat, Message } from '../types';
import {
  FORWARD_TEXTS,
  forwardMessage,
  forwardMode,
  forwardPreviewText,
  isForwardedFrom,
  targetAccepts,
} from './forwarding';
import { useMessageStore } from './messageStore';

function message(fields: Partial<Message>): Message {
  const createdAt = new Date('2024-01-01T00:00:00Z');
  return {
    id: 'src',
    chatId: 'from',
    userId: 'u2',
    content: 'hello',
    createdAt,
    updatedAt: createdAt,
    user: { id: 'u2', username: 'ann', displayName: 'Ann' },
    ...fields,
  };
}
const chat = (id: string, type: string, e2eeEnabled = false): Chat => ({
  id,
  type,
  e2eeEnabled,
  name: id,
  creatorId: 'me',
  createdAt: '',
  updatedAt: '',
  members: [],
  unreadCount: 0,
});

describe('forwardMode', () => {
  it.each([
    ['text', message({ type: 'text' }), 'payload'],
    ['untyped text', message({}), 'payload'],
    ['text of white space only', message({ content: ' \n\t ' }), null],
    ['image', message({ type: 'image', content: 'https://x/y.png' }), 'payload'],
    [
      'cloud file with a public id',
      message({ type: 'cloud_file', content: '', metadata: { cloudFile: { publicFileId: 'p1' } } }),
      'payload',
    ],
    ['cloud file without an id', message({ type: 'cloud_file', metadata: { cloudFile: { fileName: 'a.pdf' } } }), null],
    [
      'peer file with a transfer',
      message({ type: 'file', metadata: { fileTransfer: { transferId: 't1' } } }),
      'private-transfer',
    ],
    ['peer file without a transfer', message({ type: 'file', metadata: {} }), null],
    ['missed call', message({ type: 'call_missed' }), null],
  ])('%s', (_name, value, expected) => {
    expect(forwardMode(value)).toBe(expected);
  });
});

describe('targetAccepts', () => {
  it.each([
    ['text into an encrypted direct chat', chat('d', 'direct', true), 'payload', 'text', true],
    ['an image into an encrypted direct chat', chat('d', 'direct', true), 'payload', 'image', false],
    ['a cloud file into an encrypted direct chat', chat('d', 'direct', true), 'payload', 'cloud_file', false],
    ['an image into a group', chat('g', 'group'), 'payload', 'image', true],
    ['a private transfer into a plain direct chat', chat('d', 'direct'), 'private-transfer', 'file', true],
    ['a private transfer into an encrypted direct chat', chat('d', 'direct', true), 'private-transfer', 'file', false],
    ['a private transfer into a group', chat('g', 'group'), 'private-transfer', 'file', false],
  ] as const)('%s', (_name, target, mode, type, expected) => {
    expect(targetAccepts(target, mode, type)).toBe(expected);
  });
});

describe('forwardPreviewText', () => {
  const long = 'x'.repeat(121);
  it.each([
    ['collapsed text', message({ content: '  a \n  b  ' }), 'a b'],
    ['120 characters stay', message({ content: 'y'.repeat(120) }), 'y'.repeat(120)],
    ['121 characters are cut to 117 and "..."', message({ content: long }), `${'x'.repeat(117)}...`],
    ['image', message({ type: 'image', content: 'https://x' }), 'Image'],
    ['cloud file name', message({ type: 'cloud_file', metadata: { cloudFile: { fileName: 'a.pdf' } } }), 'a.pdf'],
    ['cloud file without anything', message({ type: 'cloud_file', content: '' }), 'Cloud file'],
    ['peer file without a name', message({ type: 'file', content: '' }), 'Attachment'],
    ['empty text', message({ content: '' }), undefined],
  ])('%s', (_name, value, expected) => {
    expect(forwardPreviewText(value)).toBe(expected);
  });
});

describe('forwardMessage', () => {
  let send: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    useChatStore.getState().reset();
    useChatStore.setState({ chats: [chat('plain', 'direct'), chat('sealed', 'direct', true), chat('team', 'group')] });
    send = vi.fn(async (chatId: string) => ({ id: 'new', chatId }));
    useMessageStore.setState({ sendMessage: send as never });
  });

  it('re-sends the content with a complete forwardedFrom and the link preview', async () => {
    const linkPreview = { url: 'https://e.x', title: 'E' };
    const result = await forwardMessage(
      message({ type: 'text', content: 'see https://e.x', metadata: { linkPreview } }),
      'team',
    );
    expect(result.chatTitle).toBe('team');
    const [target, content, replyTo, type, metadata] = send.mock.calls[0];
    expect([target, content, replyTo, type]).toEqual(['team', 'see https://e.x', null, 'text']);
    expect(metadata.linkPreview).toEqual(linkPreview);
    expect(isForwardedFrom(metadata.forwardedFrom)).toBe(true);
    expect(metadata.forwardedFrom).toMatchObject({
      messageId: 'src',
      sourceChatId: 'from',
      sourceUserId: 'u2',
      sourceSenderName: 'Ann',
      sourceSenderAvatarUrl: null,
      originalType: 'text',
      previewText: 'see https://e.x',
    });
  });

  it('carries the cloud file record and names the file when there is no content', async () => {
    const cloudFile = { fileId: 'f1', fileName: 'plan.pdf' };
    await forwardMessage(message({ type: 'cloud_file', content: '', metadata: { cloudFile } }), 'team');
    expect(send.mock.calls[0][1]).toBe('plan.pdf');
    expect(send.mock.calls[0][4].cloudFile).toEqual(cloudFile);
  });

  it.each([
    ['a message type that cannot be forwarded', message({ type: 'call_missed' }), 'team', FORWARD_TEXTS.notForwardable],
    ['a missing target', message({}), 'gone', FORWARD_TEXTS.targetMissing],
    [
      'an image into an encrypted direct chat',
      message({ type: 'image', content: 'https://x' }),
      'sealed',
      FORWARD_TEXTS.targetRefuses,
    ],
    [
      'a peer file (peer transfer is not available)',
      message({ type: 'file', metadata: { fileTransfer: { transferId: 't' } } }),
      'plain',
      FORWARD_TEXTS.privateFileUnavailable,
    ],
  ])('refuses %s', async (_name, source, target, text) => {
    await expect(forwardMessage(source, target)).rejects.toThrow(text);
    expect(send).not.toHaveBeenCalled();
  });

  it('allows text into an encrypted direct chat', async () => {
    await forwardMessage(message({}), 'sealed');
    expect(send).toHaveBeenCalledTimes(1);
  });

  it('reports a failed send with the fixed text when the error has none', async () => {
    send.mockRejectedValueOnce(new Error(''));
    await expect(forwardMessage(message({}), 'team')).rejects.toThrow(FORWARD_TEXTS.failed);
  });
});

describe('isForwardedFrom', () => {
  it('needs every required field', () => {
    const full = {
      messageId: 'm',
      sourceChatId: 'c',
      sourceUserId: 'u',
      sourceSenderName: 'n',
      originalType: 'text',
      forwardedAt: 't',
    };
    expect(isForwardedFrom(full)).toBe(true);
    expect(isForwardedFrom({ ...full, forwardedAt: undefined })).toBe(false);
    expect(isForwardedFrom(null)).toBe(false);
  });
});
