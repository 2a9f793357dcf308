export {
  invokeHost,
  invokeDesktop,
  hostBridge,
  isDesktopHost,
  hostErrorText,
  HOST_UNAVAILABLE,
  type ZeltaHostBridge,
} from './hostBridge';
export type { HostCommand, HostCommandMap, HostArgs, HostResult, NoArgsCommand, StoreLookup } from './hostCommands';
export {
  logToHost,
  isPaneSmokeTriggered,
  clearPaneSmokeTrigger,
  syncTrayUnread,
  openDetachedWindow,
  syncDetachedWindow,
  returnDetachedWindowToMain,
  saveBlobWithDialog,
  openExternalUrl,
  type HostLogLevel,
  type DetachedWindowRequest,
} from './desktopCommands';
export { AUTH_STORE_PATH } from './protectedStorage';
export {
  browserKeyVault,
  keepsDeviceKeysAsText,
  withDeviceKeyLock,
  resetBrowserKeyVault,
  DEVICE_KEY_DATABASE,
} from './deviceKeys';
export {
  NativeSessionStorage,
  PlatformStorage,
  ACCESS_TOKEN_KEY,
  REFRESH_TOKEN_KEY,
  BIOMETRIC_FLAG_KEY,
} from './secureStorage';
export {
  notificationAdapter,
  createNotificationAdapter,
  toPermissionState,
  DesktopNotificationAdapter,
  MobileNotificationAdapter,
  BrowserNotificationAdapter,
  type NotificationAdapter,
  type NotificationPermissionState,
  type NotificationRequest,
} from './notifications';
export {
  queryDevicePermissions,
  requestDevicePermissions,
  openAppSettings,
  type DevicePermissions,
  type DevicePermissionRequest,
} from './devicePermissions';
export {
  getRuntimeAppInfo,
  getNetworkInfo,
  getBatteryInfo,
  type RuntimeAppInfo,
  type NetworkInfo,
  type NetworkType,
  type BatteryInfo,
} from './deviceInfo';
export {
  IncomingCallActions,
  PushSupport,
  NotificationNavigation,
  ShareIntent,
  Biometrics,
  type CallAction,
  type CallActionKind,
  type PushStatus,
  type NotificationNavigationTarget,
  type SharedContent,
  type ShareTarget,
} from './mobileBridges';
