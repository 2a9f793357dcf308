// Reachability of the service, behind the connection badge. Each mounted
// monitor checks at mount, every 60 s and when the browser comes back online;
// each check is bounded by 4 s.
import { useEffect } from 'react';
import { create } from 'zustand';
import { API_URL, getChatFlags, type ChatFlags } from '../config';

export type HealthStatus = 'ok' | 'degraded' | 'offline';

/** The service's status document (stored as received), or the client's own verdict; always with the chat flags. */
export type HealthSnapshot = { status?: HealthStatus | string; clientFlags: ChatFlags } & Record<string, unknown>;

export interface ServiceHealthState {
  isOnline: boolean;
  isChecking: boolean;
  lastCheckedAt: number | null;
  snapshot: HealthSnapshot | null;
}

export interface ServiceHealthActions {
  setOnline(isOnline: boolean): void;
  setChecking(isChecking: boolean): void;
  setLastCheckedAt(lastCheckedAt: number | null): void;
  setSnapshot(snapshot: HealthSnapshot | null): void;
  reset(): void;
}

export type ServiceHealthStore = ServiceHealthState & ServiceHealthActions;

function browserOnline(): boolean {
  return typeof navigator === 'undefined' || navigator.onLine !== false;
}

function initialHealthState(): ServiceHealthState {
  return { isOnline: browserOnline(), isChecking: false, lastCheckedAt: null, snapshot: null };
}

export const useServiceHealthStore = create<ServiceHealthStore>()((set) => ({
  ...initialHealthState(),
  setOnline: (isOnline) => set({ isOnline }),
  setChecking: (isChecking) => set({ isChecking }),
  setLastCheckedAt: (lastCheckedAt) => set({ lastCheckedAt }),
  setSnapshot: (snapshot) => set({ snapshot }),
  reset: () => set(initialHealthState()),
}));

export const HEALTH_CHECK_TIMEOUT_MS = 4_000;
export const HEALTH_CHECK_INTERVAL_MS = 60_000;

export interface HealthMonitorOptions {
  apiUrl?: string;
  fetch?: typeof fetch;
  now?: () => number;
  isBrowserOnline?: () => boolean;
}

export interface HealthMonitor {
  /** One check; never rejects. */
  check(): Promise<void>;
  /** Checks now and on the cadence, follows the browser's online state; answers the stop. */
  start(): () => void;
}

function asDocument(body: unknown): Record<string, unknown> {
  return typeof body === 'object' && body !== null && !Array.isArray(body) ? (body as Record<string, unknown>) : {};
}

export function createHealthMonitor(options: HealthMonitorOptions = {}): HealthMonitor {
  const apiUrl = options.apiUrl ?? API_URL;
  const request = options.fetch ?? ((input, init) => fetch(input, init));
  const now = options.now ?? Date.now;
  const isBrowserOnline = options.isBrowserOnline ?? browserOnline;
  // Once "/health/status" refuses us it is skipped for the monitor's life.
  let statusForbidden = false;

  async function check(): Promise<void> {
    const store = useServiceHealthStore.getState();
    const clientFlags = getChatFlags();
    const verdict = (isOnline: boolean, status: HealthStatus) => {
      store.setOnline(isOnline);
      store.setSnapshot({ status, clientFlags });
    };

    if (!isBrowserOnline()) {
      verdict(false, 'offline');
      store.setLastCheckedAt(now());
      return;
    }

    store.setChecking(true);
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), HEALTH_CHECK_TIMEOUT_MS);
    const init: RequestInit = { cache: 'no-store', signal: controller.signal };
    try {
      if (!statusForbidden) {
        const answer = await request(`${apiUrl}/health/status`, init);
        if (answer.ok) {
          const document = asDocument(await answer.json());
          store.setOnline(true);
          store.setSnapshot({ ...document, clientFlags });
          return;
        }
        if (answer.status === 401 || answer.status === 403) statusForbidden = true;
      }
      const answer = await request(`${apiUrl}/health`, init);
      verdict(answer.ok, answer.ok ? 'ok' : 'degraded');
    } catch {
      verdict(false, 'offline');
    } finally {
      clearTimeout(timer);
      store.setChecking(false);
      store.setLastCheckedAt(now());
    }
  }

  function start(): () => void {
    const onOnline = () => {
      useServiceHealthStore.getState().setOnline(true);
      void check();
    };
    const onOffline = () => useServiceHealthStore.getState().setOnline(false);
    window.addEventListener('online', onOnline);
    window.addEventListener('offline', onOffline);
    const interval = setInterval(() => void check(), HEALTH_CHECK_INTERVAL_MS);
    void check();
    return () => {
      clearInterval(interval);
      window.removeEventListener('online', onOnline);
      window.removeEventListener('offline', onOffline);
    };
  }

  return { check, start };
}

/** Runs a health monitor while the calling component is mounted. */
export function useServiceHealthMonitor(): void {
  useEffect(() => createHealthMonitor().start(), []);
}
