// Test double of the desktop host's page bridge: records every command and
// implements the key-value store commands in memory.
import { afterEach, beforeEach, vi } from 'vitest';
import type { ZeltaHostBridge } from './hostBridge';

export interface HostCall {
  command: string;
  args: Record<string, unknown>;
}

export interface FakeDesktopHost {
  readonly calls: HostCall[];
  /** Contents of the host stores, by store path. */
  readonly stores: Map<string, Map<string, unknown>>;
  /** Commands that reject with the given error text. */
  readonly failures: Map<string, string>;
  /** Fixed answers of commands other than the store's. */
  readonly answers: Map<string, unknown>;
  commands(name: string): HostCall[];
  uninstall(): void;
}

function storeCommand(
  stores: Map<string, Map<string, unknown>>,
  loaded: Set<string>,
  operation: string,
  args: Record<string, unknown>,
): unknown {
  const path = String(args.path);
  if (operation === 'load') {
    loaded.add(path);
    if (!stores.has(path)) stores.set(path, new Map());
    return null;
  }
  if (!loaded.has(path)) throw `store not loaded: ${path}`;
  const store = stores.get(path)!;
  const key = String(args.key);
  switch (operation) {
    case 'get':
      return { exists: store.has(key), value: store.get(key) ?? null };
    case 'set':
      store.set(key, args.value);
      return null;
    case 'delete':
      return store.delete(key);
    case 'clear':
      store.clear();
      return null;
    case 'save':
      return null;
    default:
      throw `unknown command plugin:store|${operation}`;
  }
}

/** Installs the fake as `window.__ZELTA_HOST__` (with the flag). */
export function installFakeDesktopHost(): FakeDesktopHost {
  const calls: HostCall[] = [];
  const stores = new Map<string, Map<string, unknown>>();
  const loaded = new Set<string>();
  const failures = new Map<string, string>();
  const answers = new Map<string, unknown>();

  const invoke = vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
    calls.push({ command, args });
    await Promise.resolve();
    const failure = failures.get(command);
    if (failure !== undefined) throw failure;
    if (command.startsWith('plugin:store|')) {
      return storeCommand(stores, loaded, command.slice('plugin:store|'.length), args);
    }
    return answers.has(command) ? answers.get(command) : null;
  });
  const bridge = { invoke, runtime: 'desktop', version: '1.0.4', origin: 'zelta://app' } as unknown as ZeltaHostBridge;
  window.__ZELTA_HOST__ = bridge;
  window.__ZELTA_DESKTOP__ = true;

  return {
    calls,
    stores,
    failures,
    answers,
    commands: (name) => calls.filter((call) => call.command === name),
    uninstall() {
      delete window.__ZELTA_HOST__;
      delete window.__ZELTA_DESKTOP__;
    },
  };
}

/**
 * Installs a fresh fake before each test of the calling suite, hands it to
 * `onInstall`, and removes it after the test.
 */
export function withFakeDesktopHost(onInstall: (host: FakeDesktopHost) => void): void {
  let host: FakeDesktopHost | null = null;
  beforeEach(() => {
    host = installFakeDesktopHost();
    onInstall(host);
  });
  afterEach(() => {
    host?.uninstall();
    host = null;
  });
}
