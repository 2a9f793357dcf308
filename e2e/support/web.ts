import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { repoRoot } from './host';
import { startService, type ServiceRun } from './service';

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

/** Debian's Chromium, headless, driven by Playwright. */
export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.ZELTA_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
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
const TABLE_FILES = ['translation.json', 'messaging.json'];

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
