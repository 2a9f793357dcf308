import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium, type Browser, type BrowserContext, type Locator, type Page } from 'playwright-core';
import { repoRoot } from './host';
import { startService, type ServiceRun, type TestUser } from './service';

/** Where the built client expects its service: the local address of a local build. */
export const BUILT_SERVICE_PORT = 8787;
export const clientDist = join(repoRoot, 'client', 'dist');

/**
 * The real service at the address the built client calls, serving that client, with a fresh data
 * folder: the whole product in one process, as a browser user meets it.
 */
export function startServiceWithClient(extraArgs: string[] = ['--quiet']): Promise<ServiceRun> {
  return startService(['--web-root', clientDist, ...extraArgs], BUILT_SERVICE_PORT);
}

/** Debian's Chromium, headless, driven by Playwright; `extraArgs` go on its command line after the usual flags. */
export function launchChromium(options: { extraArgs?: string[] } = {}): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.ZELTA_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--use-fake-device-for-media-stream',
      '--use-fake-ui-for-media-stream',
      ...(options.extraArgs ?? []),
    ],
  });
}

type Table = { [key: string]: string | Table };

function lookup(table: Table, key: string): string {
  let node: string | Table = table;
  for (const part of key.split('.')) {
    if (typeof node === 'string' || !(part in node)) {
      throw new Error(`no text for ${key}`);
    }
    node = node[part];
  }
  if (typeof node !== 'string') throw new Error(`${key} is not a text`);
  return node;
}

const tables = new Map<string, Table>();

// The tables whose sections make up the "translation" namespace.
const TABLE_FILES = ['translation.json', 'messaging.json', 'settings.json'];

/** The interface text of `key` in a language the client ships as tables ("ru", "en"). */
export function uiText(language: 'ru' | 'en', key: string): string {
  if (!tables.has(language)) {
    const files = TABLE_FILES.map((file) => readFileSync(join(repoRoot, 'client', 'locales', language, file), 'utf8'));
    tables.set(language, files.map((text) => JSON.parse(text) as Table).reduce(mergeTables, {}));
  }
  return lookup(tables.get(language)!, key);
}

function mergeTables(into: Table, from: Table): Table {
  for (const [key, value] of Object.entries(from)) {
    const current = into[key];
    into[key] = typeof value === 'object' && typeof current === 'object' ? mergeTables({ ...current }, value) : value;
  }
  return into;
}

/** A fresh browser profile (its own storage and cookies) with one page. */
export async function newUser(browser: Browser, baseURL: string): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ baseURL });
  const page = await context.newPage();
  return { context, page };
}

/** Waits until the client has started (it marks the document once its first screen is up). */
export async function clientReady(page: Page): Promise<void> {
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
}

/** Fills in the sign-in form the page shows and waits to land on `path`. */
export async function signIn(page: Page, user: Pick<TestUser, 'username' | 'password'>, path: string): Promise<void> {
  await page.locator('#auth-login').fill(user.username);
  await page.locator('#auth-password').fill(user.password);
  await page.getByRole('button', { name: uiText('ru', 'auth.signIn'), exact: true }).click();
  await page.waitForURL((url) => url.pathname === path);
}

/** A new browser profile signed in as `user` through the sign-in form, at `path`. */
export async function signedInPage(browser: Browser, baseURL: string, user: TestUser, path: string): Promise<Page> {
  const { page } = await newUser(browser, baseURL);
  await page.goto(`/login?next=${encodeURIComponent(path)}`);
  await clientReady(page);
  await signIn(page, user, path);
  return page;
}

/** Reloads the page; a web user signs in again and comes back to the same address. */
export async function reloadAndSignIn(page: Page, user: TestUser): Promise<void> {
  const path = new URL(page.url()).pathname;
  await page.reload();
  await clientReady(page);
  await signIn(page, user, path);
}

/** Moves within the single-page app, as its own links do (a reload would sign a web user out). */
export async function goWithinApp(page: Page, path: string): Promise<void> {
  await page.evaluate((to) => {
    history.pushState({}, '', to);
    dispatchEvent(new PopStateEvent('popstate'));
  }, path);
}

/** The message composer of the open chat. */
export function composer(page: Page): Locator {
  return page.getByRole('textbox', { name: uiText('ru', 'chat.typeMessage') });
}

/** Types `text` into the composer and sends it with Enter. */
export async function sendFromComposer(page: Page, text: string): Promise<void> {
  await composer(page).fill(text);
  await composer(page).press('Enter');
}

/** The path of a chat's thread. */
export function threadPath(chatId: string): string {
  return `/chats/thread/${encodeURIComponent(chatId)}`;
}

/** Closes the pages a test opened, each with its own browser profile, and empties the list. */
export async function closePages(pages: Page[]): Promise<void> {
  for (const page of pages.splice(0)) {
    await page.context().close();
  }
}

/** Ends a suite's Chromium and service; answers the service's exit code (0 when it stopped cleanly). */
export async function endWebSuite(browser: Browser | undefined, service: ServiceRun | undefined) {
  await browser?.close();
  return service?.stop();
}
