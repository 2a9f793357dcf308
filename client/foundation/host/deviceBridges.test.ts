import { afterEach, describe, expect, it, vi } from 'vitest';
import { getBatteryInfo, getNetworkInfo, getRuntimeAppInfo } from './deviceInfo';
import { queryDevicePermissions, requestDevicePermissions } from './devicePermissions';
import { IncomingCallActions, NotificationNavigation, PushSupport, ShareIntent, Biometrics } from './mobileBridges';
import { installFakeDesktopHost } from './fakeDesktopHost';

afterEach(() => {
  delete window.ZeltaMobile;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function stubNavigator(extra: Record<string, unknown>) {
  vi.stubGlobal('navigator', Object.assign(Object.create(navigator), extra));
}

describe('network and battery information', () => {
  it.each([
    ['wifi type', { type: 'wifi', effectiveType: '4g', downlink: 10 }, 'wifi'],
    ['ethernet type', { type: 'ethernet' }, 'ethernet'],
    ['cellular type', { type: 'cellular' }, 'cellular'],
    ['mobile in the type text', { type: 'mobile-data' }, 'cellular'],
    ['only an effective type', { effectiveType: '3g' }, 'cellular'],
    ['an unrelated effective type', { effectiveType: 'slow' }, 'unknown'],
  ])('%s', (_name, connection, type) => {
    stubNavigator({ connection });
    expect(getNetworkInfo().type).toBe(type);
  });

  it('answers the unknown values without the browser interfaces', async () => {
    expect(getNetworkInfo()).toEqual({ type: 'unknown', effectiveType: null, downlink: null });
    await expect(getBatteryInfo()).resolves.toEqual({ charging: null, level: null });
  });

  it('reads the battery', async () => {
    stubNavigator({ getBattery: async () => ({ charging: true, level: 0.42 }) });
    await expect(getBatteryInfo()).resolves.toEqual({ charging: true, level: 0.42 });
  });
});

describe('getRuntimeAppInfo', () => {
  it('asks the desktop host for its version', async () => {
    const host = installFakeDesktopHost();
    host.answers.set('plugin:app|version', '1.0.4');
    await expect(getRuntimeAppInfo()).resolves.toEqual({
      platform: 'desktop',
      version: '1.0.4',
      buildNumber: null,
      packageName: null,
    });
    host.uninstall();
  });

  it('keeps only the text fields of the Android app information', async () => {
    const getInfo = async () => ({ version: '2.1.0', buildNumber: 210, packageName: 'app.zelta' });
    window.ZeltaMobile = { getPlatform: () => 'android', plugins: { ZeltaAppInfo: { getInfo } } };
    await expect(getRuntimeAppInfo()).resolves.toEqual({
      platform: 'mobile-android',
      version: '2.1.0',
      buildNumber: null,
      packageName: 'app.zelta',
    });
  });

  it('answers nulls when the host fails', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const host = installFakeDesktopHost();
    host.failures.set('plugin:app|version', 'boom');
    await expect(getRuntimeAppInfo()).resolves.toMatchObject({ platform: 'desktop', version: null });
    host.uninstall();
  });
});

describe('device permissions', () => {
  it('grants everything outside mobile without asking', async () => {
    await expect(requestDevicePermissions()).resolves.toEqual({
      camera: 'granted',
      microphone: 'granted',
      notifications: 'granted',
    });
  });

  it('keeps the starting values of failing mobile reads', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    window.ZeltaMobile = {
      getPlatform: () => 'ios',
      plugins: { Camera: { checkPermissions: async () => ({ camera: 'limited' }) } },
    };
    await expect(queryDevicePermissions()).resolves.toEqual({
      camera: 'granted',
      microphone: 'granted',
      notifications: 'default',
    });
    expect(warn).toHaveBeenCalledOnce();
  });

  it('asks in order on Android and answers a fresh query', async () => {
    const order: string[] = [];
    const record = (name: string, answer: object) => async () => {
      order.push(name);
      return answer;
    };
    window.ZeltaMobile = {
      getPlatform: () => 'android',
      plugins: {
        LocalNotifications: {
          requestPermissions: record('notifications', { display: 'granted' }),
          checkPermissions: async () => ({ display: 'granted' }),
        },
        Camera: {
          requestPermissions: record('camera', { camera: 'denied' }),
          checkPermissions: async () => ({ camera: 'denied' }),
        },
        ZeltaPermissions: {
          requestMicrophone: record('microphone', { microphone: 'granted' }),
          checkMicrophone: async () => ({ microphone: 'prompt' }),
        },
      },
    };
    await expect(requestDevicePermissions({ camera: true })).resolves.toEqual({
      camera: 'denied',
      microphone: 'default',
      notifications: 'granted',
    });
    expect(order).toEqual(['notifications', 'camera', 'microphone']);
  });
});

describe('mobile-only bridges without a mobile host', () => {
  it.each<[string, () => Promise<unknown>, unknown]>([
    ['initial call action', () => IncomingCallActions.getInitialAction(), null],
    ['stop the call alert', () => IncomingCallActions.stopIncomingCallAlert('c1'), null],
    ['push status', () => PushSupport.getPushStatus(), null],
    ['initial navigation', () => NotificationNavigation.getInitialNavigation(), null],
    ['share targets', () => ShareIntent.updateShareTargets([{ chatId: 'c1', title: 'A' }]), 0],
    ['biometric hardware', () => Biometrics.isAvailable(), false],
    ['biometric check', () => Biometrics.verify('unlock'), false],
  ])('%s answers harmlessly after a warning', async (_name, call, expected) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(call()).resolves.toBe(expected);
    expect(warn).toHaveBeenCalledOnce();
  });

  it('gives an unsubscribe that does nothing', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const unsubscribe = await ShareIntent.addShareIntentListener(() => {});
    expect(() => unsubscribe()).not.toThrow();
  });
});

describe('incoming call actions on Android', () => {
  it.each([
    ['a complete record', { action: 'accept', callId: 'c1', chatId: 'ch1', callerName: 'Ann' }, true],
    ['a record without a chat', { action: 'accept', callId: 'c1' }, false],
    ['an unknown action', { action: 'snooze', callId: 'c1', chatId: 'ch1' }, false],
  ])('keeps %s: %s', async (_name, record, kept) => {
    window.ZeltaMobile = {
      getPlatform: () => 'android',
      plugins: { IncomingCallActions: { getInitialAction: async () => record } },
    };
    await expect(IncomingCallActions.getInitialAction()).resolves.toEqual(kept ? record : null);
  });

  it('forwards only complete call actions to the listener', async () => {
    let deliver: (payload: unknown) => void = () => {};
    const remove = vi.fn();
    window.ZeltaMobile = {
      getPlatform: () => 'android',
      plugins: {
        IncomingCallActions: {
          addListener: async (_event: string, handler: (payload: unknown) => void) => {
            deliver = handler;
            return { remove };
          },
        },
      },
    };
    const received: unknown[] = [];
    const unsubscribe = await IncomingCallActions.addCallActionListener((action) => received.push(action));
    deliver({ action: 'decline', callId: 'c2', chatId: 'ch2' });
    deliver({ action: 'decline' });
    unsubscribe();
    expect(received).toEqual([{ action: 'decline', callId: 'c2', chatId: 'ch2' }]);
    expect(remove).toHaveBeenCalledOnce();
  });
});
