import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { repoRoot } from '../support/host';
import { api, registerUser, type ServiceRun } from '../support/service';
import {
  clientReady,
  launchChromium,
  signedInPage,
  startServiceWithClient,
  uiText,
  closePages,
  endWebSuite,
} from '../support/web';

type Table = { [key: string]: string | Table };

/** A text of the settings screen's own tables (locales/<language>/settings.json), else of the main tables. */
function settingsText(language: 'ru' | 'en', key: string): string {
  const table = JSON.parse(
    readFileSync(join(repoRoot, 'client', 'locales', language, 'settings.json'), 'utf8'),
  ) as Table;
  let node: string | Table | undefined = table;
  for (const part of key.split('.')) {
    node = typeof node === 'object' ? node[part] : undefined;
  }
  return typeof node === 'string' ? node : uiText(language, key);
}

// The settings screen in Debian's Chromium against the real service, which also serves the built client.
describe('the settings screen in a browser', () => {
  let service: ServiceRun;
  let browser: Browser;
  const pages: Page[] = [];
  let counter = 0;

  async function newSignedInUser(path: string) {
    counter += 1;
    const user = await registerUser(service, `settings_${process.pid}_${counter}`);
    const page = await signedInPage(browser, service.url, user, path);
    pages.push(page);
    return { user, page };
  }

  beforeAll(async () => {
    service = await startServiceWithClient();
    browser = await launchChromium();
  });

  afterEach(() => closePages(pages));
  afterAll(async () => expect(await endWebSuite(browser, service)).toBe(0));

  it('opens on the overview without an update card, and keeps the language, theme and notification preferences across a reload', async () => {
    const { user, page } = await newSignedInUser('/settings');
    const overview = page.getByRole('tab', { name: uiText('ru', 'settings.nav.overview'), exact: true });
    await overview.waitFor();
    expect(await overview.getAttribute('aria-selected')).toBe('true');
    await page.getByText(uiText('ru', 'settings.savedInstantly'), { exact: true }).waitFor();
    // The update check belongs to the desktop and Android apps only.
    expect(await page.getByRole('region', { name: settingsText('ru', 'settings.update.title') }).count()).toBe(0);

    // Notification preferences: one channel off, quiet hours on.
    await page.getByRole('tab', { name: uiText('ru', 'settings.nav.notifications'), exact: true }).click();
    await page.getByRole('switch', { name: uiText('ru', 'notifications.channels.wallet'), exact: true }).click();
    await page.getByRole('switch', { name: uiText('ru', 'notifications.quietHours'), exact: true }).click();

    await page.getByRole('tab', { name: uiText('ru', 'settings.nav.experience'), exact: true }).click();
    await page.getByRole('radio', { name: uiText('ru', 'settings.themes.dark'), exact: true }).click();
    await page.getByRole('radio', { name: 'English', exact: true }).click();
    await page.getByRole('tab', { name: uiText('en', 'settings.nav.experience'), exact: true }).waitFor();
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);

    // A reload signs a web user out; the sign-in form already speaks English.
    await page.reload();
    await clientReady(page);
    await page.locator('#auth-login').fill(user.username);
    await page.locator('#auth-password').fill(user.password);
    await page.getByRole('button', { name: uiText('en', 'auth.signIn'), exact: true }).click();
    await page.waitForURL((url) => url.pathname === '/settings');
    await page.getByRole('tab', { name: uiText('en', 'settings.nav.overview'), exact: true }).waitFor();
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('en');
    await page.getByRole('tab', { name: uiText('en', 'settings.nav.experience'), exact: true }).click();
    expect(
      await page
        .getByRole('radio', { name: uiText('en', 'settings.themes.dark'), exact: true })
        .getAttribute('aria-checked'),
    ).toBe('true');
    await page.getByRole('tab', { name: uiText('en', 'settings.nav.notifications'), exact: true }).click();
    const switchState = (key: string) =>
      page.getByRole('switch', { name: uiText('en', key), exact: true }).getAttribute('aria-checked');
    expect(await switchState('notifications.channels.wallet')).toBe('false');
    expect(await switchState('notifications.channels.chats')).toBe('true');
    expect(await switchState('notifications.quietHours')).toBe('true');
  });

  it('deletes the account after confirmation; its password no longer signs in', async () => {
    const { user, page } = await newSignedInUser('/settings');
    await page.getByRole('tab', { name: uiText('ru', 'settings.nav.account'), exact: true }).click();

    // Declining the confirmation keeps the account.
    page.once('dialog', (dialog) => void dialog.dismiss());
    await page.getByRole('button', { name: uiText('ru', 'settings.deleteAccount'), exact: true }).click();
    await page.getByRole('button', { name: uiText('ru', 'settings.deleteAccount'), exact: true }).waitFor();
    expect(new URL(page.url()).pathname).toBe('/settings');
    expect(
      (await api(service, '/auth/login', { body: { login: user.username, password: user.password } })).status,
    ).toBe(200);

    const confirmations: string[] = [];
    page.once('dialog', (dialog) => {
      confirmations.push(dialog.message());
      void dialog.accept();
    });
    await page.getByRole('button', { name: uiText('ru', 'settings.deleteAccount'), exact: true }).click();
    await page.waitForURL((url) => url.pathname === '/login');
    expect(confirmations).toEqual([settingsText('ru', 'settings.account.deleteConfirm')]);
    await page.getByText(settingsText('ru', 'settings.account.deleted'), { exact: true }).waitFor();

    const login = await api(service, '/auth/login', { body: { login: user.username, password: user.password } });
    expect(login.status).not.toBe(200);
    await page.locator('#auth-login').fill(user.username);
    await page.locator('#auth-password').fill(user.password);
    await page.getByRole('button', { name: uiText('ru', 'auth.signIn'), exact: true }).click();
    await page.getByRole('alert').filter({ hasText: 'Incorrect email, username or password' }).waitFor();
    expect(new URL(page.url()).pathname).toBe('/login');
  });
});
