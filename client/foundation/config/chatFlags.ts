import { buildSettings, type BuildSettings } from './buildSettings';

/** The seven messaging switches, fixed when the client is built. */
export interface ChatFlags {
  chat_delta_sync: boolean;
  chat_windowed_pagination: boolean;
  chat_indexeddb_cache: boolean;
  chat_encrypted_cache_pilot: boolean;
  chat_ws_batching: boolean;
  chat_e2ee_mvp: boolean;
  chat_p2p_file_transfer: boolean;
}

export type ChatFlagName = keyof ChatFlags;

/** Each flag's build setting and the value it takes when the setting is absent or unreadable. */
export const CHAT_FLAG_SOURCES: Readonly<Record<ChatFlagName, { setting: keyof BuildSettings; fallback: boolean }>> = {
  chat_delta_sync: { setting: 'CHAT_DELTA_SYNC', fallback: true },
  chat_windowed_pagination: { setting: 'CHAT_WINDOWED_PAGINATION', fallback: true },
  chat_indexeddb_cache: { setting: 'CHAT_INDEXEDDB_CACHE', fallback: true },
  chat_encrypted_cache_pilot: { setting: 'CHAT_ENCRYPTED_CACHE_PILOT', fallback: false },
  chat_ws_batching: { setting: 'CHAT_WS_BATCHING', fallback: true },
  chat_e2ee_mvp: { setting: 'CHAT_E2EE_MVP', fallback: false },
  chat_p2p_file_transfer: { setting: 'CHAT_P2P_FILE_TRANSFER', fallback: true },
};

/** Absent gives the fallback; otherwise trimmed and lower-cased, "true" / "false", anything else the fallback. */
export function parseFlag(value: string | undefined, fallback: boolean): boolean {
  if (value === undefined) return fallback;
  const text = value.trim().toLowerCase();
  if (text === 'true') return true;
  if (text === 'false') return false;
  return fallback;
}

export function parseChatFlags(settings: BuildSettings): ChatFlags {
  const flags = {} as ChatFlags;
  for (const name of Object.keys(CHAT_FLAG_SOURCES) as ChatFlagName[]) {
    const { setting, fallback } = CHAT_FLAG_SOURCES[name];
    flags[name] = parseFlag(settings[setting], fallback);
  }
  return flags;
}

export interface ChatFlagsDiagnostics {
  getSnapshot(): ChatFlags;
}

declare global {
  interface Window {
    __ZELTA_CHAT_FLAGS__?: ChatFlagsDiagnostics;
  }
}

const buildFlags: Readonly<ChatFlags> = Object.freeze(parseChatFlags(buildSettings));

/**
 * A fresh copy of the build's chat flags. Each snapshot (re)publishes the
 * diagnostic `window.__ZELTA_CHAT_FLAGS__`, whose `getSnapshot` answers the
 * same copy, so the flags a page runs with can be read from its console.
 */
export function getChatFlags(): ChatFlags {
  if (typeof window !== 'undefined') {
    window.__ZELTA_CHAT_FLAGS__ = { getSnapshot: () => ({ ...buildFlags }) };
  }
  return { ...buildFlags };
}

export function isChatFlagEnabled(name: ChatFlagName): boolean {
  return buildFlags[name];
}
