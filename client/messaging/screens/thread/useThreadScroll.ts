// The thread's message list in motion: it follows new content while the view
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
  /** The messages the list draws. */
  drawn: readonly Message[];
  /** Lines drawn under the messages, which the list follows too. */
  typingUserIds: readonly string[];
  assistantThinking: boolean;
}

export function useThreadScroll({
  chatId,
  messageCount,
  hasOlder,
  drawn,
  typingUserIds,
  assistantThinking,
}: ThreadScrollInput) {
  const listRef = useRef<HTMLDivElement>(null);
  const nearBottom = useRef(true);
  const prepend = useRef<{ height: number; top: number } | null>(null);
  const { loadingOlder, loadOlder } = useOlderMessages(chatId);

  // The list follows new content when it was within 100 px of the end, and keeps its place over an older page.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    if (prepend.current) {
      // Only the render that brings the older page in moves the view.
      if (list.scrollHeight !== prepend.current.height) {
        list.scrollTop = scrollTopAfterPrepend(prepend.current.height, prepend.current.top, list.scrollHeight);
        prepend.current = null;
      }
      return;
    }
    if (nearBottom.current) list.scrollTop = list.scrollHeight;
  }, [drawn, typingUserIds, assistantThinking]);

  useEffect(() => {
    const list = listRef.current;
    updateChatWindowPerf(PERF_SURFACE, {
      chatId,
      messageCount,
      renderedMessageNodes: drawn.length,
      scrollTop: list?.scrollTop ?? 0,
      scrollHeight: list?.scrollHeight ?? 0,
      clientHeight: list?.clientHeight ?? 0,
      hasOlderMessages: hasOlder,
      loadingOlderMessages: loadingOlder,
      windowCap: WINDOW_CAP,
    });
  }, [chatId, messageCount, drawn.length, hasOlder, loadingOlder]);
  useEffect(() => () => clearChatWindowPerf(PERF_SURFACE), []);
  useEffect(() => {
    // An older page that added nothing leaves no position to keep.
    if (!loadingOlder) prepend.current = null;
  }, [loadingOlder]);

  const onScroll = useCallback(() => {
    const list = listRef.current;
    if (list) nearBottom.current = isNearBottom(list.scrollHeight, list.scrollTop, list.clientHeight);
  }, []);

  const onLoadOlder = useCallback(() => {
    const list = listRef.current;
    if (list) prepend.current = { height: list.scrollHeight, top: list.scrollTop };
    void loadOlder();
  }, [loadOlder]);

  const { highlightId, jumpTo } = useJumpHighlight();

  return { listRef, onScroll, loadingOlder, onLoadOlder, highlightId, jumpTo };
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
