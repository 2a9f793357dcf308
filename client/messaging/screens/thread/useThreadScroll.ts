// The thread's message list in motion: it follows its content while the view
// is near its end, keeps its place when an older page comes in above, jumps
// to a message and highlights it, and reports its figures to the window
// performance probe.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { clearChatWindowPerf, updateChatWindowPerf } from '../../messages/historyPerf';
import type { Message } from '../../types';
import { isNearBottom, scrollTopAfterPrepend, useOlderMessages } from '../chatWindowLifecycle';

export const WINDOW_CAP = 200;
export const HIGHLIGHT_MS = 1500;
const PERF_SURFACE = 'main';

export interface ThreadScrollInput {
  chatId: string;
  messageCount: number;
  hasOlder: boolean;
  /** The messages the list holds (MessageRows draws those near the view). */
  drawn: readonly Message[];
}

export function useThreadScroll({ chatId, messageCount, hasOlder, drawn }: ThreadScrollInput) {
  const listRef = useRef<HTMLDivElement>(null);
  /** Everything inside the list: its size changes with every message, line or image drawn. */
  const contentRef = useRef<HTMLDivElement>(null);
  /** Within 100 px of the end: new messages are followed. */
  const nearBottom = useRef(true);
  /** At the very end: the list stays there whatever grows (an image loading, a typing line). */
  const atEnd = useRef(true);
  /** A render brought messages in while the view was near the end; they are followed once laid out. */
  const followNext = useRef(false);
  const prepend = useRef<{ height: number; top: number } | null>(null);
  const { loadingOlder, loadOlder } = useOlderMessages(chatId);

  // The list keeps its place over an older page: only the render that brings the page in moves the view.
  useLayoutEffect(() => {
    followNext.current = nearBottom.current;
    const list = listRef.current;
    if (!list || !prepend.current) return;
    if (list.scrollHeight !== prepend.current.height) {
      list.scrollTop = scrollTopAfterPrepend(prepend.current.height, prepend.current.top, list.scrollHeight);
      prepend.current = null;
    }
  }, [drawn]);

  // Following happens where sizes are observed, after layout and before paint:
  // it needs no layout of its own and the list is never shown anywhere but at
  // its end. Rows drawn in place of a spacer above the view change the size
  // too; they move a view near the end only when it was at the very end.
  useEffect(() => {
    const list = listRef.current;
    const content = contentRef.current;
    if (!list || !content || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (prepend.current) return;
      if (followNext.current || atEnd.current) list.scrollTop = list.scrollHeight;
      followNext.current = false;
    });
    observer.observe(content);
    observer.observe(list);
    return () => observer.disconnect();
  }, []);

  // The probe reads the list's geometry in the next frame, where it is laid out
  // anyway, instead of laying it out early for a diagnostic.
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      const list = listRef.current;
      updateChatWindowPerf(PERF_SURFACE, {
        chatId,
        messageCount,
        // Only the rows in and near the view are drawn (MessageRows).
        renderedMessageNodes: list ? list.querySelectorAll('[data-row-key]').length : drawn.length,
        scrollTop: list?.scrollTop ?? 0,
        scrollHeight: list?.scrollHeight ?? 0,
        clientHeight: list?.clientHeight ?? 0,
        hasOlderMessages: hasOlder,
        loadingOlderMessages: loadingOlder,
        windowCap: WINDOW_CAP,
      });
    });
    return () => cancelAnimationFrame(frame);
  }, [chatId, messageCount, drawn.length, hasOlder, loadingOlder]);
  useEffect(() => () => clearChatWindowPerf(PERF_SURFACE), []);
  useEffect(() => {
    // An older page that added nothing leaves no position to keep.
    if (!loadingOlder) prepend.current = null;
  }, [loadingOlder]);

  const onScroll = useCallback(() => {
    const list = listRef.current;
    if (!list) return;
    nearBottom.current = isNearBottom(list.scrollHeight, list.scrollTop, list.clientHeight);
    atEnd.current = list.scrollHeight - list.scrollTop - list.clientHeight <= 1;
    followNext.current = false;
  }, []);

  const onLoadOlder = useCallback(() => {
    const list = listRef.current;
    if (list) prepend.current = { height: list.scrollHeight, top: list.scrollTop };
    void loadOlder();
  }, [loadOlder]);

  const { highlightId, jumpTo } = useJumpHighlight();

  return { listRef, contentRef, onScroll, loadingOlder, onLoadOlder, highlightId, jumpTo };
}

/** Scrolls a message into the middle of the view and highlights it for 1.5 s. */
function useJumpHighlight() {
  const [highlightId, setHighlightId] = useState<string | null>(null);
  const jumpTo = useCallback((messageId: string) => {
    document.getElementById(`message-${messageId}`)?.scrollIntoView({ block: 'center', behavior: 'smooth' });
    setHighlightId(messageId);
  }, []);
  useEffect(() => {
    if (!highlightId) return;
    const timer = setTimeout(() => setHighlightId(null), HIGHLIGHT_MS);
    return () => clearTimeout(timer);
  }, [highlightId]);
  return { highlightId, jumpTo };
}
