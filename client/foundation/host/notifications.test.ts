import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  BrowserNotificationAdapter,
  DesktopNotificationAdapter,
  MobileNotificationAdapter,
  toPermissionState,
} from './notifications';
import { withFakeDesktopHost, type FakeDesktopHost } from './fakeDesktopHost';

/** A stand-in for the browser's Notification constructor. */
function installBrowserNotification(permission: NotificationPermission = 'granted') {
  const shown: { title: string; options?: NotificationOptions }[] = [];
  const BrowserNotification = vi.fn(function (title: string, options?: NotificationOptions) {
    shown.push({ title, options });
  });
  const requestPermission = vi.fn(async () => permission);
  vi.stubGlobal('Notification', Object.assign(BrowserNotification, { requestPermission, permission }));
  return { shown, requestPermission };
}

const request = { title: 'New message', body: 'Hi there', icon: '/icon.png', tag: 'chat-1' };

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('toPermissionState', () => {
  it.each([
    ['granted', 'granted'],
    ['limited', 'granted'],
    ['denied', 'denied'],
    ['prompt', 'default'],
    [undefined, 'default'],
  ])('%s → %s', (value, expected) => {
    expect(toPermissionState(value)).toBe(expected);
  });
});

describe('DesktopNotificationAdapter', () => {
  let host: FakeDesktopHost;
  withFakeDesktopHost((installed) => (host = installed));

  it('answers granted without asking when the plug-in already has permission', async () => {
    host.answers.set('plugin:notification|is_permission_granted', true);
    await expect(new DesktopNotificationAdapter().requestPermission()).resolves.toBe('granted');
    expect(host.commands('plugin:notification|request_permission')).toEqual([]);
    expect(console.log).toHaveBeenCalledWith('[DesktopNotificationAdapter] Permission already granted');
  });

  it.each([
    ['granted', 'granted'],
    ['denied', 'denied'],
    ['default', 'default'],
    ['whatever', 'default'],
  ])('maps the plug-in request answer %s to %s', async (answer, expected) => {
    host.answers.set('plugin:notification|is_permission_granted', false);
    host.answers.set('plugin:notification|request_permission', answer);
    await expect(new DesktopNotificationAdapter().requestPermission()).resolves.toBe(expected);
  });

  it('passes only title and body to the plug-in', async () => {
    const browser = installBrowserNotification();
    await new DesktopNotificationAdapter().show(request);
    expect(host.commands('plugin:notification|notify')).toEqual([
      { command: 'plugin:notification|notify', args: { title: 'New message', body: 'Hi there' } },
    ]);
    expect(browser.shown).toEqual([]);
    expect(console.log).toHaveBeenCalledWith('[DesktopNotificationAdapter] Notification shown successfully');
  });

  it('shows a browser notification when the plug-in fails', async () => {
    const browser = installBrowserNotification();
    host.failures.set('plugin:notification|notify', 'notifications are not available');
    await new DesktopNotificationAdapter().show(request);
    expect(browser.shown).toEqual([
      { title: 'New message', options: { body: 'Hi there', icon: '/icon.png', tag: 'chat-1' } },
    ]);
    expect(console.warn).toHaveBeenCalled();
  });

  it('asks the browser for permission when the plug-in fails', async () => {
    const browser = installBrowserNotification('denied');
    host.failures.set('plugin:notification|is_permission_granted', 'broken');
    await expect(new DesktopNotificationAdapter().requestPermission()).resolves.toBe('denied');
    expect(browser.requestPermission).toHaveBeenCalledOnce();
  });
});

describe('without the desktop host', () => {
  it('the desktop adapter falls back to the browser', async () => {
    const browser = installBrowserNotification();
    await new DesktopNotificationAdapter().show(request);
    expect(browser.shown.map((shown) => shown.title)).toEqual(['New message']);
  });

  it('answers denied when the browser has no notifications', async () => {
    vi.stubGlobal('Notification', undefined);
    await expect(new BrowserNotificationAdapter().requestPermission()).resolves.toBe('denied');
    await expect(new BrowserNotificationAdapter().show(request)).resolves.toBeUndefined();
  });
});

describe('MobileNotificationAdapter', () => {
  afterEach(() => {
    delete window.ZeltaMobile;
  });

  it('schedules one local notification 100 ms ahead', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(1_000);
    const schedule = vi.fn(async () => undefined);
    window.ZeltaMobile = { getPlatform: () => 'ios', plugins: { LocalNotifications: { schedule } } };
    await new MobileNotificationAdapter().show(request);
    expect(schedule).toHaveBeenCalledWith({
      notifications: [{ id: 1_000, title: 'New message', body: 'Hi there', schedule: { at: new Date(1_100) } }],
    });
  });

  it('maps the display permission and falls back to the browser without the plug-in', async () => {
    window.ZeltaMobile = {
      getPlatform: () => 'android',
      plugins: { LocalNotifications: { requestPermissions: async () => ({ display: 'limited' }) } },
    };
    await expect(new MobileNotificationAdapter().requestPermission()).resolves.toBe('granted');

    window.ZeltaMobile = { getPlatform: () => 'android' };
    const browser = installBrowserNotification();
    await new MobileNotificationAdapter().show(request);
    expect(browser.shown).toHaveLength(1);
  });
});
