// The media half of a call: ICE servers, local media, the peer connection
// with its phases and timers, and the incoming signalling.
export {
  CallSessionManagerProvider,
  useCallSessionManager,
  type CallSessionManagerValue,
  type CallSignalSocket,
} from './CallSessionManagerProvider';
export { CallSignallingBridge } from './CallSignallingBridge';
export {
  getIceConfiguration,
  createIceConfigurationSource,
  type IceConfiguration,
  type IceServerEntry,
} from './iceConfiguration';
export { isMobileUserAgent } from './localMedia';
export { CALL_DURATION_LIMIT_REASON, type MediaCapabilities, type MediaPhase, type MediaSession } from './mediaSession';
