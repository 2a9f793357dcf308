// Camera, microphone and notification permissions. Only the mobile hosts gate
// them; everywhere else the browser asks at the moment of use.
import { detectRuntime, isMobileRuntime } from '../runtime/detectRuntime';
import { mobilePlugin } from '../runtime/mobileHost';
import { localNotifications, toPermissionState, type NotificationPermissionState } from './notifications';

export interface DevicePermissions {
  camera: NotificationPermissionState;
  microphone: NotificationPermissionState;
  notifications: NotificationPermissionState;
}

export interface DevicePermissionRequest {
  camera?: boolean;
  microphone?: boolean;
  notifications?: boolean;
}

interface CameraPlugin {
  checkPermissions(): Promise<{ camera: string }>;
  requestPermissions(options: { permissions: ['camera'] }): Promise<{ camera: string }>;
}

interface PermissionsPlugin {
  checkMicrophone(): Promise<{ microphone: string }>;
  requestMicrophone(): Promise<{ microphone: string }>;
  openAppSettings(): Promise<{ opened?: boolean } | undefined>;
}

const ALL_GRANTED: DevicePermissions = { camera: 'granted', microphone: 'granted', notifications: 'granted' };

function requirePlugin<T extends object>(name: string): T {
  const plugin = mobilePlugin<T>(name);
  if (!plugin) throw new Error(`${name} is not available`);
  return plugin;
}

/** Runs one permission step; a failure is logged and leaves `fallback`. */
async function step<T>(what: string, run: () => Promise<T>, fallback: T): Promise<T> {
  try {
    return await run();
  } catch (error) {
    console.warn(`[DevicePermissions] Failed to ${what}:`, error);
    return fallback;
  }
}

export async function queryDevicePermissions(): Promise<DevicePermissions> {
  const kind = detectRuntime();
  if (!isMobileRuntime(kind)) return { ...ALL_GRANTED };
  const android = kind === 'mobile-android';
  const start: DevicePermissions = {
    camera: 'default',
    microphone: android ? 'default' : 'granted',
    notifications: 'default',
  };
  const camera = await step(
    'read camera permission',
    async () => toPermissionState((await requirePlugin<CameraPlugin>('Camera').checkPermissions()).camera),
    start.camera,
  );
  const microphone = android
    ? await step(
        'read microphone permission',
        async () =>
          toPermissionState((await requirePlugin<PermissionsPlugin>('ZeltaPermissions').checkMicrophone()).microphone),
        start.microphone,
      )
    : start.microphone;
  const notifications = await step(
    'read notification permission',
    async () => toPermissionState((await localNotifications().checkPermissions()).display),
    start.notifications,
  );
  return { camera, microphone, notifications };
}

export async function requestDevicePermissions({
  camera = true,
  microphone = true,
  notifications = true,
}: DevicePermissionRequest = {}): Promise<DevicePermissions> {
  const kind = detectRuntime();
  if (!isMobileRuntime(kind)) return { ...ALL_GRANTED };
  if (notifications) {
    await step('request notification permission', () => localNotifications().requestPermissions(), null);
  }
  if (camera) {
    await step(
      'request camera permission',
      () => requirePlugin<CameraPlugin>('Camera').requestPermissions({ permissions: ['camera'] }),
      null,
    );
  }
  if (microphone && kind === 'mobile-android') {
    await step(
      'request microphone permission',
      () => requirePlugin<PermissionsPlugin>('ZeltaPermissions').requestMicrophone(),
      null,
    );
  }
  return queryDevicePermissions();
}

/** Opens the system settings page of the app; whether it was opened. */
export async function openAppSettings(): Promise<boolean> {
  const kind = detectRuntime();
  if (kind === 'mobile-android') {
    return step(
      'open app settings',
      async () => (await requirePlugin<PermissionsPlugin>('ZeltaPermissions').openAppSettings())?.opened ?? true,
      false,
    );
  }
  if (kind === 'mobile-ios') {
    window.location.assign('app-settings:');
    return true;
  }
  return false;
}
