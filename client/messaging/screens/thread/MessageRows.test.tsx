import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { createRef } from 'react';
import { MessageRows } from './MessageRows';
import { testMessage } from './testMessage';
import { FIRST_ROWS } from './useRowSpan';

afterEach(() => {
  cleanup();
  // jsdom has no scrollIntoView; the test that needs one lends it.
  delete (Element.prototype as Partial<Element>).scrollIntoView;
});

const messages = Array.from({ length: 40 }, (_, index) => testMessage(`m${index}`, {}, index));

// jsdom lays nothing out: the list is never measured, so the rows drawn are
// the newest ones and those a focus asks for.
function draw(focusId: string | null) {
  const scroller = createRef<HTMLDivElement>();
  const view = render(
    <div ref={scroller}>
      <MessageRows scrollerRef={scroller} messages={messages} focusId={focusId} renderMessage={(m) => m.content} />
    </div>,
  );
  const drawn = () =>
    [...view.container.querySelectorAll<HTMLElement>('[data-row-key]')].map((row) => row.dataset.rowKey);
  return { view, drawn, scroller };
}

describe('MessageRows', () => {
  it('draws the newest rows first, in window order, with a spacer for the rest', () => {
    const { drawn, view } = draw(null);
    expect(drawn()).toEqual(messages.slice(-FIRST_ROWS).map((message) => message.id));
    expect(view.container.querySelector('[aria-hidden]')).not.toBeNull();
  });

  it('draws a focused message that lies far up and brings it into the middle of the view', () => {
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = function (this: HTMLElement, options?: boolean | ScrollIntoViewOptions) {
      scrolled(this.dataset.rowKey, options);
    };
    const { drawn, view, scroller } = draw(null);
    expect(drawn()).not.toContain('m3');
    view.rerender(
      <div ref={scroller}>
        <MessageRows scrollerRef={scroller} messages={messages} focusId="m3" renderMessage={(m) => m.content} />
      </div>,
    );
    expect(drawn()).toContain('m3');
    expect(scrolled).toHaveBeenCalledWith('m3', { block: 'center' });
  });
});
