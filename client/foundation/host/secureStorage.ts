// Session secrets (`NativeSessionStorage`) and other secrets by key
// (`PlatformStorage`). Both live in the runtime's protected storage; in the
// web runtime the session tokens are not kept at all, while other keys use
// web local storage.
import { isMobileRuntime } from '../runtime/detectRuntime';
import { protectedStoreFor } from './protectedStorage';

export const ACCESS_TOKEN_KEY = 'zelta.mobile.auth.token';
export const REFRESH_TOKEN_KEY = 'zelta.native.auth.refresh.token';
export const BIOMETRIC_FLAG_KEY = 'zelta.mobile.biometric.enabled';

async function readSecret(name: string): Promise<string | null> {
  return (await protectedStoreFor('NativeSessionStorage')?.read(name)) ?? null;
}

async function writeSecret(name: string, value: string | null): Promise<void> {
  await protectedStoreFor('NativeSessionStorage')?.write(name, value);
}

export const NativeSessionStorage = {
  getToken: (): Promise<string | null> => readSecret(ACCESS_TOKEN_KEY),
  setToken: (token: string | null): Promise<void> => writeSecret(ACCESS_TOKEN_KEY, token),
  clearToken: (): Promise<void> => writeSecret(ACCESS_TOKEN_KEY, null),

  getRefreshToken: (): Promise<string | null> => readSecret(REFRESH_TOKEN_KEY),
  setRefreshToken: (token: string | null): Promise<void> => writeSecret(REFRESH_TOKEN_KEY, token),
  clearRefreshToken: (): Promise<void> => writeSecret(REFRESH_TOKEN_KEY, null),

  async clearAll(): Promise<void> {
    await Promise.all([writeSecret(ACCESS_TOKEN_KEY, null), writeSecret(REFRESH_TOKEN_KEY, null)]);
  },

  /** Mobile only; elsewhere the flag is not kept. */
  async setBiometricEnabled(enabled: boolean): Promise<void> {
    if (isMobileRuntime()) await writeSecret(BIOMETRIC_FLAG_KEY, enabled ? '1' : '0');
  },

  /** Mobile only; false elsewhere. */
  async isBiometricEnabled(): Promise<boolean> {
    return isMobileRuntime() && (await readSecret(BIOMETRIC_FLAG_KEY)) === '1';
  },
};

function webStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/**
 * Secrets under arbitrary keys (chat cache key, device identity). `clear`
 * empties the whole protected store of the runtime, session tokens included.
 */
export const PlatformStorage = {
  async getItem(key: string): Promise<string | null> {
    const store = protectedStoreFor('PlatformStorage');
    return store ? store.read(key) : (webStorage()?.getItem(key) ?? null);
  },

  async setItem(key: string, value: string): Promise<void> {
    const store = protectedStoreFor('PlatformStorage');
    if (store) await store.write(key, value);
    else webStorage()?.setItem(key, value);
  },

  async removeItem(key: string): Promise<void> {
    const store = protectedStoreFor('PlatformStorage');
    if (store) await store.write(key, null);
    else webStorage()?.removeItem(key);
  },

  async clear(): Promise<void> {
    const store = protectedStoreFor('PlatformStorage');
    if (store) await store.clear();
    else webStorage()?.clear();
  },
};
