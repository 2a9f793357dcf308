// The application update check: the release manifest published on the public
// web site, version comparison and the update status of this installation.
// The manifest comes from outside the app, so every member is read by type:
// a member of the wrong type counts as absent.
import { PUBLIC_WEB_URL } from '../config';
import type { RuntimeAppInfo } from '../host';
import type { RuntimeKind } from '../runtime';

export const RELEASE_MANIFEST_PATH = '/downloads/releases.json';
export const RELEASE_MANIFEST_URL = `${PUBLIC_WEB_URL}${RELEASE_MANIFEST_PATH}`;

export interface DesktopRelease {
  version: string | null;
  url: string | null;
  minSupportedVersion: string | null;
}

export interface AndroidRelease {
  versionCode: number | null;
  versionName: string | null;
  url: string | null;
  minSupportedCode: number | null;
}

/** The manifest as read: the members this client knows, each of its expected type or null. */
export interface ReleaseManifest {
  channel: string | null;
  desktop: { windows: DesktopRelease | null } | null;
  mobile: { android: AndroidRelease | null } | null;
}

export type UpdateSource = 'desktop' | 'android';

export interface UpdateStatus {
  supported: boolean;
  platform: RuntimeKind;
  source: UpdateSource | null;
  currentVersion: string | null;
  latestVersion: string | null;
  available: boolean;
  required: boolean;
  /** Only ever an "https:" or "http:" address. */
  downloadUrl: string | null;
  channel: string | null;
}

function record(value: unknown): Record<string, unknown> | null {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : null;
}

const text = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value : null);
const integer = (value: unknown): number | null => (Number.isInteger(value) ? (value as number) : null);
const finite = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

function readDesktopRelease(value: unknown): DesktopRelease | null {
  const entry = record(value);
  if (!entry) return null;
  return {
    version: text(entry.version),
    url: text(entry.url),
    minSupportedVersion: text(entry.minSupportedVersion),
  };
}

function readAndroidRelease(value: unknown): AndroidRelease | null {
  const entry = record(value);
  if (!entry) return null;
  return {
    versionCode: integer(entry.versionCode),
    versionName: text(entry.versionName),
    url: text(entry.url),
    minSupportedCode: finite(entry.minSupportedCode),
  };
}

/** Reads a parsed JSON document as a manifest; anything unexpected reads as absent. */
export function readReleaseManifest(document: unknown): ReleaseManifest {
  const root = record(document);
  const desktop = record(root?.desktop);
  const mobile = record(root?.mobile);
  return {
    channel: text(root?.channel),
    desktop: desktop ? { windows: readDesktopRelease(desktop.windows) } : null,
    mobile: mobile ? { android: readAndroidRelease(mobile.android) } : null,
  };
}

/**
 * Compares two version texts by their runs of decimal digits, position by
 * position, a missing position counting as 0: 1 when `a` is newer, -1 when
 * older, 0 when equal ("1.0.4" = "1.0.4.0", "v1.2-beta" = "1.2").
 */
export function compareVersions(a: string, b: string): -1 | 0 | 1 {
  const parts = (version: string) => (version.match(/\d+/g) ?? []).map((run) => Number(run));
  const left = parts(a);
  const right = parts(b);
  for (let i = 0; i < Math.max(left.length, right.length); i += 1) {
    const l = left[i] ?? 0;
    const r = right[i] ?? 0;
    if (l !== r) return l > r ? 1 : -1;
  }
  return 0;
}

/**
 * A download address the app may hand to the system's open action: absolute
 * "https:" or "http:" only. Anything else ("file:", "javascript:", a custom
 * scheme, a relative path) is refused, since the manifest is outside input.
 */
export function safeDownloadUrl(url: string | null | undefined): string | null {
  const trimmed = url?.trim();
  if (!trimmed) return null;
  try {
    const parsed = new URL(trimmed);
    return parsed.protocol === 'https:' || parsed.protocol === 'http:' ? parsed.href : null;
  } catch {
    return null;
  }
}

export type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

export interface FetchManifestOptions {
  url?: string;
  signal?: AbortSignal;
  fetch?: FetchLike;
}

/**
 * GETs the manifest, bypassing every cache. A non-success status fails with
 * "Release manifest request failed with <status>"; an answer that is not
 * JSON fails too.
 */
export async function fetchReleaseManifest(options: FetchManifestOptions = {}): Promise<ReleaseManifest> {
  const send = options.fetch ?? ((input: string, init?: RequestInit) => fetch(input, init));
  const response = await send(options.url ?? RELEASE_MANIFEST_URL, {
    method: 'GET',
    cache: 'no-store',
    headers: { Accept: 'application/json' },
    signal: options.signal,
  });
  if (!response.ok) throw new Error(`Release manifest request failed with ${response.status}`);
  let document: unknown;
  try {
    document = JSON.parse(await response.text());
  } catch {
    throw new Error('Release manifest is not valid JSON');
  }
  return readReleaseManifest(document);
}

/** An installed build number that is a whole decimal number, else null. */
function buildNumberOf(value: string | null): number | null {
  const trimmed = value?.trim() ?? '';
  if (!/^\d+$/.test(trimmed)) return null;
  const parsed = Number(trimmed);
  return Number.isSafeInteger(parsed) ? parsed : null;
}

/** The update status of this installation against a manifest. */
export function resolveUpdateStatus(manifest: ReleaseManifest, appInfo: RuntimeAppInfo): UpdateStatus {
  const base: UpdateStatus = {
    supported: false,
    platform: appInfo.platform,
    source: null,
    currentVersion: appInfo.version,
    latestVersion: null,
    available: false,
    required: false,
    downloadUrl: null,
    channel: manifest.channel,
  };

  if (appInfo.platform === 'desktop') {
    const entry = manifest.desktop?.windows ?? null;
    const current = appInfo.version;
    if (!entry || !current) {
      return { ...base, latestVersion: entry?.version ?? null, downloadUrl: safeDownloadUrl(entry?.url) };
    }
    return {
      ...base,
      supported: true,
      source: 'desktop',
      latestVersion: entry.version,
      available: entry.version !== null && compareVersions(current, entry.version) < 0,
      required: entry.minSupportedVersion !== null && compareVersions(current, entry.minSupportedVersion) < 0,
      downloadUrl: safeDownloadUrl(entry.url),
    };
  }

  if (appInfo.platform === 'mobile-android') {
    const entry = manifest.mobile?.android ?? null;
    if (!entry) return base;
    const build = buildNumberOf(appInfo.buildNumber);
    let available: boolean;
    let required = false;
    if (build !== null) {
      available = entry.versionCode !== null && build < entry.versionCode;
      required = entry.minSupportedCode !== null && build < entry.minSupportedCode;
    } else {
      available =
        appInfo.version !== null &&
        entry.versionName !== null &&
        compareVersions(appInfo.version, entry.versionName) < 0;
    }
    return {
      ...base,
      supported: true,
      source: 'android',
      latestVersion: entry.versionName,
      available,
      required,
      downloadUrl: safeDownloadUrl(entry.url),
    };
  }

  return base;
}

export type UpdateBadge = 'failed' | 'checking' | 'required' | 'available' | 'current';

/** The card's status badge. */
export function updateBadge(check: {
  error: string | null;
  checking: boolean;
  status: UpdateStatus | null;
}): UpdateBadge {
  if (check.error !== null) return 'failed';
  if (check.checking) return 'checking';
  if (check.status?.required) return 'required';
  if (check.status?.available) return 'available';
  return 'current';
}

/** "1.0.4 (104)", else whichever of the two exists, else "-". */
export function formatInstalledVersion(version: string | null, buildNumber: string | null): string {
  if (version && buildNumber) return `${version} (${buildNumber})`;
  return version || buildNumber || '-';
}

/** Whether the card offers "Download update". */
export function canDownload(status: UpdateStatus | null): status is UpdateStatus & { downloadUrl: string } {
  return status !== null && status.available && safeDownloadUrl(status.downloadUrl) !== null;
}
