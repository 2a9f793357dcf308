import { describe, expect, it } from 'vitest';
import {
  defaultNotificationPreferences,
  quietHoursTimeOr,
  readNotificationPreferences,
} from './notificationPreferences';

describe('quietHoursTimeOr', () => {
  it.each<[string, unknown, string]>([
    ['midnight', '00:00', '00:00'],
    ['last minute of the day', '23:59', '23:59'],
    ['an ordinary time', '07:30', '07:30'],
    ['hour 24', '24:00', 'fallback'],
    ['minute 60', '12:60', 'fallback'],
    ['one-digit hour', '7:30', 'fallback'],
    ['seconds', '07:30:00', 'fallback'],
    ['surrounding space', ' 07:30', 'fallback'],
    ['no colon', '0730', 'fallback'],
    ['empty', '', 'fallback'],
    ['a number', 730, 'fallback'],
    ['nothing', undefined, 'fallback'],
  ])('%s', (_name, value, expected) => {
    expect(quietHoursTimeOr(value, 'fallback')).toBe(expected);
  });
});

describe('readNotificationPreferences', () => {
  const defaults = defaultNotificationPreferences();

  it.each<[string, unknown, object]>([
    ['nothing stored', undefined, defaults],
    ['a list', [], defaults],
    ['a text', 'on', defaults],
    [
      'every field valid',
      {
        browserNotificationsEnabled: false,
        channelPreferences: { chat: false, wallet: true, orders: false, work: true, system: false },
        quietHoursEnabled: true,
        quietHoursStart: '23:15',
        quietHoursEnd: '06:45',
      },
      {
        browserNotificationsEnabled: false,
        channelPreferences: { chat: false, wallet: true, orders: false, work: true, system: false },
        quietHoursEnabled: true,
        quietHoursStart: '23:15',
        quietHoursEnd: '06:45',
      },
    ],
    [
      'wrong types fall back field by field',
      {
        browserNotificationsEnabled: 'no',
        channelPreferences: { chat: false, wallet: 'off', orders: 0, bogus: false },
        quietHoursEnabled: 1,
        quietHoursStart: '24:00',
        quietHoursEnd: 800,
      },
      { ...defaults, channelPreferences: { ...defaults.channelPreferences, chat: false } },
    ],
    [
      'channel switches that are not an object',
      { channelPreferences: ['chat'], quietHoursEnabled: true },
      { ...defaults, quietHoursEnabled: true },
    ],
  ])('%s', (_name, stored, expected) => {
    const read = readNotificationPreferences(stored);
    expect(read).toEqual(expected);
    expect(Object.keys(read.channelPreferences).sort()).toEqual(['chat', 'orders', 'system', 'wallet', 'work']);
  });

  it('never hands out the defaults object itself', () => {
    const first = readNotificationPreferences(undefined);
    first.channelPreferences.chat = false;
    expect(readNotificationPreferences(undefined).channelPreferences.chat).toBe(true);
  });
});
