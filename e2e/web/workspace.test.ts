// In a browser there is no workspace of panes: chats open by route, and the
// detached-window page (reachable by address) shows its document alone and
// sends the page itself to the route on "Return to main window".
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { api, registerUser, type ServiceRun, type TestUser } from '../support/service';
import {
  clientReady,
  goWithinApp,
  launchChromium,
  newUser,
  signIn,
  signedInPage,
  startServiceWithClient,
  threadPath,
  uiText,
  closePages,
  endWebSuite,
} from '../support/web';

const detachedAddress = (route: string) => `/desktop/detached?${new URLSearchParams({ route })}`;

describe('the workspace outside the desktop app', () => {
  let service: ServiceRun;
  let browser: Browser;
  let hana: TestUser;
  let piet: TestUser;
  let chatId: string;
  const pages: Page[] = [];

  const paneCount = (page: Page) => page.locator('[data-pane-id]').count();

  beforeAll(async () => {
    service = await startServiceWithClient();
    browser = await launchChromium();
    [hana, piet] = await Promise.all(['hana_wsweb', 'piet_wsweb'].map((name) => registerUser(service, name)));
    chatId = (await api(service, `/direct-chat/${hana.id}`, { body: {}, token: piet.token })).json.data.id;
    const hello = await api(service, `/chats/${chatId}/messages`, {
      body: { content: 'hello from piet' },
      token: piet.token,
    });
    expect(hello.status).toBeLessThan(300);
  });

  afterEach(() => closePages(pages));
  afterAll(async () => expect(await endWebSuite(browser, service)).toBe(0));

  it('opens a chat from the list by route, with no panes and no saved layout', async () => {
    const page = await signedInPage(browser, service.url, hana, '/chats');
    pages.push(page);
    expect(page.viewportSize()!.width).toBeGreaterThanOrEqual(1024);
    await page.getByRole('button', { name: piet.username }).first().click();
    await page.waitForURL((url) => url.pathname === threadPath(chatId));
    await page.locator('[data-chat-surface="main"]').getByText('hello from piet').first().waitFor();
    expect(await paneCount(page)).toBe(0);
    expect(await page.evaluate(() => localStorage.getItem('workspace-layout-v1'))).toBeNull();
  });

  it('shows a chat at the detached address and returns by navigating the page itself', async () => {
    const address = detachedAddress(threadPath(chatId));
    const { page } = await newUser(browser, service.url);
    pages.push(page);
    await page.goto(`/login?next=${encodeURIComponent(address)}`);
    await clientReady(page);
    await signIn(page, hana, '/desktop/detached');
    expect(new URL(page.url()).search).toBe(address.slice(address.indexOf('?')));

    // The chat drawn as a document of its own, not in a workspace pane; the page's heading takes
    // the chat's name in place of the generic "Chat".
    await page.locator('[data-chat-surface="pane"]').getByText('hello from piet').first().waitFor();
    await page.locator('h1:not([data-chat-surface] h1)', { hasText: piet.username }).waitFor();
    expect(await paneCount(page)).toBe(0);

    await page.getByRole('button', { name: uiText('ru', 'workspace.detached.returnToMain'), exact: true }).click();
    await page.waitForURL((url) => url.pathname === threadPath(chatId) && url.search === '');
    await page.locator('[data-chat-surface="main"]').getByText('hello from piet').first().waitFor();
    expect(await page.getByRole('button', { name: uiText('ru', 'workspace.detached.returnToMain') }).count()).toBe(0);
  });

  it('explains a detached address without a route, or with one it cannot show', async () => {
    const page = await signedInPage(browser, service.url, hana, '/chats');
    pages.push(page);

    await goWithinApp(page, '/desktop/detached');
    await page.getByText(uiText('ru', 'workspace.detached.missingRoute'), { exact: true }).waitFor();
    await page.getByText(uiText('ru', 'workspace.detached.missingRouteHint'), { exact: true }).waitFor();

    await goWithinApp(page, detachedAddress('/no/such/page'));
    await page.getByText(uiText('ru', 'workspace.detached.cannotRender'), { exact: true }).waitFor();
    expect(await page.getByText(uiText('ru', 'workspace.detached.missingRoute')).count()).toBe(0);
    expect(await page.getByRole('button', { name: uiText('ru', 'workspace.detached.returnToMain') }).count()).toBe(0);
  });
});
