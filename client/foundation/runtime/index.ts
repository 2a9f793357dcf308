export {
  detectRuntime,
  detectRuntimeMobileFirst,
  hasDesktopSigns,
  runtimeFromSigns,
  runtimeFromSignsMobileFirst,
  currentRuntimeSigns,
  isMobileRuntime,
  DESKTOP_SCHEME,
  DESKTOP_USER_AGENT_MARK,
  type RuntimeKind,
  type RuntimeSigns,
} from './detectRuntime';
export { useRuntime, runtimeFlags, type RuntimeFlags } from './useRuntime';
export { mobileHost, mobilePlatform, mobilePlugin, type MobilePlatform, type ZeltaMobileHost } from './mobileHost';
