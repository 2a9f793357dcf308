import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { emptyWindow } from '../../messages/windowMerge';
import { initialMessageState, useMessageStore } from '../../messages/messageStore';
import type { Message } from '../../types';
import { testMessage } from './testMessage';
import { useThreadScroll } from './useThreadScroll';

// jsdom lays nothing out: the list's heights and position are set by hand.
const box = { scrollHeight: 0, clientHeight: 400, scrollTop: 0 };
let controls: ReturnType<typeof useThreadScroll>;

function instrument(node: HTMLDivElement) {
  for (const key of ['scrollHeight', 'clientHeight', 'scrollTop'] as const) {
    Object.defineProperty(node, key, {
      configurable: true,
      get: () => box[key],
      set: (value: number) => (box[key] = value),
    });
  }
}

function List({ drawn }: { drawn: readonly Message[] }) {
  controls = useThreadScroll({
    chatId: 'c1',
    messageCount: drawn.length,
    hasOlder: true,
    drawn,
    typingUserIds: [],
    assistantThinking: false,
  });
  return (
    <div
      data-testid="list"
      onScroll={controls.onScroll}
      ref={(node) => {
        if (node) instrument(node);
        controls.listRef.current = node;
      }}
    />
  );
}

const messages = (count: number): Message[] =>
  Array.from({ length: count }, (_, index) => testMessage(`m${index}`, {}, index));

/** Draws `count` messages in a list `height` pixels tall. */
function draw(view: ReturnType<typeof render>, count: number, height: number) {
  box.scrollHeight = height;
  view.rerender(<List drawn={messages(count)} />);
}

function scrollTo(view: ReturnType<typeof render>, top: number) {
  box.scrollTop = top;
  fireEvent.scroll(view.getByTestId('list'));
}

beforeEach(() => {
  Object.assign(box, { scrollHeight: 1000, clientHeight: 400, scrollTop: 0 });
});

afterEach(cleanup);

describe('the thread list', () => {
  it('opens at its end', () => {
    render(<List drawn={messages(10)} />);
    expect(box.scrollTop).toBe(1000);
  });

  it.each([
    ['at the end it follows new content', 800, 1400],
    ['within 100 px of the end it follows new content', 700, 1400],
    ['further up it stays where the reader is', 699, 699],
  ])('%s', (_name, readerAt, expected) => {
    const view = render(<List drawn={messages(10)} />);
    draw(view, 12, 1200);
    scrollTo(view, readerAt);
    draw(view, 14, 1400);
    expect(box.scrollTop).toBe(expected);
  });

  it('keeps the reader on the same message when an older page comes in above', async () => {
    let answer = () => {};
    const loadMessages = vi.fn(() => new Promise<void>((resolve) => (answer = resolve)));
    useMessageStore.setState({
      ...initialMessageState,
      chatWindows: {
        c1: { ...emptyWindow(), pagination: { limit: 50, offset: 50, afterMessageId: null, mode: 'offset' } },
      },
      loadMessages,
    } as never);
    const view = render(<List drawn={messages(10)} />);
    scrollTo(view, 50);
    act(() => controls.onLoadOlder());
    expect(loadMessages).toHaveBeenCalledWith('c1', { limit: 50, offset: 50 });
    draw(view, 60, 1600);
    expect(box.scrollTop).toBe(650);
    await act(async () => answer());
    draw(view, 61, 1700);
    expect(box.scrollTop).toBe(650);
  });
});
