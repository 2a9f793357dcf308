// The desktop host's page bridge, as the host injects it before any script
// of ours runs.
export interface ZeltaHostBridge {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  readonly runtime: 'desktop';
  readonly version: string;
  readonly origin: string;
}

declare global {
  interface Window {
    __ZELTA_HOST__?: ZeltaHostBridge;
    __ZELTA_DESKTOP__?: boolean;
  }
}

export function hostBridge(): ZeltaHostBridge | null {
  return typeof window !== 'undefined' && window.__ZELTA_HOST__ ? window.__ZELTA_HOST__ : null;
}

export function isDesktopHost(): boolean {
  return hostBridge() !== null || navigator.userAgent.includes('ZeltaDesktop/');
}
