// Camera and microphone for a call: the mobile hosts' permission gate first,
// then an ordered list of constraint sets, each tried against a time limit.
// A permission refusal ends the search at once; anything else moves on.
import type { DevicePermissionRequest, DevicePermissions } from '../../foundation/host';

export const GET_USER_MEDIA_TIMEOUT_MS = 10_000;

export const MEDIA_TEXTS = {
  blockedBySystem:
    'Camera or microphone access is blocked by system settings. Please allow both permissions and return to the app.',
  permissionsRequired:
    'Camera and microphone permissions are required for calls. Opened app settings so you can grant access.',
  deniedMobile: 'Camera/microphone permission denied. Please allow access in app settings.',
  deniedBrowser: 'Camera/microphone permission denied. Please allow access in your browser site settings.',
  timeout: 'getUserMedia timeout',
  failed: 'Failed to acquire local media',
} as const;

const PERMISSION_ERRORS = new Set(['NotAllowedError', 'PermissionDeniedError', 'SecurityError']);

export interface MobilePermissionGate {
  query(): Promise<DevicePermissions>;
  request(request: DevicePermissionRequest): Promise<DevicePermissions>;
  openSettings(): Promise<unknown>;
}

export interface LocalMediaRequest {
  preferredCamera: string;
  preferredMicrophone: string;
}

export interface LocalMediaEnvironment {
  mediaDevices: Pick<MediaDevices, 'getUserMedia' | 'enumerateDevices'>;
  userAgent: string;
  /** Present in the mobile runtimes only. */
  mobilePermissions: MobilePermissionGate | null;
  timeoutMs?: number;
}

/** Android, iPhone, iPad or iPod in the user agent. */
export function isMobileUserAgent(userAgent: string): boolean {
  return /android|iphone|ipad|ipod/i.test(userAgent);
}

function audioConstraint(preferredMicrophone: string): MediaTrackConstraints | boolean {
  return preferredMicrophone ? { deviceId: { exact: preferredMicrophone } } : true;
}

/** The constraint sets to try, in order. */
export async function constraintCandidates(
  request: LocalMediaRequest,
  env: Pick<LocalMediaEnvironment, 'mediaDevices' | 'userAgent'>,
): Promise<MediaStreamConstraints[]> {
  const audio = audioConstraint(request.preferredMicrophone);
  const camera = request.preferredCamera;
  const exactCamera = camera ? { deviceId: { exact: camera } } : null;
  const videos: (MediaTrackConstraints | boolean)[] = isMobileUserAgent(env.userAgent)
    ? [exactCamera ?? { facingMode: 'user' }, exactCamera ?? { facingMode: { ideal: 'user' } }, true]
    : [exactCamera ?? { width: { ideal: 1280 }, height: { ideal: 720 } }, true];
  try {
    const devices = await env.mediaDevices.enumerateDevices();
    for (const device of devices) {
      if (device.kind === 'videoinput' && device.deviceId && device.deviceId !== camera) {
        videos.push({ deviceId: { exact: device.deviceId } });
      }
    }
  } catch (error) {
    console.warn('Failed to enumerate video inputs for fallback:', error);
  }
  return videos.map((video) => ({ audio, video }));
}

export function stopStream(stream: MediaStream | null | undefined): void {
  stream?.getTracks().forEach((track) => track.stop());
}

/**
 * One `getUserMedia` raced against the time limit. A stream that arrives after
 * the limit has no taker, so its tracks are stopped as soon as it comes.
 */
export function getUserMediaWithin(
  mediaDevices: Pick<MediaDevices, 'getUserMedia'>,
  constraints: MediaStreamConstraints,
  timeoutMs: number,
): Promise<MediaStream> {
  return new Promise((resolve, reject) => {
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      reject(new Error(MEDIA_TEXTS.timeout));
    }, timeoutMs);
    mediaDevices.getUserMedia(constraints).then(
      (stream) => {
        if (timedOut) {
          stopStream(stream);
          return;
        }
        clearTimeout(timer);
        resolve(stream);
      },
      (error: unknown) => {
        if (timedOut) return;
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

async function passMobilePermissionGate(gate: MobilePermissionGate): Promise<void> {
  const current = await gate.query();
  if (current.camera === 'denied' || current.microphone === 'denied') {
    await gate.openSettings();
    throw new Error(MEDIA_TEXTS.blockedBySystem);
  }
  const granted = await gate.request({ camera: true, microphone: true, notifications: false });
  if (granted.camera !== 'granted' || granted.microphone !== 'granted') {
    await gate.openSettings();
    throw new Error(MEDIA_TEXTS.permissionsRequired);
  }
}

function errorName(error: unknown): string {
  return typeof error === 'object' && error !== null && 'name' in error ? String(error.name) : '';
}

/** The local camera and microphone stream, or a failure with the text to show. */
export async function acquireLocalMedia(request: LocalMediaRequest, env: LocalMediaEnvironment): Promise<MediaStream> {
  if (env.mobilePermissions) await passMobilePermissionGate(env.mobilePermissions);
  const timeoutMs = env.timeoutMs ?? GET_USER_MEDIA_TIMEOUT_MS;
  let lastError: unknown = null;
  for (const constraints of await constraintCandidates(request, env)) {
    try {
      return await getUserMediaWithin(env.mediaDevices, constraints, timeoutMs);
    } catch (error) {
      if (PERMISSION_ERRORS.has(errorName(error))) {
        if (env.mobilePermissions) {
          await env.mobilePermissions.openSettings();
          throw new Error(MEDIA_TEXTS.deniedMobile);
        }
        throw new Error(MEDIA_TEXTS.deniedBrowser);
      }
      lastError = error;
    }
  }
  throw lastError instanceof Error ? lastError : new Error(MEDIA_TEXTS.failed);
}
