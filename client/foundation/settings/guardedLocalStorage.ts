// Web Storage for the persisted stores of device preferences. Storage may be
// missing or refuse access (site data blocked, quota full): a failure is
// logged as a warning naming the key, and the values in memory stay in effect.
import type { StateStorage } from 'zustand/middleware';

/** Storage whose failures warn as "[owner] Failed to read|write|remove "key":" instead of throwing. */
export function guardedLocalStorage(owner: string, key: string): StateStorage {
  const warn = (action: string, error: unknown) => console.warn(`[${owner}] Failed to ${action} "${key}":`, error);
  return {
    getItem: (name) => {
      try {
        return window.localStorage.getItem(name);
      } catch (error) {
        warn('read', error);
        return null;
      }
    },
    setItem: (name, value) => {
      try {
        window.localStorage.setItem(name, value);
      } catch (error) {
        warn('write', error);
      }
    },
    removeItem: (name) => {
      try {
        window.localStorage.removeItem(name);
      } catch (error) {
        warn('remove', error);
      }
    },
  };
}
