import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const KEY = 'notification-preferences-v1';

/** A fresh copy of the store, as a page load would create it. */
async function loadFresh() {
  vi.resetModules();
  return import('./notificationPreferencesStore');
}

function stored(): { state: Record<string, unknown>; version: number } {
  return JSON.parse(localStorage.getItem(KEY) ?? 'null');
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('NotificationPreferences store', () => {
  it('keeps every change in "notification-preferences-v1" and reads it back on the next load', async () => {
    const first = await loadFresh();
    const actions = first.useNotificationPreferencesStore.getState();
    actions.setBrowserNotificationsEnabled(false);
    actions.setChannelEnabled('wallet', false);
    actions.setChannelEnabled('work', false);
    actions.setQuietHoursEnabled(true);
    actions.setQuietHoursStart('21:30');
    actions.setQuietHoursEnd('07:05');

    const expected = {
      browserNotificationsEnabled: false,
      channelPreferences: { chat: true, wallet: false, orders: true, work: false, system: true },
      quietHoursEnabled: true,
      quietHoursStart: '21:30',
      quietHoursEnd: '07:05',
    };
    expect(stored()).toEqual({ state: expected, version: 0 });

    const second = await loadFresh();
    expect(second.useNotificationPreferencesStore.getState()).toMatchObject(expected);
  });

  it('reads a stored value with wrong types field by field against the defaults', async () => {
    localStorage.setItem(
      KEY,
      JSON.stringify({
        state: {
          browserNotificationsEnabled: 'yes',
          channelPreferences: { chat: 'off', orders: false },
          quietHoursEnabled: true,
          quietHoursStart: '25:00',
          quietHoursEnd: '06:00',
        },
        version: 0,
      }),
    );
    const { useNotificationPreferencesStore } = await loadFresh();
    expect(useNotificationPreferencesStore.getState()).toMatchObject({
      browserNotificationsEnabled: true,
      channelPreferences: { chat: true, wallet: true, orders: false, work: true, system: true },
      quietHoursEnabled: true,
      quietHoursStart: '22:00',
      quietHoursEnd: '06:00',
    });
  });

  it.each([
    ['start', 'setQuietHoursStart', 'quietHoursStart', '22:00'],
    ['end', 'setQuietHoursEnd', 'quietHoursEnd', '08:00'],
  ] as const)(
    'an invalid quiet-hours %s stores its default, replacing a valid one',
    async (_name, action, field, fallback) => {
      const { useNotificationPreferencesStore } = await loadFresh();
      useNotificationPreferencesStore.getState()[action]('13:45');
      expect(stored().state[field]).toBe('13:45');
      useNotificationPreferencesStore.getState()[action]('24:00');
      expect(useNotificationPreferencesStore.getState()[field]).toBe(fallback);
      expect(stored().state[field]).toBe(fallback);
    },
  );

  it('keeps working for the page when storage refuses writes', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { useNotificationPreferencesStore } = await loadFresh();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => useNotificationPreferencesStore.getState().setChannelEnabled('chat', false)).not.toThrow();
    expect(useNotificationPreferencesStore.getState().channelPreferences.chat).toBe(false);
    expect(warn).toHaveBeenCalledWith(expect.stringContaining(`"${KEY}"`), expect.any(DOMException));
  });
});
