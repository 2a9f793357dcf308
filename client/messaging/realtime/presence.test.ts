import { describe, expect, it } from 'vitest';
import { presenceLabel, presenceText } from './presence';

const now = Date.UTC(2024, 5, 1, 12, 0, 0);
const ago = (ms: number): string => new Date(now - ms).toISOString();
const MIN = 60_000;
const HOUR = 60 * MIN;

describe('presenceLabel', () => {
  it.each([
    ['online in any case', { status: 'ONLINE', lastSeen: ago(5 * HOUR) }, 'chat.headerOnlineNow', undefined, true],
    ['seen in the future', { status: 'offline', lastSeen: ago(-10 * MIN) }, 'chat.lastSeenNow', undefined, false],
    ['seen 59 s ago', { lastSeen: ago(59_000) }, 'chat.lastSeenNow', undefined, false],
    ['seen exactly a minute ago', { lastSeen: ago(MIN) }, 'chat.lastSeenMinutesAgo', 1, false],
    ['seen 59 min 59 s ago', { lastSeen: ago(HOUR - 1000) }, 'chat.lastSeenMinutesAgo', 59, false],
    ['seen an hour ago', { lastSeen: ago(HOUR) }, 'chat.lastSeenHoursAgo', 1, false],
    ['seen 23 h ago', { lastSeen: new Date(now - 23.9 * HOUR) }, 'chat.lastSeenHoursAgo', 23, false],
    ['seen 3 days ago', { lastSeen: ago(3 * 24 * HOUR + 5 * HOUR) }, 'chat.lastSeenDaysAgo', 3, false],
    [
      'an invalid lastSeen with a status',
      { status: 'away', lastSeen: 'garbage' },
      'chat.headerLastSeenRecently',
      undefined,
      false,
    ],
    ['a status only', { status: 'offline' }, 'chat.headerLastSeenRecently', undefined, false],
    ['nothing known', {}, 'chat.headerOffline', undefined, false],
  ])('%s', (_name, user, key, count, online) => {
    const label = presenceLabel(user, now);
    expect(label.key).toBe(key);
    expect(label.count).toBe(count);
    expect(label.online).toBe(online);
  });

  it('reads a missing user as offline', () => {
    expect(presenceLabel(undefined, now).key).toBe('chat.headerOffline');
  });
});

describe('presenceText', () => {
  it('passes the count to the translator and falls back to the English text', () => {
    const english = (_key: string, text: string, options: { count?: number }): string =>
      text.replace('{{count}}', String(options.count));
    expect(presenceText(presenceLabel({ lastSeen: ago(5 * MIN) }, now), english)).toBe('seen 5m ago');
    expect(presenceText(presenceLabel({ status: 'online' }, now), english)).toBe('online now');
  });
});
