import { afterEach, describe, expect, it, vi } from 'vitest';
import { apiClient } from '../../foundation/http';
import {
  consumePreKeyOnService,
  enableChatE2eeOnService,
  fetchKeyBundles,
  registerDeviceOnService,
  type DeviceRegistration,
} from './e2eeApi';

const answer = (data: unknown) => ({ status: 200, data, headers: new Headers() });

const registration: DeviceRegistration = {
  deviceId: 'dev1',
  platform: 'web',
  identityKey: '{"kty":"EC"}',
  signedPreKey: { keyId: 1, key: '{"kty":"EC"}', signature: 'mvp-unsigned' },
  oneTimePreKeys: [],
};
const bundle = { deviceId: 'dev2', identityKey: '{"kty":"EC"}', oneTimePreKey: { keyId: 4 } };

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the encryption endpoints', () => {
  it.each<[string, () => Promise<unknown>, 'get' | 'post', string, unknown[]]>([
    [
      'register a device',
      () => registerDeviceOnService(registration),
      'post',
      '/e2ee/devices/register',
      [registration],
    ],
    ['key bundles of a user', () => fetchKeyBundles('user 1'), 'get', '/e2ee/prekeys/user%201', []],
    [
      'consume a one-time prekey',
      () => consumePreKeyOnService('u2', 'dev2', 4),
      'post',
      '/e2ee/prekeys/consume',
      [{ ownerUserId: 'u2', deviceId: 'dev2', keyId: 4 }],
    ],
    ['switch a chat on', () => enableChatE2eeOnService('c/1'), 'post', '/e2ee/chats/c%2F1/enable', [{}]],
  ])('%s', async (_name, call, method, url, body) => {
    const request = vi.spyOn(apiClient, method).mockResolvedValue(answer({ success: true, data: {} }));
    await call();
    expect(request).toHaveBeenCalledWith(url, ...body);
  });

  it.each<[string, unknown, unknown[]]>([
    ['in the envelope', { success: true, data: { bundles: [bundle] } }, [bundle]],
    ['without any', { success: true, data: {} }, []],
  ])('reads the bundles %s', async (_name, body, expected) => {
    vi.spyOn(apiClient, 'get').mockResolvedValue(answer(body));
    expect(await fetchKeyBundles('u2')).toEqual(expected);
  });

  it.each<[string, () => Promise<unknown>, 'get' | 'post']>([
    ['registration', () => registerDeviceOnService(registration), 'post'],
    ['bundles', () => fetchKeyBundles('u2'), 'get'],
    ['switching on', () => enableChatE2eeOnService('c1'), 'post'],
  ])('a refused %s fails with the service text', async (_name, call, method) => {
    vi.spyOn(apiClient, method).mockResolvedValue(answer({ success: false, error: 'Not a member' }));
    await expect(call()).rejects.toThrow('Not a member');
  });
});
