import type { ReactNode, RefObject } from 'react';
import type { Message } from '../../types';
import { useRowSpan } from './useRowSpan';

type Props = {
  /** The scrolling element the rows lie in. */
  scrollerRef: RefObject<HTMLElement | null>;
  messages: readonly Message[];
  /** A message to draw and bring into view even when it lies far from the view (a jump's target). */
  focusId: string | null;
  renderMessage: (message: Message) => ReactNode;
};

// Spacers are never chosen as scroll anchors: their heights change as rows
// are drawn in their place, and the view must hold on to a message.
const spacerClass = '[overflow-anchor:none]';

/**
 * The messages in and near the view, in window order, between two spacers
 * that stand in for the rest: a long history costs the page only the rows
 * the reader can reach without waiting.
 */
export function MessageRows({ scrollerRef, messages, focusId, renderMessage }: Props) {
  const keys = messages.map((message) => message.id);
  const { range, spacers, containerRef, measureRow } = useRowSpan(scrollerRef, keys, focusId);
  return (
    <div ref={containerRef}>
      {spacers.above > 0 ? <div aria-hidden className={spacerClass} style={{ height: spacers.above }} /> : null}
      {messages.slice(range.start, range.end).map((message) => (
        <div key={message.id} data-row-key={message.id} ref={measureRow}>
          {renderMessage(message)}
        </div>
      ))}
      {spacers.below > 0 ? <div aria-hidden className={spacerClass} style={{ height: spacers.below }} /> : null}
    </div>
  );
}
