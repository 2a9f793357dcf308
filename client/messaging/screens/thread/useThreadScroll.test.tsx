import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { emptyWindow } from '../../messages/windowMerge';
import { initialMessageState, useMessageStore } from '../../messages/messageStore';
import type { Message } from '../../types';
import { testMessage } from './testMessage';
import { useThreadScroll } from './useThreadScroll';

// jsdom lays nothing out: the list's heights and position are set by hand,
// and the browser's size observations are sent by hand after each change.
const box = { scrollHeight: 0, clientHeight: 400, scrollTop: 0 };
let controls: ReturnType<typeof useThreadScroll>;

const observers = new Set<FakeResizeObserver>();
class FakeResizeObserver {
  constructor(private readonly callback: () => void) {}
  observe() {
    observers.add(this);
  }
  unobserve() {}
  disconnect() {
    observers.delete(this);
  }
  notify() {
    this.callback();
  }
}

/** The sizes the browser observes after laying the list out. */
function laidOut() {
  act(() => observers.forEach((observer) => observer.notify()));
}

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
  });
  return (
    <div
      data-testid="list"
      onScroll={controls.onScroll}
      ref={(node) => {
        if (node) instrument(node);
        controls.listRef.current = node;
      }}
    >
      <div ref={controls.contentRef} />
    </div>
  );
}

const messages = (count: number): Message[] =>
  Array.from({ length: count }, (_, index) => testMessage(`m${index}`, {}, index));

/** Draws `count` messages in a list `height` pixels tall. */
function draw(view: ReturnType<typeof render>, count: number, height: number) {
  box.scrollHeight = height;
  view.rerender(<List drawn={messages(count)} />);
  laidOut();
}

function open(count: number) {
  const view = render(<List drawn={messages(count)} />);
  laidOut();
  return view;
}

function scrollTo(view: ReturnType<typeof render>, top: number) {
  box.scrollTop = top;
  fireEvent.scroll(view.getByTestId('list'));
}

beforeEach(() => {
  Object.assign(box, { scrollHeight: 1000, clientHeight: 400, scrollTop: 0 });
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('the thread list', () => {
  it('opens at its end', () => {
    open(10);
    expect(box.scrollTop).toBe(1000);
  });

  it.each([
    ['at the end it follows new content', 800, 1400],
    ['within 100 px of the end it follows new content', 700, 1400],
    ['further up it stays where the reader is', 699, 699],
  ])('%s', (_name, readerAt, expected) => {
    const view = open(10);
    draw(view, 12, 1200);
    scrollTo(view, readerAt);
    draw(view, 14, 1400);
    expect(box.scrollTop).toBe(expected);
  });

  it.each([
    ['at the very end, content that grows by itself (an image loading) is followed', 600, 1300],
    ['near the end, growth that brings no message (rows drawn above) leaves the view', 550, 550],
  ])('%s', (_name, readerAt, expected) => {
    const view = open(10);
    scrollTo(view, readerAt);
    box.scrollHeight = 1300;
    laidOut();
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
    const view = open(10);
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
