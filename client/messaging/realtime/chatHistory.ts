// Chat-history repair traffic as the provider hands it to the repair runtime:
// received payloads turned into the protocol records of `historyRepair`,
// with the sender kept beside them, and the handlers the runtime registers.
import type {
  HistoryRepairBatch,
  HistoryRepairRange,
  HistoryRepairRequest,
  RepairItem,
} from '../messages/historyRepair';
import type { MessageWire } from '../types';

export interface IncomingHistoryRequest {
  /** As received: the version is checked by the runtime, the batch limit normalised by it. */
  request: HistoryRepairRequest;
  fromUserId: string;
}

export interface IncomingHistoryItem {
  item: RepairItem;
  fromUserId: string;
}

/** What the open chat screen passes to start a repair. */
export interface HistoryRepairStart {
  toUserId: string;
  chatId: string;
  requestId: string;
  ranges?: HistoryRepairRange[];
  batchLimit?: number;
}

/** The three handlers the repair runtime registers with the provider. */
export interface ChatHistoryRuntimeHandlers {
  answerRequest(incoming: IncomingHistoryRequest): void;
  receiveItem(incoming: IncomingHistoryItem): void;
  /** Throws when the socket is not connected. */
  startRequest(start: HistoryRepairStart): void;
}

type Payload = Record<string, unknown> | null | undefined;

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

/** A received request, or null when it names no chat or request. A missing `ranges` becomes empty. */
export function toHistoryRequest(payload: Payload): IncomingHistoryRequest | null {
  const chatId = text(payload?.chatId);
  const requestId = text(payload?.requestId);
  if (!payload || !chatId || !requestId) return null;
  return {
    request: {
      protocolVersion: payload.protocolVersion as number,
      chatId,
      requestId,
      ranges: Array.isArray(payload.ranges) ? (payload.ranges as HistoryRepairRange[]) : [],
      batchLimit: payload.batchLimit as number,
    },
    fromUserId: text(payload.fromUserId) ?? '',
  };
}

/** A received batch, complete or cancel, or null when it lacks what it is keyed on (a batch its `batchId`). */
export function toHistoryItem(kind: RepairItem['kind'], payload: Payload): IncomingHistoryItem | null {
  const chatId = text(payload?.chatId);
  const requestId = text(payload?.requestId);
  if (!payload || !chatId || !requestId) return null;
  const fromUserId = text(payload.fromUserId) ?? '';
  switch (kind) {
    case 'batch': {
      const batchId = text(payload.batchId);
      if (!batchId) return null;
      const batch: HistoryRepairBatch = {
        protocolVersion: payload.protocolVersion as number,
        chatId,
        requestId,
        batchId,
        messages: Array.isArray(payload.messages) ? (payload.messages as MessageWire[]) : [],
        hasMore: payload.hasMore === true,
        batchHash: typeof payload.batchHash === 'string' ? payload.batchHash : '',
      };
      return { item: { kind, batch }, fromUserId };
    }
    case 'complete':
      return { item: { kind, chatId, requestId }, fromUserId };
    case 'cancel':
      return {
        item: { kind, chatId, requestId, reason: typeof payload.reason === 'string' ? payload.reason : undefined },
        fromUserId,
      };
  }
}
