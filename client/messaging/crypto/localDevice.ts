// Making this device ready for end-to-end encryption: its identity exists
// and the service has accepted it for the signed-in user. The registration
// mark is kept per device and per account, so a second account signed in on
// the same installation registers the device too.
import { PlatformStorage } from '../../foundation/host';
import { useAuthStore } from '../../foundation/session';
import { ensureDeviceIdentity, subtleCrypto, type DeviceIdentity } from './deviceIdentity';
import { registerDeviceOnService } from './e2eeApi';

const REGISTERED = '1';
const PLATFORM_TEXT_LIMIT = 120;

export function registrationMarkName(deviceId: string, userId: string): string {
  return `chat:e2ee:registered:v1:${deviceId}:${userId}`;
}

export function signedInUserId(): string | null {
  return useAuthStore.getState().user?.id ?? null;
}

function platformText(): string {
  const agent = typeof navigator === 'undefined' ? '' : (navigator.userAgent ?? '');
  return agent ? agent.slice(0, PLATFORM_TEXT_LIMIT) : 'web';
}

// Marks this page has seen set, and registrations in flight, by mark name:
// many messages decrypting at once share one request.
const registeredMarks = new Set<string>();
const registering = new Map<string, Promise<void>>();

async function register(identity: DeviceIdentity, mark: string): Promise<void> {
  if ((await PlatformStorage.getItem(mark)) !== REGISTERED) {
    const identityKey = JSON.stringify(identity.publicJwk);
    await registerDeviceOnService({
      deviceId: identity.deviceId,
      platform: platformText(),
      identityKey,
      signedPreKey: { keyId: 1, key: identityKey, signature: 'mvp-unsigned' },
      oneTimePreKeys: [],
    });
    await PlatformStorage.setItem(mark, REGISTERED);
  }
  registeredMarks.add(mark);
}

/** Registers the device for `userId` unless done; a failure reaches the caller and the next call tries again. */
export function ensureDeviceRegistered(identity: DeviceIdentity, userId: string): Promise<void> {
  const mark = registrationMarkName(identity.deviceId, userId);
  if (registeredMarks.has(mark)) return Promise.resolve();
  let pending = registering.get(mark);
  if (!pending) {
    pending = register(identity, mark).finally(() => registering.delete(mark));
    registering.set(mark, pending);
  }
  return pending;
}

/** The identity, registered for `userId`. */
export async function readyDevice(userId: string): Promise<DeviceIdentity> {
  const identity = await ensureDeviceIdentity();
  await ensureDeviceRegistered(identity, userId);
  return identity;
}

/**
 * Prepares the local device for the signed-in user and answers its id;
 * answers null where the Web Cryptography API is missing.
 */
export async function prepareLocalDevice(userId: string | null = signedInUserId()): Promise<string | null> {
  if (!subtleCrypto()) return null;
  if (!userId) throw new Error('No signed-in user to register the E2EE device for');
  return (await readyDevice(userId)).deviceId;
}

/** Forgets what this page knows of registrations (a new run, in tests). */
export function forgetRegistrations(): void {
  registeredMarks.clear();
  registering.clear();
}
