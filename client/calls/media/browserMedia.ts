// The page's media APIs as the session manager needs them. Without
// `navigator.mediaDevices` (an insecure page) every request fails as an
// acquisition failure.
import { openAppSettings, queryDevicePermissions, requestDevicePermissions } from '../../foundation/host';
import { isMobileRuntime } from '../../foundation/runtime';
import type { CallSessionDeps } from './callSessionManager';
import { getIceConfiguration } from './iceConfiguration';
import { MEDIA_TEXTS, acquireLocalMedia, type MobilePermissionGate } from './localMedia';

function mediaDevices(): MediaDevices {
  const devices = typeof navigator === 'undefined' ? undefined : navigator.mediaDevices;
  if (!devices) throw new Error(MEDIA_TEXTS.failed);
  return devices;
}

const mobilePermissionGate: MobilePermissionGate = {
  query: queryDevicePermissions,
  request: requestDevicePermissions,
  openSettings: openAppSettings,
};

/** Everything but the socket, the user id and the call end, taken from the page. */
export const browserMediaDeps: Omit<CallSessionDeps, 'emit' | 'localUserId' | 'endCallForLimit'> = {
  getIceConfiguration,
  acquireLocalMedia: async (request) =>
    acquireLocalMedia(request, {
      mediaDevices: mediaDevices(),
      userAgent: navigator.userAgent,
      mobilePermissions: isMobileRuntime() ? mobilePermissionGate : null,
    }),
  createPeerConnection: (configuration) => new RTCPeerConnection(configuration),
  createMediaStream: () => new MediaStream(),
  getUserMedia: async (constraints) => mediaDevices().getUserMedia(constraints),
  enumerateDevices: async () => mediaDevices().enumerateDevices(),
};
