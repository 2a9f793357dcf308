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
export {
  BELOW_TITLE_BAR,
  PAGE_HEIGHT,
  PAGE_MIN_HEIGHT,
  TITLE_BAR_HEIGHT,
  TITLE_BAR_HEIGHT_PROPERTY,
} from './windowSize';
export { showInTitleBar, useTitleBarContent, type TitleBarContent } from './titleBarContent';
