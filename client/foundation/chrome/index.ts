export { DesktopTitleBar, type DesktopTitleBarProps } from './DesktopTitleBar';
export {
  DesktopConnectionStatus,
  connectionBadge,
  type DesktopConnectionStatusProps,
  type SocketStatus,
  type ConnectionBadge,
  type ConnectionTone,
} from './DesktopConnectionStatus';
export { installLinkInterception, isExternalAddress } from './linkInterception';
export { installPageSettings, DESKTOP_BODY_CLASS } from './pageSettings';
