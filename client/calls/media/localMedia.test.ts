import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DevicePermissions } from '../../foundation/host';
import {
  MEDIA_TEXTS,
  acquireLocalMedia,
  constraintCandidates,
  type LocalMediaEnvironment,
  type MobilePermissionGate,
} from './localMedia';
import { asStream, deferred, fakeDevice, fakeStream } from './testDoubles';

const DESKTOP_UA = 'Mozilla/5.0 (X11; Linux x86_64)';
const PHONE_UA = 'Mozilla/5.0 (Linux; Android 14)';

function denied(name: string): Error {
  const error = new Error('denied');
  error.name = name;
  return error;
}

function environment(
  getUserMedia: (c: MediaStreamConstraints) => Promise<MediaStream>,
  extra: Partial<Omit<LocalMediaEnvironment, 'mediaDevices'>> = {},
) {
  return {
    mediaDevices: { getUserMedia: vi.fn(getUserMedia), enumerateDevices: vi.fn(async () => [] as MediaDeviceInfo[]) },
    userAgent: DESKTOP_UA,
    mobilePermissions: null,
    ...extra,
  };
}

function gate(
  query: Partial<DevicePermissions>,
  request: Partial<DevicePermissions> = {},
): MobilePermissionGate & { openSettings: ReturnType<typeof vi.fn> } {
  const all = { camera: 'granted', microphone: 'granted', notifications: 'granted' } as DevicePermissions;
  return {
    query: vi.fn(async () => ({ ...all, ...query })),
    request: vi.fn(async () => ({ ...all, ...request })),
    openSettings: vi.fn(async () => true),
  };
}

const NO_PREFERENCE = { preferredCamera: '', preferredMicrophone: '' };

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('constraintCandidates', () => {
  it.each([
    {
      name: 'desktop without preferences: HD, any camera, then the other cameras',
      userAgent: DESKTOP_UA,
      request: NO_PREFERENCE,
      audio: true,
      videos: [
        { width: { ideal: 1280 }, height: { ideal: 720 } },
        true,
        { deviceId: { exact: 'cam-1' } },
        { deviceId: { exact: 'cam-2' } },
      ],
    },
    {
      name: 'desktop with a preferred camera and microphone skips that camera in the extra sets',
      userAgent: DESKTOP_UA,
      request: { preferredCamera: 'cam-1', preferredMicrophone: 'mic-9' },
      audio: { deviceId: { exact: 'mic-9' } },
      videos: [{ deviceId: { exact: 'cam-1' } }, true, { deviceId: { exact: 'cam-2' } }],
    },
    {
      name: 'phone without preferences: front camera, ideally front, any camera',
      userAgent: PHONE_UA,
      request: NO_PREFERENCE,
      audio: true,
      videos: [
        { facingMode: 'user' },
        { facingMode: { ideal: 'user' } },
        true,
        { deviceId: { exact: 'cam-1' } },
        { deviceId: { exact: 'cam-2' } },
      ],
    },
  ])('$name', async ({ userAgent, request, audio, videos }) => {
    const enumerateDevices = async () => [
      fakeDevice('videoinput', 'cam-1'),
      fakeDevice('audioinput', 'mic-1'),
      fakeDevice('videoinput', ''),
      fakeDevice('videoinput', 'cam-2'),
    ];
    const sets = await constraintCandidates(request, {
      mediaDevices: { getUserMedia: vi.fn(), enumerateDevices },
      userAgent,
    });
    expect(sets).toEqual(videos.map((video) => ({ audio, video })));
  });
});

describe('acquireLocalMedia', () => {
  it.each([
    { name: 'NotAllowedError', error: 'NotAllowedError' },
    { name: 'PermissionDeniedError', error: 'PermissionDeniedError' },
    { name: 'SecurityError', error: 'SecurityError' },
  ])('stops at once with the browser text on $name', async ({ error }) => {
    const env = environment(async () => {
      throw denied(error);
    });
    await expect(acquireLocalMedia(NO_PREFERENCE, env)).rejects.toThrow(MEDIA_TEXTS.deniedBrowser);
    expect(env.mediaDevices.getUserMedia).toHaveBeenCalledTimes(1);
  });

  it('in the mobile runtimes a refusal opens the app settings and says so', async () => {
    const permissions = gate({});
    const env = environment(
      async () => {
        throw denied('NotAllowedError');
      },
      { mobilePermissions: permissions, userAgent: PHONE_UA },
    );
    await expect(acquireLocalMedia(NO_PREFERENCE, env)).rejects.toThrow(MEDIA_TEXTS.deniedMobile);
    expect(permissions.openSettings).toHaveBeenCalledTimes(1);
    expect(env.mediaDevices.getUserMedia).toHaveBeenCalledTimes(1);
  });

  it.each([
    {
      name: 'a camera blocked in system settings',
      query: { camera: 'denied' as const },
      request: {},
      text: MEDIA_TEXTS.blockedBySystem,
    },
    {
      name: 'a microphone not granted on request',
      query: {},
      request: { microphone: 'default' as const },
      text: MEDIA_TEXTS.permissionsRequired,
    },
  ])('mobile pre-check: $name fails before asking for media', async ({ query, request, text }) => {
    const permissions = gate(query, request);
    const env = environment(async () => asStream(fakeStream('audio', 'video')), { mobilePermissions: permissions });
    await expect(acquireLocalMedia(NO_PREFERENCE, env)).rejects.toThrow(text);
    expect(permissions.openSettings).toHaveBeenCalled();
    expect(env.mediaDevices.getUserMedia).not.toHaveBeenCalled();
  });

  it('asks the mobile host for camera and microphone only', async () => {
    const permissions = gate({});
    await acquireLocalMedia(
      NO_PREFERENCE,
      environment(async () => asStream(fakeStream('audio')), { mobilePermissions: permissions }),
    );
    expect(permissions.request).toHaveBeenCalledWith({ camera: true, microphone: true, notifications: false });
  });

  it('moves on after a timeout and stops a stream that arrives too late', async () => {
    const late = deferred<MediaStream>();
    const lateStream = fakeStream('audio', 'video');
    const onTime = fakeStream('audio', 'video');
    const env = environment(async () => asStream(onTime));
    env.mediaDevices.getUserMedia.mockImplementationOnce(() => late.promise);
    const acquiring = acquireLocalMedia(NO_PREFERENCE, env);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await acquiring).toBe(onTime);
    expect(env.mediaDevices.getUserMedia).toHaveBeenCalledTimes(2);

    late.resolve(asStream(lateStream));
    await vi.advanceTimersByTimeAsync(0);
    expect(lateStream.getTracks().every((track) => track.stopped)).toBe(true);
    expect(onTime.getTracks().some((track) => track.stopped)).toBe(false);
  });

  it('fails with the last error when every set fails', async () => {
    const failures = [new Error('first'), new Error('OverconstrainedError'), new Error('last')];
    const env = environment(async () => {
      throw failures.shift();
    });
    await expect(acquireLocalMedia(NO_PREFERENCE, env)).rejects.toThrow('OverconstrainedError');
    // Desktop without extra cameras: two sets only, so the second failure is the last.
    expect(env.mediaDevices.getUserMedia).toHaveBeenCalledTimes(2);
  });

  it('names the timeout when the last set times out', async () => {
    const env = environment(() => new Promise<MediaStream>(() => undefined));
    const acquiring = acquireLocalMedia(NO_PREFERENCE, env);
    const outcome = expect(acquiring).rejects.toThrow(MEDIA_TEXTS.timeout);
    await vi.advanceTimersByTimeAsync(20_000);
    await outcome;
  });
});
