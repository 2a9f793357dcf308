// The one way the client asks for permission to show operating-system
// notifications: on start-up in the desktop app, on the first press after
// sign-in, and from "Enable browser notifications".
import { notificationAdapter, type NotificationAdapter, type NotificationPermissionState } from '../../foundation/host';
import { detectRuntime, type RuntimeKind } from '../../foundation/runtime';

/** The browser's Notification interface as far as the permission goes; null where there is none. */
export interface BrowserNotificationApi {
  permission: NotificationPermission;
}

export interface PermissionRequestDeps {
  runtime: () => RuntimeKind;
  adapter: NotificationAdapter;
  browserNotifications: () => BrowserNotificationApi | null;
}

export function browserNotificationApi(): BrowserNotificationApi | null {
  return typeof Notification === 'undefined' ? null : Notification;
}

/**
 * Answers `ensure()`. In a web page a browser without notifications answers
 * "denied" and a permission already decided is answered as it is, without
 * asking. Otherwise the adapter is asked; while its answer is pending every
 * caller gets that same request, so the user sees one prompt. A request that
 * fails counts as "denied". Once it has settled, the next call asks again (the
 * user may have dismissed the prompt).
 */
export function createPermissionRequester(deps: PermissionRequestDeps): () => Promise<NotificationPermissionState> {
  let pending: Promise<NotificationPermissionState> | null = null;

  return function ensure(): Promise<NotificationPermissionState> {
    if (deps.runtime() === 'web') {
      const browser = deps.browserNotifications();
      if (!browser) return Promise.resolve('denied');
      if (browser.permission !== 'default') return Promise.resolve(browser.permission);
    }
    if (!pending) {
      const request = deps.adapter
        .requestPermission()
        .catch((error: unknown): NotificationPermissionState => {
          console.warn('[Toast] Notification permission request failed:', error);
          return 'denied';
        })
        .finally(() => {
          if (pending === request) pending = null;
        });
      pending = request;
    }
    return pending;
  };
}

/** "granted", "denied" or "default"; see `createPermissionRequester`. */
export const ensureNotificationPermission = createPermissionRequester({
  runtime: detectRuntime,
  adapter: notificationAdapter,
  browserNotifications: browserNotificationApi,
});
