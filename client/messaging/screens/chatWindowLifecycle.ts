// The open chat screen keeps its chat's message window current: first paint
// from the cache, first page when there is none, room join, reconciles on
// open, on reconnect and every 5 s, repair scheduling, and leaving the room.
import { useCallback, useEffect, useRef, useState } from 'react';
import { logToHost } from '../../foundation/host';
import { requestFirstPageAhead } from '../messages/firstPageAhead';
import { useMessageStore } from '../messages/messageStore';
import { useSocketContext } from '../realtime/SocketProvider';

export const RECONCILE_INTERVAL_MS = 5000;
export const RECONCILE_MIN_GAP_MS = 5000;
export const FIRST_PAGE_LIMIT = 50;

// Last reconcile per chat, shared by every screen of the page so two panes
// of one chat do not double the requests.
const lastReconcileAt = new Map<string, number>();

/** Starts a reconcile of the newest page unless the chat had one less than 5 s ago. */
export function reconcileRecent(chatId: string, reason: string, now: number = Date.now()): Promise<void> | null {
  const last = lastReconcileAt.get(chatId);
  if (last !== undefined && now - last < RECONCILE_MIN_GAP_MS) {
    void logToHost(`chat_window_recent_reconcile:skip:chat=${chatId}:reason=${reason}`, 'DEBUG');
    return null;
  }
  lastReconcileAt.set(chatId, now);
  void logToHost(`chat_window_recent_reconcile:load:chat=${chatId}:reason=${reason}`, 'DEBUG');
  return useMessageStore.getState().loadMessages(chatId, { limit: FIRST_PAGE_LIMIT, offset: 0, reconcileRecent: true });
}

// First loads started ahead of the screen (when the user picked the chat in
// the list), kept until the screen takes them over. One the screen never
// takes is forgotten after a while, so that a later opening loads afresh.
const startedFirstLoads = new Map<string, { load: Promise<boolean>; startedAt: number }>();
const FIRST_LOAD_CLAIM_MS = 10_000;

function firstLoad(chatId: string): Promise<boolean> {
  const empty = useMessageStore.getState().getWindowForChat(chatId).messages.length === 0;
  // The page leaves now, while the cache is read; the load below takes its answer.
  if (empty) requestFirstPageAhead(chatId, FIRST_PAGE_LIMIT);
  return (async () => {
    if (empty) await useMessageStore.getState().hydrateMessagesFromCache(chatId);
    if (useMessageStore.getState().getWindowForChat(chatId).messages.length > 0) return true;
    await useMessageStore.getState().loadMessages(chatId, { limit: FIRST_PAGE_LIMIT, offset: 0 });
    return false;
  })();
}

/**
 * Starts filling an empty window of `chatId` before its screen is drawn: from
 * the cache, else with the first page. The screen takes this load over
 * instead of starting its own; a second start while one waits joins it.
 */
export function startFirstLoad(chatId: string, now: number = Date.now()): Promise<boolean> {
  const started = startedFirstLoads.get(chatId);
  if (started && now - started.startedAt < FIRST_LOAD_CLAIM_MS) return started.load;
  const load = firstLoad(chatId);
  startedFirstLoads.set(chatId, { load, startedAt: now });
  return load;
}

/**
 * The screen's first load: the one started ahead for it, else its own.
 * Answers whether the window already had messages (in memory or cached), in
 * which case the screen reconciles it once joined.
 */
export function takeFirstLoad(chatId: string, now: number = Date.now()): Promise<boolean> {
  const started = startedFirstLoads.get(chatId);
  startedFirstLoads.delete(chatId);
  return started && now - started.startedAt < FIRST_LOAD_CLAIM_MS ? started.load : firstLoad(chatId);
}

/** Forgets reconcile times (tests). */
export function resetReconcileTimes(): void {
  lastReconcileAt.clear();
}

/**
 * Runs the window lifecycle of `chatId` while the screen shows it; answers
 * whether the first load finished.
 */
export function useChatWindowLifecycle(chatId: string): boolean {
  const { isConnected, joinChat, leaveChat } = useSocketContext();
  const [loaded, setLoaded] = useState(false);
  const openedFromCache = useRef(false);
  const wasConnected = useRef<boolean | null>(null);
  const joinRef = useRef(joinChat);
  const leaveRef = useRef(leaveChat);
  useEffect(() => {
    joinRef.current = joinChat;
    leaveRef.current = leaveChat;
  }, [joinChat, leaveChat]);

  // First load: the cached window, else the first page.
  useEffect(() => {
    let cancelled = false;
    setLoaded(false);
    openedFromCache.current = false;
    wasConnected.current = null;
    void takeFirstLoad(chatId).then((fromMemory) => {
      if (cancelled) return;
      openedFromCache.current = fromMemory;
      setLoaded(true);
    });
    return () => {
      cancelled = true;
      leaveRef.current(chatId);
    };
  }, [chatId]);

  // Joining the room, on open and whenever the connection comes back.
  useEffect(() => {
    if (!loaded) return;
    const previous = wasConnected.current;
    wasConnected.current = isConnected;
    if (!isConnected) return;
    if (previous === null) {
      // The first connected moment after the load: the opening.
      const frame = requestAnimationFrame(() => {
        joinRef.current(chatId);
        if (openedFromCache.current) {
          void reconcileRecent(chatId, 'chat-open');
          useMessageStore.getState().scheduleChatHistorySync(chatId, 'chat-open');
        }
      });
      return () => cancelAnimationFrame(frame);
    }
    if (previous === false) {
      joinRef.current(chatId);
      if (useMessageStore.getState().getWindowForChat(chatId).messages.length > 0) {
        void reconcileRecent(chatId, 'socket-reconnect');
        useMessageStore.getState().scheduleChatHistorySync(chatId, 'socket-reconnect');
      }
    }
    return undefined;
  }, [chatId, loaded, isConnected]);

  // Steady reconcile while connected, unless the page is hidden.
  useEffect(() => {
    if (!loaded || !isConnected) return;
    const timer = setInterval(() => {
      if (typeof document !== 'undefined' && document.visibilityState === 'hidden') return;
      void reconcileRecent(chatId, 'steady-reconcile');
    }, RECONCILE_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [chatId, loaded, isConnected]);

  return loaded;
}

/** Keeps the list's scroll position across a prepended older page. */
export function scrollTopAfterPrepend(oldScrollHeight: number, oldScrollTop: number, newScrollHeight: number): number {
  return Math.max(0, newScrollHeight - oldScrollHeight + oldScrollTop);
}

export const FOLLOW_THRESHOLD_PX = 100;

/** Whether a list scrolled to `scrollTop` is within 100 px of its end. */
export function isNearBottom(scrollHeight: number, scrollTop: number, clientHeight: number): boolean {
  return scrollHeight - scrollTop - clientHeight <= FOLLOW_THRESHOLD_PX;
}

/** Loads the next older page with the window's limit and offset; answers a stable loader and its busy flag. */
export function useOlderMessages(chatId: string) {
  const [loadingOlder, setLoadingOlder] = useState(false);
  const busy = useRef(false);
  useEffect(() => {
    setLoadingOlder(false);
    busy.current = false;
  }, [chatId]);
  const loadOlder = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    setLoadingOlder(true);
    try {
      const window = useMessageStore.getState().getWindowForChat(chatId);
      await useMessageStore
        .getState()
        .loadMessages(chatId, { limit: window.pagination.limit || FIRST_PAGE_LIMIT, offset: window.pagination.offset });
    } finally {
      busy.current = false;
      setLoadingOlder(false);
    }
  }, [chatId]);
  return { loadingOlder, loadOlder };
}
