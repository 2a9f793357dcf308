// The rows of the thread that are drawn: those in and near the view. The
// choice follows scrolling, the list's size and the rows' measured heights.
// It is held by the keys of its first and last row, so that a page of older
// messages coming in above leaves the same rows drawn (the list then keeps
// its place by the height of the spacer above them).
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { FIRST_PAINT_MESSAGES } from '../firstPaint';
import { rowsAround, rowsInView, spacersOf, type RowRange } from './rowSpan';

/** How many of the newest rows are drawn before the view has been measured: those of a chat's first paint. */
export const FIRST_ROWS = FIRST_PAINT_MESSAGES;
/** The height assumed for a row never drawn, until some rows are measured. */
export const ESTIMATED_ROW_PX = 64;
/** Rows this far above and below the view are drawn too, so that scrolling rarely meets a spacer. */
export const VIEW_MARGIN_PX = 600;

export interface Span extends RowRange {
  first: string;
  last: string;
  /** The span reached the last row: rows added at the end join it. */
  toEnd: boolean;
}

const sameSpan = (a: Span | null, b: Span) =>
  a !== null && a.first === b.first && a.last === b.last && a.toEnd === b.toEnd && a.start === b.start;

/**
 * The drawn range of `keys` as they are now, from a span chosen for earlier
 * keys: the same first and last rows wherever they moved. Without a span, or
 * when the list shares neither row with it (a search began), the newest rows.
 */
export function currentRange(keys: readonly string[], span: Span | null): RowRange {
  const count = keys.length;
  const newest = { start: Math.max(0, count - FIRST_ROWS), end: count };
  if (!span) return newest;
  const first = keys.indexOf(span.first);
  const last = span.toEnd ? count - 1 : keys.indexOf(span.last);
  if (first < 0 && last < 0) return newest;
  // A first or last row that is gone leaves its position, which then holds a neighbour.
  const start = first >= 0 ? first : Math.min(span.start, Math.max(0, count - 1));
  const end = last >= 0 ? last + 1 : Math.min(span.end, count);
  return { start, end: Math.max(end, Math.min(start + 1, count)) };
}

/** Heights of `keys`: measured ones, the others at the mean of those measured. */
function heightsOf(keys: readonly string[], measured: ReadonlyMap<string, number>): number[] {
  let total = 0;
  for (const height of measured.values()) total += height;
  const estimate = measured.size > 0 ? total / measured.size : ESTIMATED_ROW_PX;
  return keys.map((key) => measured.get(key) ?? estimate);
}

export interface RowSpan {
  range: RowRange;
  /** Heights of the spacers standing in for the rows above and below the range. */
  spacers: { above: number; below: number };
  /** The element holding the spacers and rows. */
  containerRef: RefObject<HTMLDivElement | null>;
  /** Ref callback of each drawn row, which carries its key in `data-row-key`. */
  measureRow: (row: HTMLElement | null) => (() => void) | undefined;
}

/**
 * Chooses the drawn rows of `keys` inside the scrolling element `scrollerRef`.
 * `focusKey`, when given, is drawn whatever the view, and brought into the
 * middle of it when it was not drawn.
 */
export function useRowSpan(
  scrollerRef: RefObject<HTMLElement | null>,
  keys: readonly string[],
  focusKey: string | null,
): RowSpan {
  const containerRef = useRef<HTMLDivElement | null>(null);
  // Heights are written by the resize observer and read while drawing; a
  // change alone redraws nothing, since drawn rows take their own height.
  const measured = useRef(new Map<string, number>());
  const rows = useRef(new Set<HTMLElement>());
  const observer = useRef<ResizeObserver | null>(null);
  const keysRef = useRef(keys);
  const viewHeight = useRef(0);
  const [span, setSpan] = useState<Span | null>(null);

  // Reads where the view lies over the rows. It runs on scroll events and
  // resize observations, when layout is current, so it forces none.
  const follow = useCallback(() => {
    const scroller = scrollerRef.current;
    const container = containerRef.current;
    const list = keysRef.current;
    if (!scroller || !container || list.length === 0 || scroller.clientHeight <= 0) return;
    viewHeight.current = scroller.clientHeight;
    const viewTop = scroller.getBoundingClientRect().top - container.getBoundingClientRect().top;
    const range = rowsInView(heightsOf(list, measured.current), viewTop, viewTop + viewHeight.current, VIEW_MARGIN_PX);
    const next: Span = {
      ...range,
      first: list[range.start],
      last: list[range.end - 1],
      toEnd: range.end === list.length,
    };
    setSpan((current) => (sameSpan(current, next) ? current : next));
  }, [scrollerRef]);

  const heights = heightsOf(keys, measured.current);
  let range = currentRange(keys, span);
  const focusIndex = focusKey === null ? -1 : keys.indexOf(focusKey);
  const focusHidden = focusIndex >= 0 && (focusIndex < range.start || focusIndex >= range.end);
  if (focusHidden) range = rowsAround(heights, focusIndex, viewHeight.current, VIEW_MARGIN_PX);

  useLayoutEffect(() => {
    keysRef.current = keys;
  }, [keys]);

  // A focused row that lay outside the drawn rows is drawn now: it goes to the middle of the view.
  useLayoutEffect(() => {
    if (!focusHidden) return;
    const row = [...rows.current].find((element) => element.dataset.rowKey === focusKey);
    row?.scrollIntoView({ block: 'center' });
  }, [focusHidden, focusKey]);

  useEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller) return;
    scroller.addEventListener('scroll', follow, { passive: true });
    let frame = 0;
    if (typeof ResizeObserver !== 'undefined') {
      const watcher = new ResizeObserver((entries) => {
        for (const entry of entries) {
          const key = (entry.target as HTMLElement).dataset.rowKey;
          if (key !== undefined) measured.current.set(key, entry.contentRect.height);
        }
        // The list may still move to its end in this frame (useThreadScroll): the
        // drawn rows are chosen for where the view is once it has.
        cancelAnimationFrame(frame);
        frame = requestAnimationFrame(follow);
      });
      watcher.observe(scroller);
      for (const row of rows.current) watcher.observe(row);
      observer.current = watcher;
    }
    return () => {
      cancelAnimationFrame(frame);
      scroller.removeEventListener('scroll', follow);
      observer.current?.disconnect();
      observer.current = null;
    };
  }, [scrollerRef, follow]);

  const measureRow = useCallback((row: HTMLElement | null) => {
    if (!row) return undefined;
    rows.current.add(row);
    observer.current?.observe(row);
    return () => {
      rows.current.delete(row);
      observer.current?.unobserve(row);
    };
  }, []);

  return { range, spacers: spacersOf(heights, range), containerRef, measureRow };
}
