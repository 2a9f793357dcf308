import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { browserKeyVault, resetBrowserKeyVault, withDeviceKeyLock } from '../../foundation/host';
import { CACHE_KEY_NAME, createCacheKeyLoader, type CacheKeyStorage } from './cacheKey';
import { base64ToBytes, bytesToBase64, openList, sealList } from './cachePayload';

/** A protected text store shared by the "windows" of one test. */
function textStore(values = new Map<string, string>()) {
  return {
    values,
    getItem: vi.fn(async (name: string) => values.get(name) ?? null),
    setItem: vi.fn(async (name: string, value: string) => void values.set(name, value)),
  };
}

function storage(keepsKeysAsText: boolean, text = textStore()): CacheKeyStorage {
  return {
    keepsKeysAsText: () => keepsKeysAsText,
    text,
    vault: browserKeyVault,
    legacy: () => localStorage,
    lock: withDeviceKeyLock,
  };
}

/** Whether `a` opens what `b` sealed: the same key. */
async function sameKey(a: CryptoKey | null, b: CryptoKey | null): Promise<boolean> {
  if (!a || !b) return false;
  return (await openList(a, await sealList(b, ['x']))) !== null;
}

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  resetBrowserKeyVault();
  localStorage.clear();
});

describe('the cache key where the runtime has a protected store', () => {
  it('is made once as 32 random bytes in Base64, imported non-extractable, and found again by the next run', async () => {
    const text = textStore();
    const key = await createCacheKeyLoader(storage(true, text))();

    expect(base64ToBytes(text.values.get(CACHE_KEY_NAME)!)).toHaveLength(32);
    expect(key).toMatchObject({ extractable: false, algorithm: { name: 'AES-GCM', length: 256 } });
    const nextRun = await createCacheKeyLoader(storage(true, text))();
    expect(await sameKey(key, nextRun)).toBe(true);
    expect(text.setItem).toHaveBeenCalledTimes(1);
  });

  it('is loaded once per run', async () => {
    const text = textStore();
    const load = createCacheKeyLoader(storage(true, text));
    expect(await load()).toBe(await load());
    expect(text.getItem).toHaveBeenCalledTimes(2); // before and inside the lock, on the first load only
  });
});

describe('the cache key in a browser', () => {
  it('is a non-extractable CryptoKey in the vault, and no key text is left in web storage', async () => {
    const key = await createCacheKeyLoader(storage(false))();

    expect(key).toBeInstanceOf(CryptoKey);
    expect(key?.extractable).toBe(false);
    await expect(crypto.subtle.exportKey('raw', key!)).rejects.toThrow();
    expect(await sameKey(await browserKeyVault.get<CryptoKey>(CACHE_KEY_NAME), key)).toBe(true);
    expect(localStorage.getItem(CACHE_KEY_NAME)).toBeNull();
  });

  it('takes over a Base64 key left in web storage, so what it sealed still opens', async () => {
    const raw = crypto.getRandomValues(new Uint8Array(32));
    localStorage.setItem(CACHE_KEY_NAME, bytesToBase64(raw));
    const legacyKey = await crypto.subtle.importKey('raw', raw, 'AES-GCM', false, ['encrypt', 'decrypt']);

    const key = await createCacheKeyLoader(storage(false))();

    expect(await sameKey(key, legacyKey)).toBe(true);
    expect(key?.extractable).toBe(false);
    expect(localStorage.getItem(CACHE_KEY_NAME)).toBeNull();
    expect(await sameKey(await browserKeyVault.get<CryptoKey>(CACHE_KEY_NAME), legacyKey)).toBe(true);
  });

  it('leaves the run without a key when the vault fails, without asking again', async () => {
    const get = vi.fn(async () => {
      throw new Error('vault closed');
    });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const load = createCacheKeyLoader({ ...storage(false), vault: { get, put: browserKeyVault.put } });
    expect(await load()).toBeNull();
    expect(await load()).toBeNull();
    expect(get).toHaveBeenCalledTimes(1);
  });
});

describe('two windows starting at once', () => {
  it.each([
    ['with a protected store', true],
    ['in a browser', false],
  ])('share one key %s', async (_name, keepsKeysAsText) => {
    const text = textStore();
    const keys = await Promise.all([1, 2, 3].map(() => createCacheKeyLoader(storage(keepsKeysAsText, text))()));

    expect(await sameKey(keys[0], keys[1])).toBe(true);
    expect(await sameKey(keys[0], keys[2])).toBe(true);
    if (keepsKeysAsText) expect(text.setItem).toHaveBeenCalledTimes(1);
  });
});
