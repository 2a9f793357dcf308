// The first page of a chat whose window is empty, asked for the moment the
// user picks the chat: the request leaves before the cache is read and before
// anything is drawn, and the first load of that window takes its answer
// instead of asking again. Reconciles never take it, since an answer from
// before the room was joined must not replace newer messages.
import { fetchHistoryPage, type HistoryPageAnswer } from './messageApi';

/** How long an unclaimed answer may still serve a first load. */
export const FIRST_PAGE_AHEAD_MS = 2000;

interface PageAhead {
  limit: number;
  answer: Promise<HistoryPageAnswer>;
  startedAt: number;
}

const pagesAhead = new Map<string, PageAhead>();

/** Starts the request of the chat's newest `limit` messages, unless one is already under way. */
export function requestFirstPageAhead(chatId: string, limit: number, now: number = Date.now()): void {
  const started = pagesAhead.get(chatId);
  if (started && started.limit === limit && now - started.startedAt < FIRST_PAGE_AHEAD_MS) return;
  const answer = fetchHistoryPage(chatId, { limit, offset: 0 });
  // Unclaimed, a failure is nobody's to report; a claimed one reaches its load.
  answer.catch(() => undefined);
  pagesAhead.set(chatId, { limit, answer, startedAt: now });
}

/** The answer asked for ahead for this first page, once; null when there is none (or it is too old). */
export function takeFirstPageAhead(
  chatId: string,
  limit: number,
  now: number = Date.now(),
): Promise<HistoryPageAnswer> | null {
  const started = pagesAhead.get(chatId);
  if (!started) return null;
  pagesAhead.delete(chatId);
  return started.limit === limit && now - started.startedAt < FIRST_PAGE_AHEAD_MS ? started.answer : null;
}

/** Forgets every page asked for ahead (sign-out, tests). */
export function forgetPagesAhead(): void {
  pagesAhead.clear();
}
