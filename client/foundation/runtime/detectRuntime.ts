import { mobilePlatform } from './mobileHost';

export type RuntimeKind = 'desktop' | 'mobile-android' | 'mobile-ios' | 'web';

// The desktop host's marks (see host/README.md): it injects the flag and the
// host object before any page script, serves the page from its own scheme and
// appends its mark to the user agent.
export const DESKTOP_SCHEME = 'zelta:';
export const DESKTOP_USER_AGENT_MARK = 'ZeltaDesktop/';

/** What detection looks at; null for a page without a browser window. */
export interface RuntimeSigns {
  desktopFlag: boolean;
  hasHostObject: boolean;
  protocol: string;
  userAgent: string;
  /** The mobile host's answer to `getPlatform()`, or null without one. */
  mobilePlatform: string | null;
}

export function currentRuntimeSigns(): RuntimeSigns | null {
  if (typeof window === 'undefined') return null;
  return {
    desktopFlag: window.__ZELTA_DESKTOP__ === true,
    hasHostObject: window.__ZELTA_HOST__ !== undefined,
    protocol: window.location?.protocol ?? '',
    userAgent: typeof navigator === 'undefined' ? '' : navigator.userAgent,
    mobilePlatform: mobilePlatform(),
  };
}

function desktopSignsWithoutFlag(signs: RuntimeSigns): boolean {
  return signs.hasHostObject || signs.protocol === DESKTOP_SCHEME || signs.userAgent.includes(DESKTOP_USER_AGENT_MARK);
}

/** Desktop first (any sign, flag included), then the mobile host, else web. */
export function runtimeFromSigns(signs: RuntimeSigns | null): RuntimeKind {
  if (!signs) return 'web';
  if (signs.desktopFlag || desktopSignsWithoutFlag(signs)) return 'desktop';
  switch (signs.mobilePlatform) {
    case 'ios':
      return 'mobile-ios';
    case 'android':
      return 'mobile-android';
    default:
      return 'web';
  }
}

/**
 * Mobile host first, then the desktop signs without the flag. Gives the same
 * answer as `runtimeFromSigns` in every real runtime; the chat cache and the
 * storage node use this order.
 */
export function runtimeFromSignsMobileFirst(signs: RuntimeSigns | null): RuntimeKind {
  if (!signs) return 'web';
  if (signs.mobilePlatform === 'android') return 'mobile-android';
  if (signs.mobilePlatform === 'ios') return 'mobile-ios';
  return desktopSignsWithoutFlag(signs) ? 'desktop' : 'web';
}

/** The runtime this page runs in; constant for the page's life. */
export function detectRuntime(): RuntimeKind {
  return runtimeFromSigns(currentRuntimeSigns());
}

/** The second detector: mobile host first (see `runtimeFromSignsMobileFirst`). */
export function detectRuntimeMobileFirst(): RuntimeKind {
  return runtimeFromSignsMobileFirst(currentRuntimeSigns());
}

/**
 * The desktop signs other than the flag: the injected host object, the host's
 * page scheme or its user-agent mark. The thin host wrappers call nothing
 * unless this holds.
 */
export function hasDesktopSigns(): boolean {
  const signs = currentRuntimeSigns();
  return signs !== null && desktopSignsWithoutFlag(signs);
}

export function isMobileRuntime(kind: RuntimeKind = detectRuntime()): boolean {
  return kind === 'mobile-android' || kind === 'mobile-ios';
}
