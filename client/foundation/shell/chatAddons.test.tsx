import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { ChatCallBanner, chatCallStarter, MissedCallBubble, registerChatAddons } from './chatAddons';

afterEach(cleanup);

describe('the chat screen add-ons', () => {
  it('draw nothing and offer no call button while none are registered', () => {
    const { container } = render(
      <>
        <ChatCallBanner chatId="c1" />
        <MissedCallBubble message={{ id: 'm1', createdAt: '2026-01-01T10:00:00Z' }} />
      </>,
    );
    expect(container.innerHTML).toBe('');
    expect(chatCallStarter()).toBeNull();
  });

  it('draw the registered pieces once fetched, and hand out the call starter', async () => {
    const startCall = vi.fn();
    registerChatAddons({
      CallBanner: async () =>
        function Banner({ chatId }: { chatId: string }) {
          return <p>banner of {chatId}</p>;
        },
      MissedCallBubble: async () =>
        function Bubble({ message }: { message: { id: string } }) {
          return <p>missed {message.id}</p>;
        },
      startCall,
    });
    render(
      <>
        <p>messages</p>
        <ChatCallBanner chatId="c1" />
        <MissedCallBubble message={{ id: 'm1', createdAt: '2026-01-01T10:00:00Z' }} />
      </>,
    );
    // The chat is not held back while the pieces load.
    expect(screen.getByText('messages')).toBeTruthy();
    expect(await screen.findByText('banner of c1')).toBeTruthy();
    expect(await screen.findByText('missed m1')).toBeTruthy();
    chatCallStarter()?.('c1');
    expect(startCall).toHaveBeenCalledWith('c1');
  });
});
