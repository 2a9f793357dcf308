// Keys that belong to the installation rather than to a session: the chat
// cache key and the end-to-end identity. Where the runtime has a protected
// store (desktop and mobile hosts) they are text in it, shared by every window
// of the app. A browser has no such store, so there they are kept as
// non-extractable `CryptoKey` objects in an IndexedDB database of their own:
// page scripts can use them but never read their bytes. Pages of one origin
// (one browser profile) share that database.
//
// Making a key runs under a Web Lock named after it, and the maker reads the
// storage again inside the lock, so two pages starting at once end up with
// the one key the first of them stored.
import { openDB, type IDBPDatabase } from 'idb';
import { protectedStoreFor } from './protectedStorage';

export const DEVICE_KEY_DATABASE = 'zelta-device-keys';
const DEVICE_KEY_STORE = 'keys';

/** True where keys are kept as text in the runtime's protected store. */
export function keepsDeviceKeysAsText(): boolean {
  return protectedStoreFor('DeviceKeys') !== null;
}

let opening: Promise<IDBPDatabase> | null = null;

function vaultDatabase(): Promise<IDBPDatabase> {
  if (typeof indexedDB === 'undefined') return Promise.reject(new Error('IndexedDB is unavailable'));
  opening ??= openDB(DEVICE_KEY_DATABASE, 1, {
    upgrade(db) {
      if (!db.objectStoreNames.contains(DEVICE_KEY_STORE)) db.createObjectStore(DEVICE_KEY_STORE);
    },
  }).then(
    (db) => {
      // Another page upgrading the database needs this connection gone; the
      // next use opens a new one.
      db.addEventListener('versionchange', () => {
        db.close();
        opening = null;
      });
      return db;
    },
    (error: unknown) => {
      opening = null;
      throw error;
    },
  );
  return opening;
}

/**
 * The browser's key database. Values are stored by structured clone, so a
 * non-extractable `CryptoKey` keeps its flags. Failures reach the caller: a
 * key that cannot be read or stored is the caller's decision to handle.
 */
export const browserKeyVault = {
  async get<T>(name: string): Promise<T | null> {
    const value: unknown = await (await vaultDatabase()).get(DEVICE_KEY_STORE, name);
    return (value as T | undefined) ?? null;
  },

  async put(name: string, value: unknown): Promise<void> {
    await (await vaultDatabase()).put(DEVICE_KEY_STORE, value, name);
  },

  async remove(name: string): Promise<void> {
    await (await vaultDatabase()).delete(DEVICE_KEY_STORE, name);
  },
};

/** Forgets the open connection (tests that replace IndexedDB). */
export function resetBrowserKeyVault(): void {
  opening = null;
}

interface LockManagerLike {
  request<T>(name: string, callback: () => Promise<T>): Promise<T>;
}

function webLocks(): LockManagerLike | null {
  const locks = (globalThis.navigator as { locks?: LockManagerLike } | undefined)?.locks;
  return locks && typeof locks.request === 'function' ? locks : null;
}

// Without Web Locks (old engines, tests) pages cannot be coordinated; tasks of
// this page still run one after another per name.
const localChains = new Map<string, Promise<unknown>>();

function runInPageOrder<T>(name: string, task: () => Promise<T>): Promise<T> {
  const previous = localChains.get(name) ?? Promise.resolve();
  const next = previous.then(task, task);
  const settled = next.then(
    () => undefined,
    () => undefined,
  );
  localChains.set(name, settled);
  void settled.then(() => {
    if (localChains.get(name) === settled) localChains.delete(name);
  });
  return next;
}

/**
 * Runs `task` while holding the lock `name` across every page of the origin
 * (every window of the desktop app). The task should read the storage again
 * before making anything.
 */
export function withDeviceKeyLock<T>(name: string, task: () => Promise<T>): Promise<T> {
  const locks = webLocks();
  return locks ? locks.request(`zelta:${name}`, task) : runInPageOrder(name, task);
}
