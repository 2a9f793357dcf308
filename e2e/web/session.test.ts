import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { ServiceRun } from '../support/service';
import {
  clientReady,
  launchChromium,
  newUser,
  startServiceWithClient,
  uiText,
  closePages,
  endWebSuite,
} from '../support/web';

// The client in Debian's Chromium against the real service, which also serves the built client.
describe('signing up, in and out in a browser', () => {
  let service: ServiceRun;
  let browser: Browser;
  const pages: Page[] = [];
  let counter = 0;

  async function openPage(path: string): Promise<Page> {
    const { page } = await newUser(browser, service.url);
    pages.push(page);
    await page.goto(path);
    await clientReady(page);
    return page;
  }

  function uniqueName(): string {
    counter += 1;
    return `web_user_${process.pid}_${counter}`;
  }

  async function register(page: Page, username: string, password: string): Promise<void> {
    // Both addresses open on the sign-in form; the link under it switches to registration.
    await page.getByRole('button', { name: uiText('ru', 'auth.switchToRegister'), exact: true }).click();
    await page.locator('#auth-email').fill(`${username}@example.com`);
    await page.locator('#auth-username').fill(username);
    await page.locator('#auth-password').fill(password);
    await page.locator('input[name="termsAccepted"]').check();
    await page.getByRole('button', { name: uiText('ru', 'auth.register'), exact: true }).click();
  }

  async function signIn(page: Page, login: string, password: string): Promise<void> {
    await page.locator('#auth-login').fill(login);
    await page.locator('#auth-password').fill(password);
    await page.getByRole('button', { name: uiText('ru', 'auth.signIn'), exact: true }).click();
  }

  beforeAll(async () => {
    service = await startServiceWithClient();
    browser = await launchChromium();
  });

  afterEach(() => closePages(pages));
  afterAll(async () => expect(await endWebSuite(browser, service)).toBe(0));

  it('registers, asks what brings the user, and takes a hiring user to the new job form', async () => {
    const page = await openPage('/register');
    // A first start speaks Russian.
    await page.getByText(uiText('ru', 'auth.signInTitle'), { exact: true }).waitFor();
    await register(page, uniqueName(), 'a-good-password');

    await page.getByRole('button', { name: uiText('ru', 'auth.intent.employer'), exact: true }).click();
    await page.waitForURL((url) => url.pathname === '/work/jobs/new');
    // The refresh token stays in an HttpOnly cookie: nothing in web storage holds a token.
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage, ...sessionStorage }));
    expect(stored).not.toMatch(/"token"|refreshToken/);
    const cookies = await page.context().cookies();
    expect(cookies.find((cookie) => cookie.name === 'zelta_refresh')).toMatchObject({ httpOnly: true });
  });

  it('signs out, then signs back in and returns to the page in `next`', async () => {
    const username = uniqueName();
    const page = await openPage('/register');
    await register(page, username, 'another-password');
    await page.getByRole('button', { name: uiText('ru', 'auth.intent.employer'), exact: true }).click();
    await page.waitForURL((url) => url.pathname === '/work/jobs/new');

    await page.getByRole('button', { name: uiText('ru', 'nav.logout'), exact: true }).click();
    await page.waitForURL((url) => url.pathname === '/login');

    await page.goto('/login?next=%2Fwallet');
    await signIn(page, username, 'another-password');
    await page.waitForURL((url) => url.pathname === '/wallet');

    // A wrong password keeps the user on the form with the service's reason.
    await page.getByRole('button', { name: uiText('ru', 'nav.logout'), exact: true }).click();
    await page.waitForURL((url) => url.pathname === '/login');
    await signIn(page, username, 'not-the-password');
    await page.getByRole('alert').filter({ hasText: 'Incorrect email, username or password' }).waitFor();
  });

  it('sends a reload of a protected page to the sign-in screen with `next`', async () => {
    const page = await openPage('/register');
    await register(page, uniqueName(), 'reload-password');
    await page.getByRole('button', { name: uiText('ru', 'auth.intent.employer'), exact: true }).click();
    await page.waitForURL((url) => url.pathname === '/work/jobs/new');
    await page.goto('/wallet');
    await clientReady(page);
    await page.waitForURL((url) => url.pathname === '/login');
    expect(new URL(page.url()).searchParams.get('next')).toBe('/wallet');
  });

  it('keeps the chosen language and the dark theme across a reload', async () => {
    const page = await openPage('/catalog');
    await page.getByRole('button', { name: 'EN', exact: true }).click();
    await page.waitForURL((url) => url.searchParams.get('lang') === 'en');
    // Once the switch has settled (the page speaks English), set the dark theme as the settings
    // screen stores it.
    await page.waitForFunction(() => document.documentElement.lang === 'en');
    await page.evaluate(() => {
      const stored = JSON.parse(localStorage.getItem('settings-storage') ?? '{"state":{},"version":0}');
      stored.state.theme = 'dark';
      localStorage.setItem('settings-storage', JSON.stringify(stored));
    });

    await page.goto('/login');
    await clientReady(page);
    await page.getByText(uiText('en', 'auth.signInTitle'), { exact: true }).waitFor();
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('en');
  });

  it('adds the current language to a public address without one', async () => {
    const page = await openPage('/catalog?sort=new');
    await page.waitForURL((url) => url.searchParams.get('lang') === 'ru');
    expect(new URL(page.url()).searchParams.get('sort')).toBe('new');

    // A known language in the address switches the interface to it.
    await page.goto('/bots?lang=en');
    await clientReady(page);
    await page.locator('button[aria-pressed="true"]', { hasText: 'EN' }).waitFor();
  });

  it('shows the not-found page for an unknown address', async () => {
    const page = await openPage('/no/such/page');
    await page.getByRole('heading', { name: uiText('ru', 'notFound.title') }).waitFor();
  });
});
