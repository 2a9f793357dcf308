// Each test loads the storage modules afresh: the host store is opened once
// per page, and a module instance stands for one page.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeDesktopHost, withFakeDesktopHost, type FakeDesktopHost } from './fakeDesktopHost';

const STORE = 'zelta-auth.store.json';
const ACCESS = 'zelta.mobile.auth.token';
const REFRESH = 'zelta.native.auth.refresh.token';

async function loadStorage() {
  vi.resetModules();
  return import('./secureStorage');
}

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('NativeSessionStorage on the desktop', () => {
  let host: FakeDesktopHost;
  withFakeDesktopHost((installed) => (host = installed));

  it('opens the store once with automatic saving', async () => {
    const { NativeSessionStorage } = await loadStorage();
    await NativeSessionStorage.setToken('t-1');
    await NativeSessionStorage.getRefreshToken();
    expect(host.commands('plugin:store|load')).toEqual([
      { command: 'plugin:store|load', args: { path: STORE, autoSave: true } },
    ]);
  });

  it('moves a token found in web storage into the store on first read', async () => {
    localStorage.setItem(ACCESS, 'legacy-token');
    const { NativeSessionStorage } = await loadStorage();

    await expect(NativeSessionStorage.getToken()).resolves.toBe('legacy-token');
    expect(localStorage.getItem(ACCESS)).toBeNull();
    expect(host.stores.get(STORE)?.get(ACCESS)).toBe('legacy-token');
    expect(host.commands('plugin:store|save')).toHaveLength(1);
    await expect(NativeSessionStorage.getToken()).resolves.toBe('legacy-token');
  });

  it('prefers the stored value and leaves nothing to move', async () => {
    const { NativeSessionStorage } = await loadStorage();
    await NativeSessionStorage.setRefreshToken('stored');
    localStorage.setItem(REFRESH, 'stale');
    await expect(NativeSessionStorage.getRefreshToken()).resolves.toBe('stored');
  });

  it('writes to the store, saves at once and deletes the web copy', async () => {
    localStorage.setItem(ACCESS, 'old');
    const { NativeSessionStorage } = await loadStorage();
    await NativeSessionStorage.setToken('new');

    expect(host.stores.get(STORE)?.get(ACCESS)).toBe('new');
    expect(host.calls.map((call) => call.command)).toEqual([
      'plugin:store|load',
      'plugin:store|set',
      'plugin:store|save',
    ]);
    expect(localStorage.getItem(ACCESS)).toBeNull();
  });

  it('clears both tokens', async () => {
    const { NativeSessionStorage } = await loadStorage();
    await NativeSessionStorage.setToken('a');
    await NativeSessionStorage.setRefreshToken('r');
    await NativeSessionStorage.clearAll();
    expect([...(host.stores.get(STORE)?.keys() ?? [])]).toEqual([]);
    await expect(NativeSessionStorage.getToken()).resolves.toBeNull();
  });

  it('shares one opening between concurrent first reads', async () => {
    localStorage.setItem(ACCESS, 'legacy');
    const { NativeSessionStorage } = await loadStorage();
    const answers = await Promise.all([
      NativeSessionStorage.getToken(),
      NativeSessionStorage.getRefreshToken(),
      NativeSessionStorage.getToken(),
    ]);
    expect(answers).toEqual(['legacy', null, 'legacy']);
    expect(host.commands('plugin:store|load')).toHaveLength(1);
  });

  it('falls back to memory when the store cannot be opened, warning once', async () => {
    host.failures.set('plugin:store|load', 'failed to read store: permission denied');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    localStorage.setItem(REFRESH, 'refresh-in-web-storage');
    const { NativeSessionStorage } = await loadStorage();

    await NativeSessionStorage.setToken('secret-access');
    await expect(NativeSessionStorage.getToken()).resolves.toBe('secret-access');
    await expect(NativeSessionStorage.getRefreshToken()).resolves.toBe('refresh-in-web-storage');
    expect(localStorage.getItem(REFRESH)).toBe('refresh-in-web-storage');
    expect(localStorage.getItem(ACCESS)).toBeNull();

    expect(warn).toHaveBeenCalledOnce();
    expect(JSON.stringify(warn.mock.calls)).not.toMatch(/secret-access|refresh-in-web-storage/);
    expect(host.commands('plugin:store|load')).toHaveLength(1);
    expect(host.commands('plugin:store|set')).toEqual([]);
  });

  it('keeps the fallback value for the page only', async () => {
    host.failures.set('plugin:store|load', 'failed');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const first = await loadStorage();
    await first.NativeSessionStorage.setToken('memory-only');

    const second = await loadStorage();
    await expect(second.NativeSessionStorage.getToken()).resolves.toBeNull();
  });

  it('does not keep the biometric flag outside mobile', async () => {
    const { NativeSessionStorage } = await loadStorage();
    await NativeSessionStorage.setBiometricEnabled(true);
    await expect(NativeSessionStorage.isBiometricEnabled()).resolves.toBe(false);
    expect(host.commands('plugin:store|set')).toEqual([]);
  });
});

describe('PlatformStorage', () => {
  it('moves a desktop value out of web storage on first read', async () => {
    const host = installFakeDesktopHost();
    localStorage.setItem('chat:e2ee:device-id:v1', 'device-7');
    const { PlatformStorage } = await loadStorage();

    await expect(PlatformStorage.getItem('chat:e2ee:device-id:v1')).resolves.toBe('device-7');
    expect(localStorage.getItem('chat:e2ee:device-id:v1')).toBeNull();
    await PlatformStorage.removeItem('chat:e2ee:device-id:v1');
    await expect(PlatformStorage.getItem('chat:e2ee:device-id:v1')).resolves.toBeNull();
    host.uninstall();
  });

  it('uses web storage in the browser, where session tokens are not kept', async () => {
    const { PlatformStorage, NativeSessionStorage } = await loadStorage();
    await PlatformStorage.setItem('cache-key', 'k1');
    expect(localStorage.getItem('cache-key')).toBe('k1');
    await expect(PlatformStorage.getItem('cache-key')).resolves.toBe('k1');

    await NativeSessionStorage.setToken('web-token');
    await expect(NativeSessionStorage.getToken()).resolves.toBeNull();
    expect(localStorage.getItem(ACCESS)).toBeNull();
  });

  it('uses the mobile secure preferences on Android', async () => {
    const values = new Map<string, string>();
    window.ZeltaMobile = {
      getPlatform: () => 'android',
      plugins: {
        SecurePreferences: {
          get: async ({ key }: { key: string }) => ({ value: values.get(key) ?? null }),
          set: async ({ key, value }: { key: string; value: string }) => void values.set(key, value),
          remove: async ({ key }: { key: string }) => void values.delete(key),
        },
      },
    };
    const { NativeSessionStorage } = await loadStorage();
    await NativeSessionStorage.setBiometricEnabled(true);
    await NativeSessionStorage.setToken('mobile-token');
    expect(values.get(ACCESS)).toBe('mobile-token');
    await expect(NativeSessionStorage.isBiometricEnabled()).resolves.toBe(true);
    delete window.ZeltaMobile;
  });
});
