import { afterEach, describe, expect, it } from 'vitest';
import { renderHook } from '@testing-library/react';
import {
  detectRuntime,
  detectRuntimeMobileFirst,
  runtimeFromSigns,
  runtimeFromSignsMobileFirst,
  type RuntimeKind,
  type RuntimeSigns,
} from './detectRuntime';
import { useRuntime } from './useRuntime';
import { installFakeDesktopHost } from '../host/fakeDesktopHost';

const browser: RuntimeSigns = {
  desktopFlag: false,
  hasHostObject: false,
  protocol: 'https:',
  userAgent: 'Mozilla/5.0 (X11; Linux x86_64) Chrome/102.0.0.0 Safari/537.36',
  mobilePlatform: null,
};

describe('runtime detection from the page signs', () => {
  it.each<[string, Partial<RuntimeSigns>, RuntimeKind, RuntimeKind]>([
    ['plain browser', {}, 'web', 'web'],
    ['desktop flag alone', { desktopFlag: true }, 'desktop', 'web'],
    ['host object', { hasHostObject: true }, 'desktop', 'desktop'],
    ['host page scheme', { protocol: 'zelta:' }, 'desktop', 'desktop'],
    ['user-agent mark', { userAgent: `${browser.userAgent} ZeltaDesktop/1.0.4` }, 'desktop', 'desktop'],
    ['mobile host on Android', { mobilePlatform: 'android' }, 'mobile-android', 'mobile-android'],
    ['mobile host on iOS', { mobilePlatform: 'ios' }, 'mobile-ios', 'mobile-ios'],
    ['mobile host serving the web', { mobilePlatform: 'web' }, 'web', 'web'],
    ['mobile host with an unknown platform', { mobilePlatform: 'tizen' }, 'web', 'web'],
    ['desktop signs win over a mobile host', { hasHostObject: true, mobilePlatform: 'web' }, 'desktop', 'desktop'],
  ])('%s', (_name, signs, expected, expectedMobileFirst) => {
    expect(runtimeFromSigns({ ...browser, ...signs })).toBe(expected);
    expect(runtimeFromSignsMobileFirst({ ...browser, ...signs })).toBe(expectedMobileFirst);
  });

  it('answers web without a browser window', () => {
    expect(runtimeFromSigns(null)).toBe('web');
    expect(runtimeFromSignsMobileFirst(null)).toBe('web');
  });
});

describe('runtime detection in this page', () => {
  afterEach(() => {
    delete window.__ZELTA_HOST__;
    delete window.__ZELTA_DESKTOP__;
    delete window.ZeltaMobile;
  });

  it('reads the injected desktop host object', () => {
    const host = installFakeDesktopHost();
    delete window.__ZELTA_DESKTOP__;
    expect(detectRuntime()).toBe('desktop');
    expect(detectRuntimeMobileFirst()).toBe('desktop');
    host.uninstall();
  });

  it('asks the mobile host for its platform', () => {
    window.ZeltaMobile = { getPlatform: () => 'android' };
    expect(detectRuntime()).toBe('mobile-android');
  });

  it('treats a mobile host that throws as absent', () => {
    window.ZeltaMobile = {
      getPlatform: () => {
        throw new Error('not ready');
      },
    };
    expect(detectRuntime()).toBe('web');
  });

  it('keeps the flags of the first render', () => {
    window.ZeltaMobile = { getPlatform: () => 'ios' };
    const { result, rerender } = renderHook(() => useRuntime());
    delete window.ZeltaMobile;
    rerender();
    expect(result.current).toEqual({
      platform: 'mobile-ios',
      isWeb: false,
      isDesktop: false,
      isMobile: true,
      isAndroid: false,
      isIOS: true,
    });
  });
});
