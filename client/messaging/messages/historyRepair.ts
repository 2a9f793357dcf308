// Chat-history repair, protocol version 1: pure functions for both sides. The
// requester asks a peer for its copy of a chat's history; the responder cuts
// its window into digested batches; the requester checks each batch and hands
// its messages to `applyRepairedMessages`. Emitting and receiving the events
// is the realtime runtime's part.
import type { Chat, ChatMember, Message, MessageWire } from '../types';
import type { ChatHistorySyncState } from './messageStore';
import { sortMessages, toMessage } from './windowMerge';

export const HISTORY_REPAIR_PROTOCOL_VERSION = 1;
export const DEFAULT_REPAIR_BATCH_LIMIT = 50;

export const REPAIR_EVENTS = {
  request: 'chat-history:request',
  batch: 'chat-history:batch',
  complete: 'chat-history:complete',
  cancel: 'chat-history:cancel',
} as const;

export const REPAIR_ERRORS = {
  unsupportedVersion: 'Unsupported chat history repair protocol version',
  foreignBatch: 'Repair batch does not belong to the active session',
  integrity: 'Repair batch integrity check failed',
  socketUnavailable: 'Chat history runtime socket is unavailable',
  startFailed: 'Failed to start chat history repair',
} as const;

export const NO_LOCAL_MESSAGES = 'no_local_messages';

export interface HistoryRepairRange {
  startMessageId?: string | null;
  endMessageId?: string | null;
}

export interface HistoryRepairRequest {
  protocolVersion: number;
  chatId: string;
  requestId: string;
  ranges: HistoryRepairRange[];
  batchLimit: number;
}

/** A message as it travels in a batch: times as ISO texts. */
export type RepairWireMessage = MessageWire;

export interface HistoryRepairBatch {
  protocolVersion: number;
  chatId: string;
  requestId: string;
  batchId: string;
  messages: RepairWireMessage[];
  hasMore: boolean;
  batchHash: string;
}

export interface HistoryRepairComplete {
  chatId: string;
  requestId: string;
}

export interface HistoryRepairCancel {
  chatId: string;
  requestId: string;
  reason: string;
}

/** What the responder emits, in order; the runtime adds `toUserId`. */
export type RepairAnswerEvent =
  | { event: typeof REPAIR_EVENTS.batch; payload: HistoryRepairBatch }
  | { event: typeof REPAIR_EVENTS.complete; payload: HistoryRepairComplete }
  | { event: typeof REPAIR_EVENTS.cancel; payload: HistoryRepairCancel };

/** What the requester receives. */
export type RepairItem =
  | { kind: 'batch'; batch: HistoryRepairBatch }
  | { kind: 'complete'; chatId: string; requestId: string }
  | { kind: 'cancel'; chatId: string; requestId: string; reason?: string };

export type HistoryRepairSessionStatus = 'requested' | 'receiving' | 'completed';

export interface HistoryRepairSession {
  protocolVersion: number;
  chatId: string;
  requestId: string;
  sentRanges: HistoryRepairRange[];
  receivedBatchIds: string[];
  receivedMessageCount: number;
  status: HistoryRepairSessionStatus;
}

export type RepairSessions = Map<string, HistoryRepairSession>;

/** The given limit floored; 50 when missing, not finite or below 1. */
export function normalizeBatchLimit(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return DEFAULT_REPAIR_BATCH_LIMIT;
  const limit = Math.floor(value);
  return limit >= 1 ? limit : DEFAULT_REPAIR_BATCH_LIMIT;
}

export function assertProtocolVersion(item: { protocolVersion?: unknown } | null | undefined): void {
  if (item?.protocolVersion !== HISTORY_REPAIR_PROTOCOL_VERSION) throw new Error(REPAIR_ERRORS.unsupportedVersion);
}

export function buildRepairRequest(input: {
  chatId: string;
  requestId: string;
  ranges?: HistoryRepairRange[];
  batchLimit?: number;
}): HistoryRepairRequest {
  return {
    protocolVersion: HISTORY_REPAIR_PROTOCOL_VERSION,
    chatId: input.chatId,
    requestId: input.requestId,
    ranges: input.ranges ?? [],
    batchLimit: normalizeBatchLimit(input.batchLimit),
  };
}

/** Records the requester's session for a request it is about to emit. */
export function openRepairSession(sessions: RepairSessions, request: HistoryRepairRequest): HistoryRepairSession {
  const session: HistoryRepairSession = {
    protocolVersion: request.protocolVersion,
    chatId: request.chatId,
    requestId: request.requestId,
    sentRanges: request.ranges,
    receivedBatchIds: [],
    receivedMessageCount: 0,
    status: 'requested',
  };
  sessions.set(request.requestId, session);
  return session;
}

// Batch digest.

function isoOrEmpty(value: string | Date | null | undefined): string {
  if (value === null || value === undefined || value === '') return '';
  const date = value instanceof Date ? value : new Date(value);
  return Number.isFinite(date.getTime()) ? date.toISOString() : '';
}

type DigestFields = Pick<MessageWire, 'id' | 'createdAt' | 'updatedAt' | 'editedAt' | 'deletedAt'>;

/** The text the digest is taken over: one line per message, fields joined by "|". */
export function batchDigestText(messages: readonly DigestFields[]): string {
  return messages
    .map((message) =>
      [
        message.id,
        isoOrEmpty(message.createdAt),
        isoOrEmpty(message.updatedAt),
        isoOrEmpty(message.editedAt),
        isoOrEmpty(message.deletedAt),
      ].join('|'),
    )
    .join('\n');
}

/** 32-bit FNV-1a over UTF-16 code units, as 8 lower-case hex digits. */
export function fnv1a32(text: string): string {
  let hash = 2166136261;
  for (let index = 0; index < text.length; index += 1) {
    hash ^= text.charCodeAt(index);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash.toString(16).padStart(8, '0');
}

export function batchDigest(messages: readonly DigestFields[]): string {
  return fnv1a32(batchDigestText(messages));
}

// Responder.

/** The responder's offer: the union of the ranges over its sorted window (all of it without ranges). */
export function selectRepairOffer(window: readonly Message[], ranges: readonly HistoryRepairRange[]): Message[] {
  const sorted = sortMessages(window);
  if (ranges.length === 0 || sorted.length === 0) return sorted;
  const offered = new Set<number>();
  for (const range of ranges) {
    const start = range.startMessageId ? sorted.findIndex((message) => message.id === range.startMessageId) : -1;
    const end = range.endMessageId ? sorted.findIndex((message) => message.id === range.endMessageId) : -1;
    const from = start >= 0 ? start : 0;
    const to = end >= 0 ? end : sorted.length - 1;
    for (let index = from; index <= to; index += 1) offered.add(index);
  }
  return [...offered].sort((a, b) => a - b).map((index) => sorted[index]);
}

function toWire(message: Message): RepairWireMessage {
  return JSON.parse(JSON.stringify(message)) as RepairWireMessage;
}

/**
 * The events answering a request, given the responder's window of that chat.
 * Throws the unsupported-version error for a request of another protocol.
 */
export function answerRepairRequest(request: HistoryRepairRequest, window: readonly Message[]): RepairAnswerEvent[] {
  assertProtocolVersion(request);
  const ranges = Array.isArray(request.ranges) ? request.ranges : [];
  const offer = selectRepairOffer(window, ranges).map(toWire);
  const { chatId, requestId } = request;
  if (offer.length === 0) {
    return [{ event: REPAIR_EVENTS.cancel, payload: { chatId, requestId, reason: NO_LOCAL_MESSAGES } }];
  }
  const limit = normalizeBatchLimit(request.batchLimit);
  const events: RepairAnswerEvent[] = [];
  for (let start = 0, number = 1; start < offer.length; start += limit, number += 1) {
    const messages = offer.slice(start, start + limit);
    events.push({
      event: REPAIR_EVENTS.batch,
      payload: {
        protocolVersion: HISTORY_REPAIR_PROTOCOL_VERSION,
        chatId,
        requestId,
        batchId: `${requestId}:batch:${number}`,
        messages,
        hasMore: start + limit < offer.length,
        batchHash: batchDigest(messages),
      },
    });
  }
  events.push({ event: REPAIR_EVENTS.complete, payload: { chatId, requestId } });
  return events;
}

// Requester.

export interface RepairItemOutcome {
  /** Messages to merge through `applyRepairedMessages`, or null. */
  apply: { chatId: string; messages: Message[] } | null;
  /** Why a batch was dropped, or null. */
  error: string | null;
}

const nothing: RepairItemOutcome = { apply: null, error: null };

/** Updates the sessions for one received item and says what to apply. Never throws. */
export function receiveRepairItem(sessions: RepairSessions, item: RepairItem): RepairItemOutcome {
  if (item.kind === 'complete') {
    const session = sessions.get(item.requestId);
    if (session) sessions.set(item.requestId, { ...session, status: 'completed' });
    return nothing;
  }
  if (item.kind === 'cancel') {
    sessions.delete(item.requestId);
    return nothing;
  }
  const batch = item.batch;
  if (batch?.protocolVersion !== HISTORY_REPAIR_PROTOCOL_VERSION)
    return { apply: null, error: REPAIR_ERRORS.unsupportedVersion };
  const session: HistoryRepairSession = sessions.get(batch.requestId) ?? {
    protocolVersion: HISTORY_REPAIR_PROTOCOL_VERSION,
    chatId: batch.chatId,
    requestId: batch.requestId,
    sentRanges: [],
    receivedBatchIds: [],
    receivedMessageCount: 0,
    status: 'requested',
  };
  if (session.chatId !== batch.chatId || session.requestId !== batch.requestId) {
    return { apply: null, error: REPAIR_ERRORS.foreignBatch };
  }
  const messages = Array.isArray(batch.messages) ? batch.messages : [];
  // A peer may only repair the chat it was asked about; a message naming another chat spoils the batch.
  if (messages.some((message) => message?.chatId !== batch.chatId))
    return { apply: null, error: REPAIR_ERRORS.foreignBatch };
  if (batchDigest(messages) !== batch.batchHash) return { apply: null, error: REPAIR_ERRORS.integrity };
  if (session.receivedBatchIds.includes(batch.batchId)) return nothing;
  sessions.set(batch.requestId, {
    ...session,
    receivedBatchIds: [...session.receivedBatchIds, batch.batchId],
    receivedMessageCount: session.receivedMessageCount + messages.length,
    status: batch.hasMore ? 'receiving' : 'completed',
  });
  return { apply: { chatId: batch.chatId, messages: messages.map((message) => toMessage(message)) }, error: null };
}

// Starting a repair from the open chat screen.

/** The first other member who is online, else the first other member; none for encrypted chats. */
export function repairPeerFor(
  chat: Pick<Chat, 'members' | 'e2eeEnabled'>,
  currentUserId: string | null,
): ChatMember | null {
  if (chat.e2eeEnabled) return null;
  const others = chat.members.filter((member) => member.userId !== currentUserId);
  return others.find((member) => member.user?.status === 'online') ?? others[0] ?? null;
}

/** The request id of a start: the schedule's time, or now when it has none (0 included). */
export function repairRequestId(
  chatId: string,
  scheduledAt: number | null | undefined,
  now: number = Date.now(),
): string {
  return `repair:${chatId}:${scheduledAt || now}`;
}

/** Identifies one start, so a chat's attempt goes to a peer at most once. */
export function repairStartKey(chatId: string, attemptCount: number, peerUserId: string): string {
  return `${chatId}|${attemptCount}|${peerUserId}`;
}

export interface RepairStartConditions {
  syncState: ChatHistorySyncState | undefined;
  connected: boolean;
  e2eeEnabled: boolean;
  hasPeer: boolean;
  windowSize: number;
}

export function shouldStartRepair(conditions: RepairStartConditions): boolean {
  const { syncState } = conditions;
  if (!syncState || syncState.status !== 'scheduled') return false;
  if (!conditions.connected || conditions.e2eeEnabled || !conditions.hasPeer) return false;
  if (syncState.trigger === 'empty-server-response') return conditions.windowSize === 0;
  if (syncState.trigger === 'server-history-regression') return conditions.windowSize > 0;
  return false;
}

export interface RepairStart {
  toUserId: string;
  requestId: string;
  /** The `repairStartKey` of this start. */
  key: string;
}

export interface OpenChatRepairState {
  chat: Pick<Chat, 'id' | 'members' | 'e2eeEnabled'>;
  currentUserId: string | null;
  syncState: ChatHistorySyncState | undefined;
  connected: boolean;
  windowSize: number;
}

/** The repair an open, loaded chat should start now (peer, request id and start key), or null. */
export function repairStartFor(state: OpenChatRepairState, now: number = Date.now()): RepairStart | null {
  const { chat, syncState } = state;
  const peer = repairPeerFor(chat, state.currentUserId);
  const due = shouldStartRepair({
    syncState,
    connected: state.connected,
    e2eeEnabled: chat.e2eeEnabled === true,
    hasPeer: peer !== null,
    windowSize: state.windowSize,
  });
  if (!due || !peer || !syncState) return null;
  return {
    toUserId: peer.userId,
    requestId: repairRequestId(chat.id, syncState.scheduledAt, now),
    key: repairStartKey(chat.id, syncState.attemptCount, peer.userId),
  };
}
