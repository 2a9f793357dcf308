import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { RuntimeAppInfo } from '../../host';
import { settingsScreenFixture } from './settingsScreenFixture';
import { UpdateCard } from './UpdateCard';

const EXE = 'https://downloads.example.org/zelta-setup-1.0.5.exe';

const desktop: RuntimeAppInfo = { platform: 'desktop', version: '1.0.4', buildNumber: null, packageName: null };
const android: RuntimeAppInfo = {
  platform: 'mobile-android',
  version: '1.0.0',
  buildNumber: '10',
  packageName: 'app.zelta',
};

type Answer = { status: number; body: string };
const json = (document: unknown): Answer => ({ status: 200, body: JSON.stringify(document) });

const shown = settingsScreenFixture();

function renderCard(answers: Answer[], appInfo: RuntimeAppInfo = desktop, openUrl = vi.fn(async () => true)) {
  const queue = [...answers];
  const fetch = vi.fn(async () => {
    const next = queue.length > 1 ? queue.shift()! : queue[0];
    return new Response(next.body, { status: next.status });
  });
  render(<UpdateCard deps={{ getAppInfo: async () => appInfo, fetch }} openUrl={openUrl} />);
  return { fetch, openUrl };
}

const badge = (text: string) => screen.findByText(text, { selector: 'span' });
const detail = (label: string) => screen.getByText(label, { selector: 'dt' }).nextElementSibling?.textContent;
const downloadButton = () => screen.queryByRole('button', { name: 'Download update' });

describe('UpdateCard', () => {
  it('checks silently on opening and offers the newer desktop release', async () => {
    const { fetch, openUrl } = renderCard([
      json({ channel: 'beta', desktop: { windows: { version: '1.0.5', url: EXE, minSupportedVersion: '1.0.4' } } }),
    ]);
    expect(await badge('Update available')).toBeTruthy();
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(detail('Installed version')).toBe('1.0.4');
    expect(detail('Latest release')).toBe('1.0.5 · Windows installer');
    expect(detail('Release channel')).toBe('BETA');
    expect(screen.queryByText(/older than the minimum supported release/)).toBeNull();
    expect(shown.toasts()).toEqual([]);

    fireEvent.click(downloadButton()!);
    await waitFor(() => expect(openUrl).toHaveBeenCalledWith(EXE));
  });

  it('marks a build below the minimum as required, with the hint', async () => {
    renderCard([json({ desktop: { windows: { version: '1.0.5', url: EXE, minSupportedVersion: '1.0.5' } } })]);
    expect(await badge('Update required')).toBeTruthy();
    expect(
      screen.getByText(
        'This build is older than the minimum supported release and should be updated before continuing regular use.',
      ),
    ).toBeTruthy();
    expect(detail('Release channel')).toBe('STABLE');
    expect(downloadButton()).toBeTruthy();
  });

  it('shows the desktop as not supported without a desktop entry, with nothing to download', async () => {
    renderCard([json({ mobile: { android: { versionCode: 99, versionName: '9.9', url: EXE } } })]);
    expect(await screen.findByText('Updates for this platform are not published yet.')).toBeTruthy();
    expect(await badge('Current')).toBeTruthy();
    expect(downloadButton()).toBeNull();
  });

  it.each([
    ['a file address', 'file:///C:/Users/Public/zelta-setup.exe'],
    ['a script address', 'javascript:alert(1)'],
  ])('never offers %s for download', async (_, url) => {
    const { openUrl } = renderCard([json({ desktop: { windows: { version: '1.0.5', url } } })]);
    expect(await badge('Update available')).toBeTruthy();
    expect(downloadButton()).toBeNull();
    expect(openUrl).not.toHaveBeenCalled();
  });

  it.each([
    ['a 404', { status: 404, body: 'Not found' }, 'Release manifest request failed with 404'],
    ['an answer that is not JSON', { status: 200, body: '<html>' }, 'Release manifest is not valid JSON'],
  ])('reports %s in the card, silently on opening and as a toast when asked', async (_, answer, message) => {
    const { fetch } = renderCard([answer]);
    expect(await badge('Check failed')).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe(message);
    expect(shown.toasts()).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: 'Check now' }));
    await waitFor(() => expect(shown.toasts()).toEqual([{ type: 'error', message }]));
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it('says "Checking..." while a manual check runs, then reports the outcome', async () => {
    renderCard([
      json({ desktop: { windows: { version: '1.0.4', url: EXE } } }),
      json({ desktop: { windows: { version: '1.0.6', url: EXE } } }),
    ]);
    expect(await badge('Current')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Check now' }));
    expect(screen.getByRole('button', { name: 'Checking...' })).toBeTruthy();
    expect(await badge('Update available')).toBeTruthy();
    expect(shown.toasts()).toEqual([{ type: 'success', message: 'A newer version is available.' }]);
  });

  it('tells the user when the installed version is the latest', async () => {
    renderCard([json({ desktop: { windows: { version: '1.0.4', url: EXE } } })]);
    expect(await badge('Current')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Check now' }));
    await waitFor(() =>
      expect(shown.toasts()).toEqual([{ type: 'success', message: 'You already have the latest version.' }]),
    );
  });

  it('shows the Android build and package kind', async () => {
    renderCard([json({ mobile: { android: { versionCode: 12, versionName: '1.1.0', url: EXE } } })], android);
    expect(await badge('Update available')).toBeTruthy();
    expect(detail('Installed version')).toBe('1.0.0 (10)');
    expect(detail('Latest release')).toBe('1.1.0 · Android APK');
  });

  it.each([
    ['rejects', vi.fn(async () => Promise.reject(new Error('no handler')))],
    ['answers false', vi.fn(async () => false)],
  ])('reports a download link the system cannot open (%s)', async (_, openUrl) => {
    renderCard([json({ desktop: { windows: { version: '1.0.5', url: EXE } } })], desktop, openUrl);
    expect(await badge('Update available')).toBeTruthy();
    fireEvent.click(downloadButton()!);
    await waitFor(() =>
      expect(shown.toasts()).toEqual([{ type: 'error', message: 'Failed to open the download link.' }]),
    );
  });
});
