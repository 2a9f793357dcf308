// The mobile hosts' page API. The Android and iOS hosts inject
// `window.ZeltaMobile` before the page loads:
// - `getPlatform()` answers "android", "ios" or "web" (a mobile shell that
//   serves the page as a plain web view);
// - `plugins` holds the host's plug-ins by name (secure preferences, local
//   notifications, camera, `ZeltaPermissions`, `ZeltaAppInfo`,
//   `IncomingCallActions`, `PushSupport`, `NotificationNavigation`,
//   `ShareIntent`, `Biometric`). A plug-in the host lacks is simply absent.
export type MobilePlatform = 'android' | 'ios' | 'web';

export interface ZeltaMobileHost {
  getPlatform(): MobilePlatform | string;
  readonly plugins?: Readonly<Record<string, unknown>>;
}

declare global {
  interface Window {
    ZeltaMobile?: ZeltaMobileHost;
  }
}

export function mobileHost(): ZeltaMobileHost | null {
  return typeof window !== 'undefined' && window.ZeltaMobile ? window.ZeltaMobile : null;
}

/** The mobile host's platform, or null without a mobile host (or when asking it throws). */
export function mobilePlatform(): string | null {
  const host = mobileHost();
  if (!host) return null;
  try {
    return host.getPlatform();
  } catch {
    return null;
  }
}

/**
 * A mobile host plug-in by name, or null when no mobile host runs or it lacks
 * the plug-in. The type parameter is the caller's view of the plug-in's API.
 */
export function mobilePlugin<T extends object>(name: string): T | null {
  const plugin = mobileHost()?.plugins?.[name];
  return plugin && typeof plugin === 'object' ? (plugin as T) : null;
}
