// The local chat cache in Chromium against the real service: a reloaded page
// paints the chat list and the open chat from it while the service has not
// answered, and a second account signing in on the same page never sees the
// first one's chats.
import type { Browser, BrowserContext, Page, Route } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { waitFor } from '../support/host';
import { api, registerUser, type ServiceRun, type TestUser } from '../support/service';
import {
  goWithinApp,
  launchChromium,
  reloadAndSignIn,
  signedInPage,
  signIn,
  startServiceWithClient,
  threadPath,
  uiText,
} from '../support/web';

interface HeldRequests {
  /** Paths of the requests held so far. */
  readonly seen: string[];
  /** Lets the held requests and any later ones through. */
  release(): Promise<void>;
}

/** Holds the page's API requests whose path `matches`: they stay unanswered until released. */
async function holdRequests(page: Page, matches: (path: string) => boolean): Promise<HeldRequests> {
  const seen: string[] = [];
  const waiting: Route[] = [];
  const predicate = (url: URL) => matches(url.pathname);
  const handler = (route: Route) => {
    seen.push(new URL(route.request().url()).pathname);
    waiting.push(route);
  };
  await page.route(predicate, handler);
  return {
    seen,
    release: async () => {
      await page.unroute(predicate, handler);
      // A request of a document since reloaded went with it and cannot go on.
      await Promise.all(waiting.splice(0).map((route) => route.continue().catch(() => undefined)));
    },
  };
}

/** The chats the page's cache database holds a window or a summary of. */
function cachedChatIds(page: Page): Promise<{ windows: string[]; summaries: string[] }> {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const opening = indexedDB.open('zelta-chat-cache');
        opening.onerror = () => reject(opening.error);
        opening.onsuccess = () => {
          const db = opening.result;
          const tx = db.transaction(['messages', 'chats'], 'readonly');
          const windows = tx.objectStore('messages').getAllKeys();
          const summary = tx.objectStore('chats').get('chat_summaries');
          tx.oncomplete = () => {
            db.close();
            resolve({
              windows: windows.result.map(String),
              summaries: ((summary.result?.chats ?? []) as { id: string }[]).map((chat) => chat.id),
            });
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
  );
}

/** The page's cache diagnostics. */
function cacheSnapshot(page: Page): Promise<any> {
  return page.evaluate(() => (window as any).__ZELTA_CHAT_CACHE_DEBUG__.getSnapshot());
}

describe('the local chat cache in a browser', () => {
  let service: ServiceRun;
  let browser: Browser;
  let context: BrowserContext;
  let page: Page;
  let cora: TestUser;
  let dan: TestUser;
  let erik: TestUser;
  let fay: TestUser;
  let coraChat: string;
  let erikChat: string;
  const coraLines = ['cora cached first', 'cora cached second', 'cora cached newest'];

  const listPath = '/api/chats';
  const historyPath = (chatId: string) => `/api/chats/${encodeURIComponent(chatId)}/messages`;
  const inList = (text: string) => page.getByTestId('message-list').getByText(text, { exact: true });

  async function directChat(from: TestUser, to: TestUser, lines: string[]): Promise<string> {
    const chatId = (await api(service, `/direct-chat/${to.id}`, { body: {}, token: from.token })).json.data.id;
    for (const [index, content] of lines.entries()) {
      const author = index % 2 ? to : from;
      const answer = await api(service, `/chats/${chatId}/messages`, { body: { content }, token: author.token });
      expect(answer.status).toBeLessThan(300);
    }
    return chatId;
  }

  beforeAll(async () => {
    service = await startServiceWithClient();
    browser = await launchChromium();
    [cora, dan, erik, fay] = await Promise.all(
      ['cora_cache', 'dan_cache', 'erik_cache', 'fay_cache'].map((name) => registerUser(service, name)),
    );
    coraChat = await directChat(cora, dan, coraLines);
    erikChat = await directChat(erik, fay, ['erik own line']);
    page = await signedInPage(browser, service.url, cora, '/chats');
    context = page.context();
  });

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    expect(await service?.stop()).toBe(0);
  });

  it('paints the chat list and the open chat from the cache after a reload while the service does not answer', async () => {
    // A first visit fills the cache: the list, then the chat's newest page.
    await page.getByText(coraLines[2]).first().waitFor();
    await goWithinApp(page, threadPath(coraChat));
    await inList(coraLines[2]).waitFor();
    await waitFor('the chat list and the chat in the cache', async () => {
      const { counts } = await cacheSnapshot(page);
      return counts.summaryWrites > 0 && counts.windowWrites > 0;
    });
    await goWithinApp(page, '/chats');

    const held = await holdRequests(page, (path) => path === listPath || path === historyPath(coraChat));
    try {
      await reloadAndSignIn(page, cora);
      await page.getByText(coraLines[2]).first().waitFor();
      expect(await page.getByText(dan.username).count()).toBeGreaterThan(0);
      await goWithinApp(page, threadPath(coraChat));
      for (const line of coraLines) await inList(line).waitFor();

      // Both answers were asked for and are still outstanding: what shows came from the cache.
      expect(held.seen).toContain(listPath);
      expect(held.seen).toContain(historyPath(coraChat));
      const { counts, runtime } = await cacheSnapshot(page);
      expect(runtime).toBe('web');
      expect(counts.summaryReadHits).toBeGreaterThan(0);
      expect(counts.windowReadHits).toBeGreaterThan(0);
    } finally {
      await held.release();
    }
  });

  it("never shows a second account the first one's chats, from memory or from the cache", async () => {
    await goWithinApp(page, '/chats');
    await page.getByText(coraLines[2]).first().waitFor();
    await page.getByRole('button', { name: uiText('ru', 'nav.logout'), exact: true }).click();
    await page.waitForURL((url) => url.pathname === '/login');

    // Until the service answers, only memory and the cache can fill the list.
    const coraShown = () => Promise.all([dan.username, ...coraLines].map((text) => page.getByText(text).count()));
    let held = await holdRequests(page, (path) => path === listPath);
    await page.goto('/login?next=%2Fchats');
    await signIn(page, erik, '/chats');
    // The list asks the service only once it has read the cache.
    await waitFor('the chat list request', () => held.seen.length > 0);
    expect(await coraShown()).toEqual([0, 0, 0, 0]);
    await held.release();
    await page.getByText('erik own line').first().waitFor();
    expect(await coraShown()).toEqual([0, 0, 0, 0]);

    // Nor is anything of Cora's left in the cache for a later visit of Erik's.
    held = await holdRequests(page, (path) => path === listPath);
    try {
      await reloadAndSignIn(page, erik);
      await waitFor('the chat list request', () => held.seen.length > 0);
      await page.getByText('erik own line').first().waitFor();
      expect(await coraShown()).toEqual([0, 0, 0, 0]);
    } finally {
      await held.release();
    }
    const cached = await cachedChatIds(page);
    expect(cached.windows).not.toContain(coraChat);
    expect(cached.summaries).toEqual([erikChat]);
  });
});
