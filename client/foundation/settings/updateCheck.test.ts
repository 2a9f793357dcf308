import { describe, expect, it, vi } from 'vitest';
import type { RuntimeAppInfo } from '../host';
import {
  compareVersions,
  fetchReleaseManifest,
  formatInstalledVersion,
  readReleaseManifest,
  resolveUpdateStatus,
  safeDownloadUrl,
  updateBadge,
  type UpdateStatus,
} from './updateCheck';

describe('compareVersions', () => {
  it.each<[string, string, string, -1 | 0 | 1]>([
    ['equal texts', '1.0.4', '1.0.4', 0],
    ['a missing position counts as 0', '1.0.4', '1.0.4.0', 0],
    ['numbers, not text order', '1.0.10', '1.0.9', 1],
    ['older patch', '1.0.4', '1.0.5', -1],
    ['major wins over later positions', '2.0.0', '1.99.99', 1],
    ['a leading letter and a suffix are ignored', 'v1.2-beta', '1.2', 0],
    ['suffix digits count as a position', '1.2-rc3', '1.2', 1],
    ['longer but equal prefix is newer', '1.2.0.1', '1.2', 1],
    ['no digits at all reads as 0', 'beta', '0.0', 0],
    ['no digits against a release', 'beta', '0.1', -1],
    ['leading zeros are the same number', '1.01', '1.1', 0],
  ])('%s: %s vs %s', (_, a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
    expect(compareVersions(b, a)).toBe(expected === 0 ? 0 : -expected);
  });
});

const desktop = (version: string | null): RuntimeAppInfo => ({
  platform: 'desktop',
  version,
  buildNumber: null,
  packageName: null,
});
const android = (version: string | null, buildNumber: string | null): RuntimeAppInfo => ({
  platform: 'mobile-android',
  version,
  buildNumber,
  packageName: 'app.zelta',
});

const manifest = (document: unknown) => readReleaseManifest(document);
const windows = (entry: Record<string, unknown>) => ({ channel: 'beta', desktop: { windows: entry } });
const androidEntry = (entry: Record<string, unknown>) => ({ mobile: { android: entry } });
const EXE = 'https://example.org/zelta-setup.exe';
const APK = 'https://example.org/zelta.apk';

describe('resolveUpdateStatus', () => {
  it.each<[string, unknown, RuntimeAppInfo, Partial<UpdateStatus>]>([
    [
      'desktop: a newer release, still supported',
      windows({ version: '1.0.5', url: EXE, minSupportedVersion: '1.0.4' }),
      desktop('1.0.4'),
      {
        supported: true,
        source: 'desktop',
        available: true,
        required: false,
        latestVersion: '1.0.5',
        downloadUrl: EXE,
        channel: 'beta',
      },
    ],
    [
      'desktop: below the minimum',
      windows({ version: '1.0.5', url: EXE, minSupportedVersion: '1.0.5' }),
      desktop('1.0.4'),
      { supported: true, available: true, required: true },
    ],
    [
      'desktop: already current',
      windows({ version: '1.0.4.0', url: EXE }),
      desktop('1.0.4'),
      { supported: true, available: false, required: false },
    ],
    [
      'desktop: no desktop entry',
      { channel: 'stable', mobile: { android: { versionCode: 9 } } },
      desktop('1.0.4'),
      { supported: false, source: null, available: false, required: false, latestVersion: null, downloadUrl: null },
    ],
    [
      'desktop: unknown installed version keeps the entry for display only',
      windows({ version: '1.0.5', url: EXE, minSupportedVersion: '1.0.5' }),
      desktop(null),
      { supported: false, available: false, required: false, latestVersion: '1.0.5', downloadUrl: EXE },
    ],
    [
      'android: newer build, below the minimum build',
      androidEntry({ versionCode: 12, versionName: '1.1.0', url: APK, minSupportedCode: 11 }),
      android('1.0.0', '10'),
      {
        supported: true,
        source: 'android',
        available: true,
        required: true,
        latestVersion: '1.1.0',
        downloadUrl: APK,
        channel: null,
      },
    ],
    [
      'android: same build',
      androidEntry({ versionCode: 12, versionName: '1.1.0', url: APK, minSupportedCode: 11 }),
      android('1.1.0', '12'),
      { supported: true, available: false, required: false },
    ],
    [
      'android: without a build number the version names decide, never required',
      androidEntry({ versionCode: 12, versionName: '1.1.0', url: APK, minSupportedCode: 99 }),
      android('1.0.9', null),
      { supported: true, available: true, required: false },
    ],
    [
      'android: a build number that is not a whole number falls back to the names',
      androidEntry({ versionCode: 12, versionName: '1.1.0', minSupportedCode: 99 }),
      android('1.1.0', '12-debug'),
      { supported: true, available: false, required: false },
    ],
    [
      'android: neither build nor version',
      androidEntry({ versionCode: 12, versionName: '1.1.0' }),
      android(null, null),
      { supported: true, available: false, required: false },
    ],
    [
      'android: no android entry',
      windows({ version: '9.9.9', url: EXE }),
      android('1.0.0', '10'),
      { supported: false, source: null, available: false },
    ],
    [
      'another runtime',
      windows({ version: '9.9.9', url: EXE }),
      { platform: 'web', version: null, buildNumber: null, packageName: null },
      { supported: false, source: null, available: false, required: false, downloadUrl: null, platform: 'web' },
    ],
  ])('%s', (_, document, appInfo, expected) => {
    expect(resolveUpdateStatus(manifest(document), appInfo)).toMatchObject(expected);
  });

  it.each<[string, unknown, RuntimeAppInfo, Partial<UpdateStatus>]>([
    ['a number as the desktop version', windows({ version: 105, url: EXE }), desktop('1.0.4'), { available: false }],
    ['desktop as a text', { desktop: 'windows' }, desktop('1.0.4'), { supported: false }],
    ['windows as a list', { desktop: { windows: ['1.0.5'] } }, desktop('1.0.4'), { supported: false }],
    [
      'a number as the minimum version',
      windows({ version: '1.0.5', minSupportedVersion: 2 }),
      desktop('1.0.4'),
      { available: true, required: false },
    ],
    ['a number as the address', windows({ version: '1.0.5', url: 42 }), desktop('1.0.4'), { downloadUrl: null }],
    ['a number as the channel', { ...windows({ version: '1.0.5' }), channel: 3 }, desktop('1.0.4'), { channel: null }],
    [
      'a text as the build code',
      androidEntry({ versionCode: '12', versionName: '1.1.0', minSupportedCode: '11' }),
      android('1.0.0', '10'),
      { available: false, required: false },
    ],
    [
      'a fractional build code',
      androidEntry({ versionCode: 12.5, versionName: '1.1.0' }),
      android('1.0.0', '12'),
      { available: false },
    ],
    [
      'a number as the version name',
      androidEntry({ versionName: 110 }),
      android('1.0.0', null),
      { supported: true, available: false, latestVersion: null },
    ],
    ['mobile as a number', { mobile: 1 }, android('1.0.0', '10'), { supported: false }],
    ['a manifest that is a list', [1, 2], desktop('1.0.4'), { supported: false }],
    ['a manifest that is null', null, desktop('1.0.4'), { supported: false }],
  ])('reads a wrong-typed member as absent: %s', (_, document, appInfo, expected) => {
    expect(() => resolveUpdateStatus(manifest(document), appInfo)).not.toThrow();
    expect(resolveUpdateStatus(manifest(document), appInfo)).toMatchObject(expected);
  });

  it.each([
    ['a file address', 'file:///C:/Windows/System32/calc.exe'],
    ['a script address', 'javascript:alert(1)'],
    ['a custom scheme', 'ms-settings:windowsupdate'],
    ['a relative path', '/downloads/zelta-setup.exe'],
  ])('gives no download address for %s', (_, url) => {
    const status = resolveUpdateStatus(manifest(windows({ version: '1.0.5', url })), desktop('1.0.4'));
    expect(status).toMatchObject({ available: true, downloadUrl: null });
  });
});

describe('safeDownloadUrl', () => {
  it.each([
    ['https', ' https://example.org/a.exe ', 'https://example.org/a.exe'],
    ['http', 'http://example.org/a.apk', 'http://example.org/a.apk'],
    ['upper-case scheme', 'HTTPS://example.org/a.exe', 'https://example.org/a.exe'],
    ['file', 'file:///etc/passwd', null],
    ['data', 'data:text/html,hi', null],
    ['empty', '   ', null],
    ['absent', null, null],
  ])('%s', (_, url, expected) => {
    expect(safeDownloadUrl(url)).toBe(expected);
  });
});

describe('updateBadge', () => {
  const status = (available: boolean, required: boolean) => ({ available, required }) as unknown as UpdateStatus;
  it.each([
    ['an error wins', { error: 'boom', checking: false, status: status(true, true) }, 'failed'],
    ['checking', { error: null, checking: true, status: status(true, true) }, 'checking'],
    ['required over available', { error: null, checking: false, status: status(true, true) }, 'required'],
    ['available', { error: null, checking: false, status: status(true, false) }, 'available'],
    ['nothing newer', { error: null, checking: false, status: status(false, false) }, 'current'],
    ['no status yet', { error: null, checking: false, status: null }, 'current'],
  ] as const)('%s', (_, check, expected) => {
    expect(updateBadge(check)).toBe(expected);
  });
});

describe('formatInstalledVersion', () => {
  it.each([
    ['both', '1.0.4', '104', '1.0.4 (104)'],
    ['version only', '1.0.4', null, '1.0.4'],
    ['build only', null, '104', '104'],
    ['neither', null, null, '-'],
  ])('%s', (_, version, build, expected) => {
    expect(formatInstalledVersion(version, build)).toBe(expected);
  });
});

describe('fetchReleaseManifest', () => {
  const answer = (status: number, body: string) => vi.fn(async () => new Response(body, { status }));

  it('asks without any cache and reads the answer as a manifest', async () => {
    const fetch = answer(200, JSON.stringify({ channel: 'beta', desktop: { windows: { version: '1.0.5' } } }));
    const result = await fetchReleaseManifest({ url: 'https://example.org/downloads/releases.json', fetch });
    expect(fetch).toHaveBeenCalledWith(
      'https://example.org/downloads/releases.json',
      expect.objectContaining({ method: 'GET', cache: 'no-store' }),
    );
    expect(result.channel).toBe('beta');
    expect(result.desktop?.windows?.version).toBe('1.0.5');
  });

  it.each([
    [404, 'Release manifest request failed with 404'],
    [500, 'Release manifest request failed with 500'],
  ])('fails on status %i', async (status, message) => {
    await expect(fetchReleaseManifest({ fetch: answer(status, '{}') })).rejects.toThrow(message);
  });

  it('fails when the answer is not JSON', async () => {
    await expect(fetchReleaseManifest({ fetch: answer(200, '<html>maintenance</html>') })).rejects.toThrow(
      'Release manifest is not valid JSON',
    );
  });
});
