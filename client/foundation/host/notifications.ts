// Operating-system notifications, one adapter per runtime. Each falls back
// to the browser's Notification interface when its native route fails.
import { detectRuntime, isMobileRuntime, type RuntimeKind } from '../runtime/detectRuntime';
import { mobilePlugin } from '../runtime/mobileHost';
import { HOST_UNAVAILABLE, hostBridge, invokeHost } from './hostBridge';

export type NotificationPermissionState = 'granted' | 'denied' | 'default';

export interface NotificationRequest {
  title: string;
  body: string;
  icon?: string;
  tag?: string;
}

export interface NotificationAdapter {
  requestPermission(): Promise<NotificationPermissionState>;
  show(request: NotificationRequest): Promise<void>;
}

/** Maps a native or browser permission answer onto the three states. */
export function toPermissionState(value: unknown): NotificationPermissionState {
  if (value === 'granted' || value === 'limited') return 'granted';
  if (value === 'denied') return 'denied';
  return 'default';
}

async function requestBrowserPermission(): Promise<NotificationPermissionState> {
  if (typeof Notification === 'undefined' || typeof Notification.requestPermission !== 'function') {
    return 'denied';
  }
  return toPermissionState(await Notification.requestPermission());
}

function showBrowserNotification({ title, body, icon, tag }: NotificationRequest): void {
  if (typeof Notification === 'undefined') {
    console.warn('[BrowserNotificationAdapter] Notifications are not supported here');
    return;
  }
  try {
    new Notification(title, { body, icon, tag });
  } catch (error) {
    console.warn('[BrowserNotificationAdapter] Failed to show notification:', error);
  }
}

export class BrowserNotificationAdapter implements NotificationAdapter {
  requestPermission(): Promise<NotificationPermissionState> {
    return requestBrowserPermission();
  }

  async show(request: NotificationRequest): Promise<void> {
    showBrowserNotification(request);
  }
}

/**
 * An adapter with a native route and the browser as its fallback. Every step
 * is written to the console under the adapter's bracketed name.
 */
abstract class NativeNotificationAdapter implements NotificationAdapter {
  protected abstract readonly tag: string;
  protected abstract nativeRequestPermission(): Promise<NotificationPermissionState>;
  protected abstract nativeShow(request: NotificationRequest): Promise<void>;

  async requestPermission(): Promise<NotificationPermissionState> {
    try {
      return await this.nativeRequestPermission();
    } catch (error) {
      console.warn(`${this.tag} Native notifications failed, using browser notifications:`, error);
      return requestBrowserPermission();
    }
  }

  async show(request: NotificationRequest): Promise<void> {
    console.log(`${this.tag} Attempting to show notification:`, request.title);
    try {
      await this.nativeShow(request);
      console.log(`${this.tag} Notification shown successfully`);
    } catch (error) {
      console.warn(`${this.tag} Native notifications failed, using browser notifications:`, error);
      showBrowserNotification(request);
    }
  }
}

/** The host's notification plug-in; it takes only a title and a body. */
export class DesktopNotificationAdapter extends NativeNotificationAdapter {
  protected readonly tag = '[DesktopNotificationAdapter]';

  protected async nativeRequestPermission(): Promise<NotificationPermissionState> {
    const granted = await invokeHost('plugin:notification|is_permission_granted');
    console.log(`${this.tag} Permission check result:`, granted);
    if (granted === true) {
      console.log(`${this.tag} Permission already granted`);
      return 'granted';
    }
    const answer = await invokeHost('plugin:notification|request_permission');
    console.log(`${this.tag} Permission request result:`, answer);
    return toPermissionState(answer);
  }

  protected async nativeShow({ title, body }: NotificationRequest): Promise<void> {
    if (!hostBridge()) throw HOST_UNAVAILABLE;
    console.log(`${this.tag} Notification plugin loaded`);
    await invokeHost('plugin:notification|notify', { title, body });
  }
}

interface LocalNotificationsPlugin {
  checkPermissions(): Promise<{ display: string }>;
  requestPermissions(): Promise<{ display: string }>;
  schedule(options: {
    notifications: { id: number; title: string; body: string; schedule: { at: Date } }[];
  }): Promise<unknown>;
}

export function localNotifications(): LocalNotificationsPlugin {
  const plugin = mobilePlugin<LocalNotificationsPlugin>('LocalNotifications');
  if (!plugin) throw new Error('local notifications are not available');
  return plugin;
}

/** The mobile host's local notifications, due 100 ms after the call. */
export class MobileNotificationAdapter extends NativeNotificationAdapter {
  protected readonly tag = '[MobileNotificationAdapter]';

  protected async nativeRequestPermission(): Promise<NotificationPermissionState> {
    const { display } = await localNotifications().requestPermissions();
    console.log(`${this.tag} Permission request result:`, display);
    return toPermissionState(display);
  }

  protected async nativeShow({ title, body }: NotificationRequest): Promise<void> {
    const now = Date.now();
    await localNotifications().schedule({
      notifications: [{ id: now, title, body, schedule: { at: new Date(now + 100) } }],
    });
  }
}

export function createNotificationAdapter(kind: RuntimeKind): NotificationAdapter {
  if (kind === 'desktop') return new DesktopNotificationAdapter();
  if (isMobileRuntime(kind)) return new MobileNotificationAdapter();
  return new BrowserNotificationAdapter();
}

/** The adapter of the runtime this page runs in, chosen once at load. */
export const notificationAdapter: NotificationAdapter = createNotificationAdapter(detectRuntime());
