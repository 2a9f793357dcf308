import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { Message, MessageMetadata } from '../types';
import { MessageBubble } from './MessageBubble';
import { messageImageUrl } from './messageText';

afterEach(cleanup);

const at = new Date('2026-03-01T10:05:00');

function draw(content: string, extra: { type?: string; metadata?: MessageMetadata } = {}) {
  const message: Message = { id: 'm1', chatId: 'c1', userId: 'u2', content, createdAt: at, updatedAt: at, ...extra };
  const onToggleReaction = vi.fn();
  const view = render(
    <MessageBubble
      message={message}
      isOwn={false}
      showSender
      senderName="Bob"
      senderAvatar={null}
      reply={null}
      highlighted={false}
      deleting={false}
      imageUrl={messageImageUrl(message)}
      translation={null}
      pickerOpen={false}
      reactionBusy={false}
      onJumpTo={vi.fn()}
      onOpenActions={vi.fn()}
      onReply={vi.fn()}
      onEdit={vi.fn()}
      onDelete={vi.fn()}
      onOpenImage={vi.fn()}
      onToggleReaction={onToggleReaction}
      onPickerChange={vi.fn()}
    />,
  );
  return { container: view.container, onToggleReaction };
}

describe('MessageBubble text', () => {
  it.each<[string, string, { type?: string; metadata?: MessageMetadata }, (root: HTMLElement) => void]>([
    [
      'double asterisks render as Markdown',
      '**bold**',
      {},
      (root) => expect(root.querySelector('strong')?.textContent).toBe('bold'),
    ],
    [
      // Without loaded tables the translator answers the key: the text went through it.
      "a sealed message this device cannot read is shown in the reader's language",
      'Encrypted message',
      {
        metadata: {
          e2ee: { algorithm: 'p256-ecdh-aes-gcm-v1', senderDeviceId: 'a', recipientDeviceId: 'b', nonce: 'n' },
        },
      },
      (root) => expect(root.querySelector('p.italic')?.textContent).toBe('chat.e2ee.encryptedMessage'),
    ],
    [
      'one asterisk stays plain',
      'a * b',
      {},
      (root) => expect(root.querySelector('strong, .zelta-markdown')).toBeNull(),
    ],
    [
      'three emoji are drawn large',
      '🔥🔥🔥',
      {},
      (root) => expect(root.querySelector('p.text-4xl')?.textContent).toBe('🔥🔥🔥'),
    ],
    [
      'a word and an emoji are normal text',
      'ok 👍',
      {},
      (root) => expect(root.querySelector('p.text-4xl, p.text-6xl, p.text-3xl')).toBeNull(),
    ],
    [
      'a link preview removes the address from the text',
      'look https://example.org/post now',
      { metadata: { linkPreview: { url: 'https://example.org/post', title: 'Post' } } },
      (root) => {
        expect(screen.getByText('look now')).toBeTruthy();
        expect(root.querySelector('a[href="https://example.org/post"]')?.getAttribute('rel')).toContain('noreferrer');
      },
    ],
    [
      'a card type not built yet shows its text as a plain line',
      '**report.pdf**',
      { type: 'file', metadata: { fileTransfer: { transferId: 't1' } } },
      (root) => {
        expect(root.querySelector('strong')).toBeNull();
        expect(screen.getByText('**report.pdf**')).toBeTruthy();
      },
    ],
    [
      'an image message shows the image',
      '/uploads/images/a.png',
      { type: 'image' },
      (root) => expect(root.querySelector('img')?.getAttribute('src')).toBe('/uploads/images/a.png'),
    ],
  ])('%s', async (_name, content, extra, check) => {
    const { container } = draw(content, extra);
    // Markdown arrives with its lazily loaded renderer.
    await waitFor(() => check(container), { timeout: 5000 });
  });

  it.each<[string, Record<string, unknown>, boolean]>([
    [
      'a complete source shows the forwarded header',
      {
        messageId: 'x',
        sourceChatId: 'c',
        sourceUserId: 'u',
        sourceSenderName: 'Ann',
        originalType: 'text',
        forwardedAt: '2026-01-01',
      },
      true,
    ],
    [
      'a source without its sender name is ignored',
      { messageId: 'x', sourceChatId: 'c', sourceUserId: 'u', originalType: 'text', forwardedAt: '2026-01-01' },
      false,
    ],
  ])('%s', (_name, forwardedFrom, shown) => {
    draw('hi', { metadata: { forwardedFrom: forwardedFrom as never } });
    expect(screen.queryByText(/Переслано от/) !== null).toBe(shown);
  });
});

describe('MessageBubble reactions', () => {
  it('shows one chip per valid reaction and toggles the clicked one', () => {
    const { onToggleReaction } = draw('hi', {
      metadata: {
        reactions: [
          { emoji: '👍', count: 2, reactedByMe: true },
          { emoji: '', count: 5, reactedByMe: false } as never,
          { emoji: '🔥', count: 0, reactedByMe: false },
        ],
      },
    });
    const chips = screen
      .getAllByRole('button', { pressed: true })
      .concat(screen.getAllByRole('button', { pressed: false }).filter((b) => b.textContent?.includes('🔥')));
    expect(chips.map((chip) => chip.textContent)).toEqual(['👍2👍', '🔥1🔥']);
    fireEvent.click(chips[0]);
    expect(onToggleReaction).toHaveBeenCalledWith(expect.objectContaining({ id: 'm1' }), '👍');
  });
});
