// Read markers to the service. With `chat_ws_batching` on, calls within one
// 300 ms window are coalesced into at most one request per chat; each caller
// gets the completion of its chat's request.
import { isChatFlagEnabled } from '../../foundation/config';
import { apiClient } from '../../foundation/http';

export const READ_MARKER_BATCH_MS = 300;

export interface ReadMarkerBatcherOptions {
  /** Sends one read marker. */
  post(chatId: string): Promise<void>;
  batching(): boolean;
  windowMs?: number;
}

export interface ReadMarkerBatcher {
  markRead(chatId: string): Promise<void>;
  /** Pending chat ids, for diagnostics and tests. */
  pendingChatIds(): string[];
}

interface PendingMarker {
  completion: Promise<void>;
  resolve(): void;
  reject(reason: unknown): void;
}

export function createReadMarkerBatcher(options: ReadMarkerBatcherOptions): ReadMarkerBatcher {
  const windowMs = options.windowMs ?? READ_MARKER_BATCH_MS;
  let pending = new Map<string, PendingMarker>();
  let flushTimer: ReturnType<typeof setTimeout> | null = null;

  function flush(): void {
    const entries = pending;
    pending = new Map();
    flushTimer = null;
    for (const [chatId, entry] of entries) {
      options.post(chatId).then(entry.resolve, entry.reject);
    }
  }

  function markRead(chatId: string): Promise<void> {
    if (!options.batching()) return options.post(chatId);
    const existing = pending.get(chatId);
    if (existing) return existing.completion;
    let resolve!: () => void;
    let reject!: (reason: unknown) => void;
    const completion = new Promise<void>((ok, fail) => {
      resolve = ok;
      reject = fail;
    });
    pending.set(chatId, { completion, resolve, reject });
    if (flushTimer === null) flushTimer = setTimeout(flush, windowMs);
    return completion;
  }

  return { markRead, pendingChatIds: () => [...pending.keys()] };
}

async function postReadMarker(chatId: string): Promise<void> {
  await apiClient.post(`/chats/${encodeURIComponent(chatId)}/read`, {});
}

const batcher = createReadMarkerBatcher({
  post: postReadMarker,
  batching: () => isChatFlagEnabled('chat_ws_batching'),
});

/** Marks the chat read on the service; resolves or rejects with the chat's request. */
export function markChatReadOnService(chatId: string): Promise<void> {
  return batcher.markRead(chatId);
}
