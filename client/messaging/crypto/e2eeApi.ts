// Service wrappers of end-to-end encryption: device registration, key
// bundles, one-time prekey consumption and switching a chat on. Ids go into
// paths URL-encoded.
import { apiClient, ServiceRefusal, type ApiEnvelope } from '../../foundation/http';

const seg = encodeURIComponent;

export interface DeviceRegistration {
  deviceId: string;
  platform: string;
  /** The device's public JSON Web Key as JSON text. */
  identityKey: string;
  signedPreKey: { keyId: number; key: string; signature: string };
  oneTimePreKeys: unknown[];
}

export interface KeyBundle {
  deviceId: string;
  /** JSON text of the device's public JSON Web Key. */
  identityKey: string;
  oneTimePreKey?: { keyId: string | number } | null;
}

function refuseUnsuccessful(body: ApiEnvelope<unknown> | undefined, failure: string): void {
  if (body?.success === false) throw new ServiceRefusal(body, failure);
}

/** Resolves once the service has accepted the device; its answer's content is not used. */
export async function registerDeviceOnService(registration: DeviceRegistration): Promise<void> {
  const response = await apiClient.post<ApiEnvelope<unknown>>('/e2ee/devices/register', registration);
  refuseUnsuccessful(response.data, 'Failed to register E2EE device');
}

function bundleList(value: unknown): KeyBundle[] {
  const bundles = (value as { bundles?: unknown } | null | undefined)?.bundles;
  return Array.isArray(bundles) ? (bundles as KeyBundle[]) : [];
}

/** The user's device key bundles, as the service lists them. */
export async function fetchKeyBundles(userId: string): Promise<KeyBundle[]> {
  const response = await apiClient.get<ApiEnvelope<{ bundles?: KeyBundle[] }>>(`/e2ee/prekeys/${seg(userId)}`);
  const body = response.data;
  refuseUnsuccessful(body, 'Failed to load E2EE key bundles');
  return bundleList(body?.data ?? body);
}

export async function consumePreKeyOnService(ownerUserId: string, deviceId: string, keyId: string | number) {
  const response = await apiClient.post<ApiEnvelope<unknown>>('/e2ee/prekeys/consume', {
    ownerUserId,
    deviceId,
    keyId,
  });
  refuseUnsuccessful(response.data, 'Failed to consume E2EE prekey');
}

export async function enableChatE2eeOnService(chatId: string): Promise<void> {
  const response = await apiClient.post<ApiEnvelope<unknown>>(`/e2ee/chats/${seg(chatId)}/enable`, {});
  refuseUnsuccessful(response.data, 'Failed to enable encryption');
}
