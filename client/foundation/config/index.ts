// Build-time settings and the chat flags: the only place that reads the
// values the build recorded.
export {
  API_URL,
  WS_URL,
  PUBLIC_WEB_URL,
  TURN_URL,
  TURN_URLS,
  TURN_USERNAME,
  TURN_CREDENTIAL,
  USE_MOCK_API,
  DISABLE_SOCKET,
  BUILD_SETTING_NAMES,
  buildSettings,
  type BuildSettingName,
  type BuildSettings,
} from './buildSettings';
export {
  getChatFlags,
  isChatFlagEnabled,
  parseChatFlags,
  parseFlag,
  type ChatFlagName,
  type ChatFlags,
  type ChatFlagsDiagnostics,
} from './chatFlags';
