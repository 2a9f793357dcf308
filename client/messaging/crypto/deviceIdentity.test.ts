import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetBrowserKeyVault } from '../../foundation/host';

const setup = vi.hoisted(() => ({ keysAsText: false }));
vi.mock('../../foundation/host', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  keepsDeviceKeysAsText: () => setup.keysAsText,
}));

beforeEach(() => {
  vi.resetModules(); // a new run: nothing loaded yet
  localStorage.clear();
  globalThis.indexedDB = new IDBFactory();
  resetBrowserKeyVault();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('ensureDeviceIdentity', () => {
  it.each([
    ['as text in the protected store', true],
    ['in the browser key vault', false],
  ])('two windows starting at once end with one identity kept %s', async (_name, keysAsText) => {
    setup.keysAsText = keysAsText;
    // Web Locks as the engine gives them: one holder per name across the origin's pages.
    const held = new Map<string, Promise<unknown>>();
    const request = (name: string, task: () => Promise<unknown>) => {
      const next = (held.get(name) ?? Promise.resolve()).then(task, task);
      held.set(
        name,
        next.catch(() => undefined),
      );
      return next;
    };
    vi.stubGlobal('navigator', { userAgent: 'test', locks: { request } });
    // Each module instance stands for one window, with its own memory.
    vi.resetModules();
    const firstWindow = await import('./deviceIdentity');
    vi.resetModules();
    const secondWindow = await import('./deviceIdentity');

    const [first, second] = await Promise.all([
      firstWindow.ensureDeviceIdentity(),
      secondWindow.ensureDeviceIdentity(),
    ]);
    expect(first.deviceId).toMatch(/^[A-Za-z0-9_-]{16}$/);
    expect(second.deviceId).toBe(first.deviceId);
    expect(second.publicJwk).toEqual(first.publicJwk);
  });

  it.each<[string, Record<string, string>]>([
    ['the device id is missing', { 'chat:e2ee:identity-pub:v1': '{}', 'chat:e2ee:identity-priv:v1': '{}' }],
    [
      'the private key is not JSON',
      {
        'chat:e2ee:device-id:v1': 'OldDevice0000001',
        'chat:e2ee:identity-pub:v1': '{}',
        'chat:e2ee:identity-priv:v1': 'x',
      },
    ],
  ])('makes a new identity and overwrites all three texts when %s', async (_name, stored) => {
    setup.keysAsText = true;
    for (const [name, value] of Object.entries(stored)) localStorage.setItem(name, value);
    const { ensureDeviceIdentity } = await import('./deviceIdentity');
    const identity = await ensureDeviceIdentity();
    expect(identity.deviceId).not.toBe('OldDevice0000001');
    expect(localStorage.getItem('chat:e2ee:device-id:v1')).toBe(identity.deviceId);
    expect(JSON.parse(localStorage.getItem('chat:e2ee:identity-pub:v1') ?? '{}')).toEqual(identity.publicJwk);
    expect(JSON.parse(localStorage.getItem('chat:e2ee:identity-priv:v1') ?? '{}')).toHaveProperty('d');
  });
});
