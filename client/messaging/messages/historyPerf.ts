// Timing diagnostics of history requests and the open chat windows, exposed
// on two window properties for inspection from the developer tools.
import type { PaginationMode } from '../types';

export const HISTORY_PERF_SAMPLE_LIMIT = 200;

export interface HistoryRequestSample {
  durationMs: number;
  bytes: number;
  messageCount: number;
  mode: PaginationMode;
}

interface ModeTotals {
  count: number;
  totalDurationMs: number;
  totalBytes: number;
  totalMessages: number;
  last: HistoryRequestSample | null;
  durations: number[];
}

export interface HistoryModeSnapshot {
  count: number;
  avgDurationMs: number;
  avgBytes: number;
  avgMessages: number;
  p50DurationMs: number;
  p95DurationMs: number;
  lastDurationMs: number | null;
  lastBytes: number | null;
  lastMessageCount: number | null;
  sampleCount: number;
}

export type HistoryPerfSnapshot = Record<PaginationMode, HistoryModeSnapshot>;

export interface HistoryPerfDiagnostics {
  getSnapshot(): HistoryPerfSnapshot;
  reset(): void;
}

function emptyTotals(): ModeTotals {
  return { count: 0, totalDurationMs: 0, totalBytes: 0, totalMessages: 0, last: null, durations: [] };
}

let totals: Record<PaginationMode, ModeTotals> = { offset: emptyTotals(), delta: emptyTotals() };

/** Nearest rank: the element at ceil(p/100 × n) − 1 of the ascending list, clamped; 0 for none. */
export function percentile(values: readonly number[], p: number): number {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  const rank = Math.ceil((p / 100) * sorted.length) - 1;
  return sorted[Math.min(sorted.length - 1, Math.max(0, rank))];
}

const twoDecimals = (value: number): number => Math.round(value * 100) / 100;

export function recordHistoryRequest(sample: HistoryRequestSample): void {
  const entry = totals[sample.mode];
  entry.count += 1;
  entry.totalDurationMs += sample.durationMs;
  entry.totalBytes += sample.bytes;
  entry.totalMessages += sample.messageCount;
  entry.last = sample;
  entry.durations.push(sample.durationMs);
  if (entry.durations.length > HISTORY_PERF_SAMPLE_LIMIT) entry.durations.shift();
}

function modeSnapshot(entry: ModeTotals): HistoryModeSnapshot {
  const n = entry.count;
  return {
    count: n,
    avgDurationMs: n ? twoDecimals(entry.totalDurationMs / n) : 0,
    avgBytes: n ? Math.round(entry.totalBytes / n) : 0,
    avgMessages: n ? twoDecimals(entry.totalMessages / n) : 0,
    p50DurationMs: percentile(entry.durations, 50),
    p95DurationMs: percentile(entry.durations, 95),
    lastDurationMs: entry.last?.durationMs ?? null,
    lastBytes: entry.last?.bytes ?? null,
    lastMessageCount: entry.last?.messageCount ?? null,
    sampleCount: entry.durations.length,
  };
}

export function getHistoryPerfSnapshot(): HistoryPerfSnapshot {
  return { offset: modeSnapshot(totals.offset), delta: modeSnapshot(totals.delta) };
}

export function resetHistoryPerf(): void {
  totals = { offset: emptyTotals(), delta: emptyTotals() };
}

/** UTF-8 byte length of a value's JSON text, counted without encoding it. */
export function jsonByteLength(value: unknown): number {
  let text: string;
  try {
    text = JSON.stringify(value) ?? '';
  } catch {
    return 0;
  }
  let bytes = text.length;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code < 0x80) continue;
    if (code < 0x800) bytes += 1;
    else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 2; // a surrogate pair: two UTF-16 units, four bytes
      i++;
    } else bytes += 2;
  }
  return bytes;
}

// One entry per screen surface (main window pane, detached window…).
export interface ChatWindowPerfEntry {
  chatId: string | null;
  messageCount: number;
  renderedMessageNodes: number;
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
  hasOlderMessages: boolean;
  loadingOlderMessages: boolean;
  windowCap: number;
  updatedAt: string;
}

export type ChatWindowPerf = Record<string, ChatWindowPerfEntry>;

declare global {
  interface Window {
    __ZELTA_CHAT_HISTORY_PERF__?: HistoryPerfDiagnostics;
    __ZELTA_CHAT_WINDOW_PERF__?: ChatWindowPerf;
  }
}

export function updateChatWindowPerf(surface: string, entry: Omit<ChatWindowPerfEntry, 'updatedAt'>): void {
  if (typeof window === 'undefined') return;
  const perf = (window.__ZELTA_CHAT_WINDOW_PERF__ ??= {});
  perf[surface] = { ...entry, updatedAt: new Date().toISOString() };
}

export function clearChatWindowPerf(surface: string): void {
  if (typeof window === 'undefined') return;
  delete window.__ZELTA_CHAT_WINDOW_PERF__?.[surface];
}

if (typeof window !== 'undefined') {
  window.__ZELTA_CHAT_HISTORY_PERF__ = { getSnapshot: getHistoryPerfSnapshot, reset: resetHistoryPerf };
}
