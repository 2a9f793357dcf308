import { beforeEach, describe, expect, it } from 'vitest';
import {
  HISTORY_PERF_SAMPLE_LIMIT,
  getHistoryPerfSnapshot,
  jsonByteLength,
  percentile,
  recordHistoryRequest,
  resetHistoryPerf,
} from './historyPerf';

beforeEach(() => resetHistoryPerf());

describe('percentile (nearest rank)', () => {
  it.each([
    ['no samples', [], 50, 0],
    ['one sample', [7], 95, 7],
    ['p50 of four takes the second', [40, 10, 30, 20], 50, 20],
    ['p95 of twenty takes the nineteenth', Array.from({ length: 20 }, (_, i) => i + 1), 95, 19],
    ['p95 of ten takes the tenth', Array.from({ length: 10 }, (_, i) => i + 1), 95, 10],
  ])('%s', (_name, values, p, expected) => {
    expect(percentile(values, p)).toBe(expected);
  });
});

describe('jsonByteLength', () => {
  it.each<[string, unknown]>([
    ['ASCII', { data: [{ content: 'hello' }] }],
    ['two-byte letters', { content: 'привет' }],
    ['three-byte characters', { content: '你好 €' }],
    ['surrogate pairs', { content: '😀👨‍👩‍👧 🇩🇪' }],
    ['escapes', { content: 'a"b\\c\n' }],
  ])('counts the UTF-8 bytes of the JSON text: %s', (_name, value) => {
    expect(jsonByteLength(value)).toBe(new TextEncoder().encode(JSON.stringify(value)).length);
  });

  it('answers 0 for what has no JSON text', () => {
    const cycle: Record<string, unknown> = {};
    cycle.self = cycle;
    expect(jsonByteLength(cycle)).toBe(0);
    expect(jsonByteLength(undefined)).toBe(0);
  });
});

describe('history request diagnostics', () => {
  it('averages per mode and keeps only the last 200 durations', () => {
    for (let i = 1; i <= HISTORY_PERF_SAMPLE_LIMIT + 1; i += 1) {
      recordHistoryRequest({ durationMs: i, bytes: 3, messageCount: 1, mode: 'offset' });
    }
    recordHistoryRequest({ durationMs: 1.005, bytes: 10, messageCount: 3, mode: 'delta' });
    const { offset, delta } = getHistoryPerfSnapshot();
    expect(offset).toMatchObject({
      count: 201,
      avgDurationMs: 101,
      avgBytes: 3,
      sampleCount: 200,
      lastDurationMs: 201,
      p50DurationMs: 101,
    });
    expect(delta).toMatchObject({ count: 1, avgMessages: 3, avgBytes: 10, lastMessageCount: 3 });
    expect(window.__ZELTA_CHAT_HISTORY_PERF__?.getSnapshot().offset.count).toBe(201);
    window.__ZELTA_CHAT_HISTORY_PERF__?.reset();
    expect(getHistoryPerfSnapshot().offset.count).toBe(0);
  });
});
