// Counts what the local chat cache did, for the settings diagnostics and for
// `window.__ZELTA_CHAT_CACHE_DEBUG__` in a page's console. Recording never
// throws: it runs on every cache path, failing ones included.
import { detectRuntimeMobileFirst, type RuntimeKind } from '../../foundation/runtime';
import {
  CHAT_CACHE_COUNTERS,
  type ChatCacheCounts,
  type ChatCacheDebugSnapshot,
  type ChatCacheOperation,
} from './cacheTypes';

export interface ChatCacheDiagnostics {
  record(operation: ChatCacheOperation, chatId?: string | null, error?: unknown): void;
  getSnapshot(): ChatCacheDebugSnapshot;
  /** Zeroes the counters and clears the last-operation fields. */
  reset(): void;
}

export interface DiagnosticsProbe {
  runtime(): RuntimeKind;
  indexedDbAvailable(): boolean;
  now(): number;
}

declare global {
  interface Window {
    __ZELTA_CHAT_CACHE_DEBUG__?: Pick<ChatCacheDiagnostics, 'getSnapshot' | 'reset'>;
  }
}

export function hasIndexedDb(): boolean {
  return typeof indexedDB !== 'undefined' && indexedDB !== null;
}

const zeroCounts = (): ChatCacheCounts =>
  Object.fromEntries(Object.values(CHAT_CACHE_COUNTERS).map((counter) => [counter, 0])) as ChatCacheCounts;

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'object' && error !== null && 'message' in error) return String(error.message);
  return String(error);
}

export function createChatCacheDiagnostics(
  probe: DiagnosticsProbe = { runtime: detectRuntimeMobileFirst, indexedDbAvailable: hasIndexedDb, now: Date.now },
): ChatCacheDiagnostics {
  let snapshot: ChatCacheDebugSnapshot = {
    runtime: probe.runtime(),
    indexedDbAvailable: probe.indexedDbAvailable(),
    counts: zeroCounts(),
    lastOperation: null,
    lastChatId: null,
    lastError: null,
    lastUpdatedAt: new Date(probe.now()).toISOString(),
  };

  return {
    record(operation, chatId = null, error) {
      const counter = CHAT_CACHE_COUNTERS[operation];
      snapshot = {
        runtime: probe.runtime(),
        indexedDbAvailable: probe.indexedDbAvailable(),
        counts: { ...snapshot.counts, [counter]: snapshot.counts[counter] + 1 },
        lastOperation: operation,
        lastChatId: chatId,
        lastError: error === undefined ? null : errorText(error),
        lastUpdatedAt: new Date(probe.now()).toISOString(),
      };
    },
    getSnapshot: () => ({ ...snapshot, counts: { ...snapshot.counts } }),
    reset() {
      snapshot = {
        ...snapshot,
        counts: zeroCounts(),
        lastOperation: null,
        lastChatId: null,
        lastError: null,
        lastUpdatedAt: new Date(probe.now()).toISOString(),
      };
    },
  };
}

/** The page's one record of cache activity. */
export const chatCacheDiagnostics = createChatCacheDiagnostics();

/** Publishes the diagnostics on the window and starts them from zero; once at start. */
export function exposeChatCacheDiagnostics(diagnostics: ChatCacheDiagnostics = chatCacheDiagnostics): void {
  diagnostics.reset();
  if (typeof window === 'undefined') return;
  window.__ZELTA_CHAT_CACHE_DEBUG__ = { getSnapshot: diagnostics.getSnapshot, reset: diagnostics.reset };
}
