// Protected storage for secrets: the host key-value store on the desktop (its
// values are sealed at rest with the user's data key), the mobile host's
// secure preferences on Android and iOS. Values found in web local storage
// under the same name (left by older versions) move in on first read.
import { detectRuntime, isMobileRuntime } from '../runtime/detectRuntime';
import { mobilePlugin } from '../runtime/mobileHost';
import { hostErrorText, invokeHost } from './hostBridge';

export const AUTH_STORE_PATH = 'zelta-auth.store.json';

interface SecretBackend {
  /** False when values only live in memory for this page. */
  isPersistent(): Promise<boolean>;
  get(name: string): Promise<string | null>;
  set(name: string, value: string): Promise<void>;
  remove(name: string): Promise<void>;
  clear(): Promise<void>;
}

/**
 * The host store, opened once per page with automatic saving (the host writes
 * 100 ms after the last change; explicit saves below write at once). If it
 * cannot be opened the page keeps its secrets in memory and says so once.
 */
class HostStoreBackend implements SecretBackend {
  private opening: Promise<boolean> | null = null;
  private readonly memory = new Map<string, string>();

  constructor(private readonly path: string) {}

  isPersistent(): Promise<boolean> {
    this.opening ??= invokeHost('plugin:store|load', { path: this.path, autoSave: true }).then(
      () => true,
      (error: unknown) => {
        console.warn(
          '[NativeSessionStorage] Host store unavailable; secrets stay in memory for this page:',
          hostErrorText(error),
        );
        return false;
      },
    );
    return this.opening;
  }

  async get(name: string): Promise<string | null> {
    if (!(await this.isPersistent())) return this.memory.get(name) ?? null;
    const { exists, value } = await invokeHost('plugin:store|get', { path: this.path, key: name });
    return exists && typeof value === 'string' ? value : null;
  }

  async set(name: string, value: string): Promise<void> {
    if (!(await this.isPersistent())) {
      this.memory.set(name, value);
      return;
    }
    await invokeHost('plugin:store|set', { path: this.path, key: name, value });
    await invokeHost('plugin:store|save', { path: this.path });
  }

  async remove(name: string): Promise<void> {
    if (!(await this.isPersistent())) {
      this.memory.delete(name);
      return;
    }
    await invokeHost('plugin:store|delete', { path: this.path, key: name });
    await invokeHost('plugin:store|save', { path: this.path });
  }

  async clear(): Promise<void> {
    if (!(await this.isPersistent())) {
      this.memory.clear();
      return;
    }
    await invokeHost('plugin:store|clear', { path: this.path });
    await invokeHost('plugin:store|save', { path: this.path });
  }
}

interface SecurePreferencesPlugin {
  get(options: { key: string }): Promise<{ value: string | null } | undefined>;
  set(options: { key: string; value: string }): Promise<void>;
  remove(options: { key: string }): Promise<void>;
  clear?(): Promise<void>;
}

class SecurePreferencesBackend implements SecretBackend {
  private plugin(): SecurePreferencesPlugin {
    const plugin = mobilePlugin<SecurePreferencesPlugin>('SecurePreferences');
    if (!plugin) throw new Error('secure preferences are not available');
    return plugin;
  }

  async isPersistent(): Promise<boolean> {
    return mobilePlugin('SecurePreferences') !== null;
  }

  async get(key: string): Promise<string | null> {
    const answer = await this.plugin().get({ key });
    return typeof answer?.value === 'string' ? answer.value : null;
  }

  set(key: string, value: string): Promise<void> {
    return this.plugin().set({ key, value });
  }

  remove(key: string): Promise<void> {
    return this.plugin().remove({ key });
  }

  async clear(): Promise<void> {
    await this.plugin().clear?.();
  }
}

function readLocal(name: string): string | null {
  try {
    return globalThis.localStorage?.getItem(name) ?? null;
  } catch {
    return null;
  }
}

function removeLocal(name: string): void {
  try {
    globalThis.localStorage?.removeItem(name);
  } catch {
    // Storage may be disabled; there is then nothing left behind either.
  }
}

/**
 * Secrets by name over one backend. Reads fall back to web local storage and
 * move what they find there into the backend; writes always delete the web
 * copy, so a secret never stays in web storage once this has run.
 */
export class ProtectedStore {
  constructor(
    private readonly backend: SecretBackend,
    private readonly label: string,
  ) {}

  async read(name: string): Promise<string | null> {
    try {
      const stored = await this.backend.get(name);
      if (stored !== null) return stored;
    } catch (error) {
      console.warn(`[${this.label}] Failed to read from protected storage:`, hostErrorText(error));
    }
    const legacy = readLocal(name);
    if (legacy === null || !(await this.backend.isPersistent())) return legacy;
    try {
      await this.backend.set(name, legacy);
      removeLocal(name);
    } catch (error) {
      console.warn(`[${this.label}] Failed to move a value into protected storage:`, hostErrorText(error));
    }
    return legacy;
  }

  async write(name: string, value: string | null): Promise<void> {
    try {
      if (value === null) await this.backend.remove(name);
      else await this.backend.set(name, value);
    } catch (error) {
      console.warn(`[${this.label}] Failed to write to protected storage:`, hostErrorText(error));
    }
    removeLocal(name);
  }

  async clear(): Promise<void> {
    try {
      await this.backend.clear();
    } catch (error) {
      console.warn(`[${this.label}] Failed to clear protected storage:`, hostErrorText(error));
    }
  }
}

const desktopBackend = new HostStoreBackend(AUTH_STORE_PATH);
const mobileBackend = new SecurePreferencesBackend();

/** The protected store of this runtime, or null in the web runtime. */
export function protectedStoreFor(label: string): ProtectedStore | null {
  const kind = detectRuntime();
  if (kind === 'desktop') return new ProtectedStore(desktopBackend, label);
  if (isMobileRuntime(kind)) return new ProtectedStore(mobileBackend, label);
  return null;
}
