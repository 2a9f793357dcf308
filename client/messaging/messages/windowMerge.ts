// Pure rules of the per-chat history window: order, merge cases, the cap and
// the pagination that follows a page load.
import type { Message, MessageType, MessageWindow, MessageWire, PaginationMode, WindowPagination } from '../types';

export const PAGE_SIZE = 50;
export const WINDOW_CAP = 200;

export const DEFAULT_PAGINATION: WindowPagination = {
  limit: PAGE_SIZE,
  offset: 0,
  afterMessageId: null,
  mode: 'offset',
};

/** The window of a chat that has none yet. */
export function emptyWindow(): MessageWindow {
  return { messages: [], loading: false, error: null, hasMore: true, pagination: { ...DEFAULT_PAGINATION } };
}

function dateOrEpoch(value: string | Date | null | undefined): Date {
  if (value instanceof Date) return value;
  if (typeof value === 'string' && value !== '') {
    const date = new Date(value);
    if (Number.isFinite(date.getTime())) return date;
  }
  return new Date(0);
}

function optionalDate(value: string | Date | null | undefined): Date | null | undefined {
  if (value === undefined) return undefined;
  if (value === null || value === '') return null;
  const date = value instanceof Date ? value : new Date(value);
  return Number.isFinite(date.getTime()) ? date : null;
}

/** A message with its times as `Date`; `updatedAt` falls back to `createdAt`. */
export function toMessage(wire: Message | MessageWire, content: string = wire.content): Message {
  const { editedAt: wireEditedAt, deletedAt: wireDeletedAt, ...rest } = wire;
  const createdAt = dateOrEpoch(wire.createdAt);
  const message: Message = {
    ...rest,
    content,
    createdAt,
    updatedAt: wire.updatedAt ? dateOrEpoch(wire.updatedAt) : createdAt,
  };
  const editedAt = optionalDate(wireEditedAt);
  const deletedAt = optionalDate(wireDeletedAt);
  if (editedAt !== undefined) message.editedAt = editedAt;
  if (deletedAt !== undefined) message.deletedAt = deletedAt;
  return message;
}

/** By `createdAt`, then by `id` as text. */
export function compareMessages(a: Pick<Message, 'createdAt' | 'id'>, b: Pick<Message, 'createdAt' | 'id'>): number {
  const byTime = a.createdAt.getTime() - b.createdAt.getTime();
  if (byTime !== 0) return byTime;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

export function sortMessages(messages: readonly Message[]): Message[] {
  return [...messages].sort(compareMessages);
}

/** W's messages by id, then F's (F wins), sorted. */
export function mergeById(current: readonly Message[], fetched: readonly Message[]): Message[] {
  const byId = new Map<string, Message>();
  for (const message of current) byId.set(message.id, message);
  for (const message of fetched) byId.set(message.id, message);
  return sortMessages([...byId.values()]);
}

/** The newest `cap` messages by position; no cap when windowing is off. */
export function capWindow(messages: Message[], windowed: boolean, cap: number = WINDOW_CAP): Message[] {
  return windowed && messages.length > cap ? messages.slice(messages.length - cap) : messages;
}

export interface PageRequest {
  limit: number;
  offset: number;
  afterMessageId: string | null;
  reconcile: boolean;
}

/** The merge of a fetched page F into the window's messages W. */
export function mergePage(current: readonly Message[], fetched: readonly Message[], request: PageRequest): Message[] {
  if (request.reconcile) {
    if (fetched.length === 0) return [];
    if (current.length === 0) return [...fetched];
    const first = fetched[0];
    // Older local history stays; everything from the page's start on is the service's word.
    return [...current.filter((message) => compareMessages(message, first) < 0), ...fetched];
  }
  if (request.afterMessageId) return fetched.length === 0 ? [...current] : mergeById(current, fetched);
  if (request.offset > 0) return mergeById(current, fetched);
  return current.length === 0 ? [...fetched] : mergeById(current, fetched);
}

export interface PageAnswerPagination {
  afterMessageId?: string | null;
  mode?: PaginationMode | null;
}

/**
 * The window's pagination after a page load. A reconcile that kept older
 * local messages (`keptOlder`) leaves the offset where earlier "older" pages
 * took it, so the next older page continues from there instead of fetching
 * pages the window already holds.
 */
export function nextPagination(
  previous: WindowPagination,
  request: Pick<PageRequest, 'limit' | 'offset' | 'afterMessageId'>,
  answer: PageAnswerPagination | null | undefined,
  keptOlder = false,
): WindowPagination {
  const after = request.afterMessageId;
  const pageEnd = request.offset + request.limit;
  return {
    limit: request.limit,
    offset: after ? previous.offset : keptOlder ? Math.max(previous.offset, pageEnd) : pageEnd,
    afterMessageId: answer?.afterMessageId ?? after ?? null,
    mode: answer?.mode ?? (after ? 'delta' : 'offset'),
  };
}

/** Which repair, if any, a finished page load calls for. */
export function repairTriggerAfterLoad(
  request: PageRequest,
  fetchedCount: number,
  previousCount: number,
): 'empty-server-response' | 'server-history-regression' | null {
  if (request.afterMessageId || request.offset !== 0) return null;
  if (fetchedCount === 0) return 'empty-server-response';
  if (!request.reconcile && fetchedCount < previousCount) return 'server-history-regression';
  return null;
}

/** The latest of `updatedAt`, `editedAt`, `deletedAt` in milliseconds (absent or invalid count as 0). */
export function changeTime(message: Pick<Message, 'updatedAt' | 'editedAt' | 'deletedAt'>): number {
  const times = [message.updatedAt, message.editedAt, message.deletedAt].map((value) => {
    const time = value instanceof Date ? value.getTime() : Number.NaN;
    return Number.isFinite(time) ? time : 0;
  });
  return Math.max(...times);
}

/** Which copy of one message to keep when a peer's repair offers another: a deleted copy wins, then the later change; ties keep ours. */
export function pickRepairedCopy(local: Message, repaired: Message): Message {
  const localDeleted = Boolean(local.deletedAt);
  const repairedDeleted = Boolean(repaired.deletedAt);
  if (localDeleted !== repairedDeleted) return repairedDeleted ? repaired : local;
  return changeTime(repaired) > changeTime(local) ? repaired : local;
}

/** The window after merging repaired messages (uncapped). */
export function mergeRepaired(current: readonly Message[], repaired: readonly Message[]): Message[] {
  const byId = new Map<string, Message>();
  for (const message of current) byId.set(message.id, message);
  for (const message of repaired) {
    const local = byId.get(message.id);
    byId.set(message.id, local ? pickRepairedCopy(local, message) : message);
  }
  return sortMessages([...byId.values()]);
}

export function messageTypeOf(message: Pick<Message, 'type'>): MessageType {
  return message.type ?? 'text';
}
