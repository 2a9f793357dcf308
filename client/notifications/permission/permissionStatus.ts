// The permission state as the settings panel shows it. "unsupported" is a
// page without the Notification interface.
import type { NotificationPermissionState } from '../../foundation/host';
import type { BrowserNotificationApi } from './ensureNotificationPermission';

export type PermissionStatus = NotificationPermissionState | 'unsupported';

export function permissionStatusOf(browser: BrowserNotificationApi | null): PermissionStatus {
  if (!browser) return 'unsupported';
  return browser.permission === 'granted' || browser.permission === 'denied' ? browser.permission : 'default';
}

export const PERMISSION_STATUS_KEYS: Readonly<Record<PermissionStatus, string>> = {
  granted: 'notifications.permission.granted',
  denied: 'notifications.permission.blocked',
  default: 'notifications.permission.notRequested',
  unsupported: 'notifications.permission.unsupported',
};

/**
 * The state to show once a request has answered: the answer, except that a
 * page without notifications whose request was refused stays "unsupported".
 */
export function statusAfterRequest(before: PermissionStatus, answer: NotificationPermissionState): PermissionStatus {
  return before === 'unsupported' && answer !== 'granted' ? 'unsupported' : answer;
}
