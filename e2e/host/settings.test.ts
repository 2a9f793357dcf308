// The update card of the settings screen in the desktop app: the release
// manifest the service publishes decides what it shows, and "Download update"
// hands the installer's address to the system's opener (a stub here).
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type CDP from 'chrome-remote-interface';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { clickButton, evaluate, launchHost, typeInto, waitFor, waitForPath, type HostRun } from '../support/host';
import { registerUser, type ServiceRun, type TestUser } from '../support/service';
import { startServiceWithClient, uiText } from '../support/web';
import { startVirtualDisplay, type VirtualDisplay } from '../support/xvfb';

const isMainPage = (url: string) => url.startsWith('zelta://app/') && !url.includes('/desktop/detached');
const text = (key: string) => uiText('ru', key);
// The desktop app is 1.0.4 (the project version).
const INSTALLER = 'https://downloads.example.test/zelta-setup-1.0.5.exe';

let display: VirtualDisplay;
let service: ServiceRun;
let host: HostRun;
let page: CDP.Client;
let user: TestUser;

function publish(manifest: unknown | null): void {
  const path = join(service.dataDir, 'releases.json');
  if (manifest === null) rmSync(path, { force: true });
  else writeFileSync(path, JSON.stringify(manifest));
}

const pageText = () => evaluate<string>(page, 'document.body.innerText');
const hasButton = (label: string) =>
  evaluate<boolean>(
    page,
    `[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === ${JSON.stringify(label)})`,
  );

/** Checks again and waits until the card shows `badge` and the check is over. */
async function checkShows(badge: string): Promise<string> {
  await clickButton(page, text('settings.update.checkNow'));
  await waitFor(`the badge "${badge}"`, async () => {
    const shown = await pageText();
    return shown.includes(badge) && !shown.includes(text('settings.update.checking'));
  });
  return pageText();
}

beforeAll(async () => {
  display = await startVirtualDisplay();
  service = await startServiceWithClient();
  user = await registerUser(service, 'update_card');
  publish({
    channel: 'beta',
    desktop: { windows: { version: '1.0.5', url: INSTALLER, minSupportedVersion: '1.0.4' } },
  });
  host = await launchHost(display);
  page = await host.page(isMainPage);
  await waitFor('the client to start', () =>
    evaluate<boolean>(page, "document.documentElement.dataset.ready === 'true'"),
  );
  await evaluate(
    page,
    `history.pushState({}, '', '/login?next=%2Fsettings'); dispatchEvent(new PopStateEvent('popstate'))`,
  );
  await typeInto(page, '#auth-login', user.username);
  await typeInto(page, '#auth-password', user.password);
  await clickButton(page, text('auth.signIn'));
  await waitForPath(page, (path) => path === '/settings');
});

afterAll(async () => {
  await page?.close().catch(() => undefined);
  await host?.stop();
  await service?.stop();
  await display?.stop();
});

describe('the update card in the desktop app', () => {
  it('checks silently on opening and offers the newer release, which goes to the system opener', async () => {
    await waitFor('the silent check', async () =>
      (await pageText()).includes(text('settings.update.badges.available')),
    );
    const shown = await pageText();
    expect(shown).toContain('1.0.5');
    expect(shown).toContain('BETA');
    expect(shown).not.toContain(text('settings.update.requiredHint'));
    await clickButton(page, text('settings.update.download'));
    await waitFor('the opener', () => host.opened().includes(INSTALLER));
  });

  it.each([
    [
      'a minimum above this build: required',
      { desktop: { windows: { version: '1.0.6', url: INSTALLER, minSupportedVersion: '1.0.5' } } },
      'settings.update.badges.required',
      (shown: string) => expect(shown).toContain(text('settings.update.requiredHint')),
    ],
    [
      'this very release: current',
      { desktop: { windows: { version: '1.0.4', url: INSTALLER } } },
      'settings.update.badges.current',
      (shown: string) => expect(shown).toContain(text('settings.update.stable').toLocaleUpperCase('ru')),
    ],
    [
      'no desktop entry: not supported, nothing to download',
      { mobile: { android: { versionCode: 7, versionName: '1.0.7', url: INSTALLER } } },
      'settings.update.badges.current',
      (shown: string) => expect(shown).toContain(text('settings.update.notSupported')),
    ],
    [
      'a missing manifest: the status in the card',
      null,
      'settings.update.badges.failed',
      (shown: string) => expect(shown).toContain('Release manifest request failed with 404'),
    ],
  ])('with %s', async (_name, manifest, badge, more) => {
    publish(manifest);
    const shown = await checkShows(text(badge));
    more(shown);
    if (badge !== 'settings.update.badges.failed') {
      expect(await hasButton(text('settings.update.download'))).toBe(badge === 'settings.update.badges.required');
    }
  });

  it('offers no download for an address that is not http or https', async () => {
    publish({ desktop: { windows: { version: '2.0.0', url: 'file:///etc/passwd' } } });
    await checkShows(text('settings.update.badges.available'));
    expect(await hasButton(text('settings.update.download'))).toBe(false);
    expect(host.opened().some((entry) => entry.startsWith('file:'))).toBe(false);
  });
});
