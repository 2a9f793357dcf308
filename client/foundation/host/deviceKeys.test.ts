import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { browserKeyVault, resetBrowserKeyVault, withDeviceKeyLock } from './deviceKeys';

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  resetBrowserKeyVault();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('browserKeyVault', () => {
  it('keeps a non-extractable key usable and unreadable', async () => {
    const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
    await browserKeyVault.put('cache-key', key);
    const stored = await browserKeyVault.get<CryptoKey>('cache-key');

    expect(stored?.extractable).toBe(false);
    await expect(crypto.subtle.exportKey('raw', stored!)).rejects.toThrow();
    const iv = new Uint8Array(12);
    const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, stored!, new Uint8Array([1, 2, 3]));
    const opened = await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, key, sealed);
    expect([...new Uint8Array(opened)]).toEqual([1, 2, 3]);
  });

  it('answers null for a missing name and forgets a removed one', async () => {
    expect(await browserKeyVault.get('nothing')).toBeNull();
    await browserKeyVault.put('x', { a: 1 });
    await browserKeyVault.remove('x');
    expect(await browserKeyVault.get('x')).toBeNull();
  });
});

// The pattern every key maker follows: read, and make only inside the lock
// after reading again.
async function getOrMake(store: Map<string, string>, made: string[], label: string): Promise<string> {
  const found = store.get('k');
  if (found) return found;
  return withDeviceKeyLock('k', async () => {
    const again = store.get('k');
    if (again) return again;
    await new Promise((resolve) => setTimeout(resolve, 1));
    made.push(label);
    store.set('k', label);
    return label;
  });
}

describe('withDeviceKeyLock', () => {
  it('lets concurrent first uses agree on one value without Web Locks', async () => {
    const store = new Map<string, string>();
    const made: string[] = [];
    const results = await Promise.all(['a', 'b', 'c'].map((label) => getOrMake(store, made, label)));
    expect(made).toEqual(['a']);
    expect(results).toEqual(['a', 'a', 'a']);
  });

  it('keeps the order after a task fails', async () => {
    const order: string[] = [];
    const failing = withDeviceKeyLock('f', async () => {
      order.push('first');
      throw new Error('broken');
    });
    const second = withDeviceKeyLock('f', async () => {
      order.push('second');
      return 2;
    });
    await expect(failing).rejects.toThrow('broken');
    expect(await second).toBe(2);
    expect(order).toEqual(['first', 'second']);
  });

  it('holds the named Web Lock where the engine has one', async () => {
    const request = vi.fn(async (_name: string, callback: () => Promise<unknown>) => callback());
    vi.stubGlobal('navigator', { locks: { request } });
    expect(await withDeviceKeyLock('identity', async () => 7)).toBe(7);
    expect(request).toHaveBeenCalledWith('zelta:identity', expect.any(Function));
  });
});
