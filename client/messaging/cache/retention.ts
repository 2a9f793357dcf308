// How long cached chat windows stay and how many are kept. A desktop that
// serves as a storage node keeps far more history than a browser or a phone.
import { detectRuntimeMobileFirst, type RuntimeKind } from '../../foundation/runtime';
import { currentNodeMode } from './nodeMode';

const DAY_MS = 24 * 60 * 60 * 1000;

export interface RetentionPolicy {
  /** A window untouched for longer than this is removed. */
  softTtlMs: number;
  /** Only this many most recently used windows are kept. */
  maxWindows: number;
  /** Reported by the settings diagnostics only. */
  archive: boolean;
}

export const SHORT_RETENTION: RetentionPolicy = { softTtlMs: 3 * DAY_MS, maxWindows: 30, archive: false };
export const ARCHIVE_RETENTION: RetentionPolicy = { softTtlMs: 30 * DAY_MS, maxWindows: 200, archive: true };

/** Archive retention only in the desktop app with a storage-node mode other than "disabled". */
export function retentionPolicy(runtime: RuntimeKind, nodeMode: string): RetentionPolicy {
  return runtime === 'desktop' && nodeMode !== 'disabled' ? ARCHIVE_RETENTION : SHORT_RETENTION;
}

/** The policy of this moment, for this page's runtime and the current node mode. */
export function currentRetentionPolicy(): RetentionPolicy {
  return retentionPolicy(detectRuntimeMobileFirst(), currentNodeMode());
}

/** What pruning needs of a chat's sync record. */
export interface WindowUse {
  chatId: string;
  updatedAt?: number;
  lastAccessedAt?: number;
}

const finite = (value: number | undefined): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

/**
 * The chats whose windows go: those untouched (the later of last access and
 * last update) for longer than the time-to-live, and those past the first
 * `maxWindows` ordered by last access (else last update, else 0), newest
 * first. Each chat appears once, in the order of `uses`.
 */
export function chatsToPrune(uses: readonly WindowUse[], policy: RetentionPolicy, now: number): string[] {
  const recency = (use: WindowUse): number => finite(use.lastAccessedAt) ?? finite(use.updatedAt) ?? 0;
  const lastTouched = (use: WindowUse): number => Math.max(finite(use.lastAccessedAt) ?? 0, finite(use.updatedAt) ?? 0);

  const kept = new Set(
    [...uses]
      .sort((a, b) => recency(b) - recency(a))
      .slice(0, policy.maxWindows)
      .map((use) => use.chatId),
  );
  return uses
    .filter((use) => now - lastTouched(use) > policy.softTtlMs || !kept.has(use.chatId))
    .map((use) => use.chatId);
}

/** The policy as the settings diagnostics show it ("3d / 30 windows"): whole days and the window limit. */
export function retentionFigures(policy: RetentionPolicy): { days: number; windows: number } {
  return { days: Math.floor(policy.softTtlMs / DAY_MS), windows: policy.maxWindows };
}

/** Window count against the maximum, as a whole percentage of at most 100. */
export function archiveFillPercent(windowCount: number, policy: RetentionPolicy): number {
  return Math.min(100, Math.round((windowCount / policy.maxWindows) * 100));
}
