import { describe, expect, it } from 'vitest';
import type { RuntimeKind } from '../../foundation/runtime';
import {
  ARCHIVE_RETENTION,
  SHORT_RETENTION,
  archiveFillPercent,
  chatsToPrune,
  retentionFigures,
  retentionPolicy,
  type RetentionPolicy,
  type WindowUse,
} from './retention';

const DAY = 24 * 60 * 60 * 1000;
const NOW = Date.UTC(2026, 0, 31);

describe('retentionPolicy', () => {
  it.each<[string, RuntimeKind, string, RetentionPolicy]>([
    ['a browser, even as a node', 'web', 'full', SHORT_RETENTION],
    ['a phone as a node', 'mobile-android', 'relay', SHORT_RETENTION],
    ['the desktop app with node mode disabled', 'desktop', 'disabled', SHORT_RETENTION],
    ['the desktop app as a node', 'desktop', 'full', ARCHIVE_RETENTION],
  ])('%s', (_name, runtime, nodeMode, policy) => {
    expect(retentionPolicy(runtime, nodeMode)).toEqual(policy);
  });
});

describe('chatsToPrune', () => {
  const small: RetentionPolicy = { softTtlMs: 3 * DAY, maxWindows: 2, archive: false };

  it.each<[string, WindowUse[], string[]]>([
    ['nothing while within both limits', [{ chatId: 'a', lastAccessedAt: NOW, updatedAt: NOW }], []],
    [
      'the least recently accessed beyond the maximum',
      [
        { chatId: 'old', lastAccessedAt: NOW - 3000, updatedAt: NOW },
        { chatId: 'mid', lastAccessedAt: NOW - 2000 },
        { chatId: 'new', lastAccessedAt: NOW - 1000 },
      ],
      ['old'],
    ],
    [
      'last update ranks a window never accessed',
      [
        { chatId: 'accessed', lastAccessedAt: NOW - 5000 },
        { chatId: 'updated', updatedAt: NOW - 1000 },
        { chatId: 'bare', lastAccessedAt: Number.NaN },
      ],
      ['bare'],
    ],
    [
      'a window untouched for longer than the time-to-live, though under the maximum',
      [{ chatId: 'stale', lastAccessedAt: NOW - 3 * DAY - 1, updatedAt: NOW - 4 * DAY }],
      ['stale'],
    ],
    ['not one touched exactly at the time-to-live', [{ chatId: 'edge', lastAccessedAt: NOW - 3 * DAY }], []],
    [
      'a recent update keeps an old access alive',
      [{ chatId: 'rewritten', lastAccessedAt: NOW - 10 * DAY, updatedAt: NOW - DAY }],
      [],
    ],
  ])('%s', (_name, uses, pruned) => {
    expect(chatsToPrune(uses, small, NOW)).toEqual(pruned);
  });
});

describe('diagnostics texts', () => {
  it.each<[string, RetentionPolicy, number, { days: number; windows: number }, number]>([
    ['short retention, half full', SHORT_RETENTION, 15, { days: 3, windows: 30 }, 50],
    ['archive retention, rounded', ARCHIVE_RETENTION, 1, { days: 30, windows: 200 }, 1],
    ['never above 100 %', SHORT_RETENTION, 45, { days: 3, windows: 30 }, 100],
  ])('%s', (_name, policy, count, figures, percent) => {
    expect(retentionFigures(policy)).toEqual(figures);
    expect(archiveFillPercent(count, policy)).toBe(percent);
  });
});
