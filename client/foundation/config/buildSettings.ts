// The one reader of the build-time settings. Vite replaces
// `__ZELTA_BUILD_SETTINGS__` (see the `define` section of vite.config.ts) with
// an object holding each setting by name, as text; a setting that was not set
// at build time is absent.

export const BUILD_SETTING_NAMES = [
  'API_URL',
  'WS_URL',
  'PUBLIC_WEB_URL',
  'TURN_URL',
  'TURN_URLS',
  'TURN_USERNAME',
  'TURN_CREDENTIAL',
  'STUN_URLS',
  'USE_MOCK_API',
  'DISABLE_SOCKET',
  'CHAT_DELTA_SYNC',
  'CHAT_WINDOWED_PAGINATION',
  'CHAT_INDEXEDDB_CACHE',
  'CHAT_ENCRYPTED_CACHE_PILOT',
  'CHAT_WS_BATCHING',
  'CHAT_E2EE_MVP',
  'CHAT_P2P_FILE_TRANSFER',
] as const;

export type BuildSettingName = (typeof BUILD_SETTING_NAMES)[number];
export type BuildSettings = Partial<Record<BuildSettingName, string>>;

declare const __ZELTA_BUILD_SETTINGS__: BuildSettings | undefined;

/** The settings as the build recorded them (empty when the bundle was built without the define). */
export const buildSettings: Readonly<BuildSettings> = Object.freeze(
  typeof __ZELTA_BUILD_SETTINGS__ === 'object' && __ZELTA_BUILD_SETTINGS__ !== null
    ? { ...__ZELTA_BUILD_SETTINGS__ }
    : {},
);

const LOCAL_SERVICE = 'http://127.0.0.1:8787';
const LOCAL_SOCKET = 'ws://127.0.0.1:8787';

function origin(value: string | undefined, fallback: string): string {
  const text = value?.trim() || fallback;
  return text.replace(/\/+$/, '');
}

/** A setting that is "true" after trimming and lower-casing. */
export function isTrueSetting(value: string | undefined): boolean {
  return value?.trim().toLowerCase() === 'true';
}

/** Splits a comma-separated list, dropping blanks. */
export function splitList(value: string | undefined): string[] {
  return (value ?? '')
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part.length > 0);
}

/** Origin of the service; HTTP calls go to `API_URL + "/api"`, health checks to the origin itself. */
export const API_URL = origin(buildSettings.API_URL, LOCAL_SERVICE);
/** Origin of the realtime socket. */
export const WS_URL = origin(buildSettings.WS_URL, LOCAL_SOCKET);
/** Origin of the public web site (public pages, shares, legal documents). */
export const PUBLIC_WEB_URL = origin(buildSettings.PUBLIC_WEB_URL, LOCAL_SERVICE);
export const TURN_URL = buildSettings.TURN_URL?.trim() ?? '';
export const TURN_URLS: readonly string[] = splitList(buildSettings.TURN_URLS);
export const TURN_USERNAME = buildSettings.TURN_USERNAME ?? '';
export const TURN_CREDENTIAL = buildSettings.TURN_CREDENTIAL ?? '';
export const USE_MOCK_API = isTrueSetting(buildSettings.USE_MOCK_API);
export const DISABLE_SOCKET = isTrueSetting(buildSettings.DISABLE_SOCKET);

// Two public STUN servers of one service, both on port 19302; a build may name others.
const DEFAULT_STUN_URLS = ['stun:stun.l.google.com:19302', 'stun:stun1.l.google.com:19302'];
/** The STUN servers every peer connection lists (comma-separated `STUN_URLS`, else the two defaults). */
export const STUN_URLS: readonly string[] = splitList(buildSettings.STUN_URLS).length
  ? splitList(buildSettings.STUN_URLS)
  : DEFAULT_STUN_URLS;
