// The key that encrypts cached windows and summaries at rest. It is made on
// first use, never rotated, and loaded once per run.
//
// Where the runtime has a protected store (desktop, mobile) the key is 32
// random bytes kept there as Base64 text, shared by every window of the app.
// A browser has no protected store, so there the key is a non-extractable
// `CryptoKey` in the browser key vault: scripts can use it but never read its
// bytes. A Base64 key left in web local storage moves into the vault once.
//
// Making a key runs under the device-key lock and reads the storage again
// inside it, so two windows starting together end up with one key.
import { PlatformStorage, browserKeyVault, keepsDeviceKeysAsText, withDeviceKeyLock } from '../../foundation/host';
import { base64ToBytes, bytesToBase64, canEncryptAtRest } from './cachePayload';

export const CACHE_KEY_NAME = 'zelta_chat_cache_encryption_key_v1';

const KEY_BYTES = 32;
const USAGES: KeyUsage[] = ['encrypt', 'decrypt'];

export interface CacheKeyStorage {
  keepsKeysAsText(): boolean;
  /** The protected text store (desktop, mobile). */
  text: Pick<typeof PlatformStorage, 'getItem' | 'setItem'>;
  /** The browser's key vault. */
  vault: Pick<typeof browserKeyVault, 'get' | 'put'>;
  /** Web local storage, where older versions left the key as text. */
  legacy: () => Pick<Storage, 'getItem' | 'removeItem'> | null;
  lock<T>(name: string, task: () => Promise<T>): Promise<T>;
}

function webLocalStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

const deviceStorage: CacheKeyStorage = {
  keepsKeysAsText: keepsDeviceKeysAsText,
  text: PlatformStorage,
  vault: browserKeyVault,
  legacy: webLocalStorage,
  lock: withDeviceKeyLock,
};

function importRawKey(base64: string): Promise<CryptoKey> {
  return crypto.subtle.importKey('raw', base64ToBytes(base64), { name: 'AES-GCM' }, false, USAGES);
}

async function textKey(storage: CacheKeyStorage): Promise<CryptoKey> {
  const stored =
    (await storage.text.getItem(CACHE_KEY_NAME)) ??
    (await storage.lock(CACHE_KEY_NAME, async () => {
      const again = await storage.text.getItem(CACHE_KEY_NAME);
      if (again !== null) return again;
      const made = bytesToBase64(crypto.getRandomValues(new Uint8Array(KEY_BYTES)));
      await storage.text.setItem(CACHE_KEY_NAME, made);
      return made;
    }));
  return importRawKey(stored);
}

const isCryptoKey = (value: unknown): value is CryptoKey =>
  typeof CryptoKey !== 'undefined' && value instanceof CryptoKey;

async function vaultKey(storage: CacheKeyStorage): Promise<CryptoKey> {
  const key =
    (await storage.vault.get<unknown>(CACHE_KEY_NAME).then((found) => (isCryptoKey(found) ? found : null))) ??
    (await storage.lock(CACHE_KEY_NAME, async () => {
      const again = await storage.vault.get<unknown>(CACHE_KEY_NAME);
      if (isCryptoKey(again)) return again;
      const legacy = storage.legacy()?.getItem(CACHE_KEY_NAME) ?? null;
      const made =
        legacy !== null
          ? await importRawKey(legacy)
          : await crypto.subtle.generateKey({ name: 'AES-GCM', length: KEY_BYTES * 8 }, false, USAGES);
      await storage.vault.put(CACHE_KEY_NAME, made);
      return made;
    }));
  // Once the vault holds a key, a text copy in web storage is only a leak.
  storage.legacy()?.removeItem(CACHE_KEY_NAME);
  return key;
}

/**
 * A loader of the cache key: the first call loads or makes it, later calls
 * answer the same key. Answers null, for the rest of the run, when the
 * runtime cannot encrypt or the key cannot be loaded.
 */
export function createCacheKeyLoader(storage: CacheKeyStorage = deviceStorage): () => Promise<CryptoKey | null> {
  let loading: Promise<CryptoKey | null> | null = null;
  return () => {
    loading ??= (async () => {
      if (!canEncryptAtRest()) return null;
      try {
        return storage.keepsKeysAsText() ? await textKey(storage) : await vaultKey(storage);
      } catch (error) {
        console.warn('[ChatCache] The cache key could not be loaded; caching without encryption:', error);
        return null;
      }
    })();
    return loading;
  };
}
