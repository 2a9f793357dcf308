import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { registerUser, type ServiceRun, type TestUser } from '../support/service';
import { clientReady, launchChromium, newUser, startServiceWithClient, uiText } from '../support/web';

// Two people in two browser profiles talk through the real service.
describe('messaging between two browsers', () => {
  let service: ServiceRun;
  let browser: Browser;
  let alice: TestUser;
  let bob: TestUser;
  const pages: Page[] = [];

  async function signedInPage(user: TestUser, path: string): Promise<Page> {
    const { page } = await newUser(browser, service.url);
    pages.push(page);
    await page.goto(`/login?next=${encodeURIComponent(path)}`);
    await clientReady(page);
    await page.locator('#auth-login').fill(user.username);
    await page.locator('#auth-password').fill(user.password);
    await page.getByRole('button', { name: uiText('ru', 'auth.signIn'), exact: true }).click();
    await page.waitForURL((url) => url.pathname === path);
    return page;
  }

  function composer(page: Page) {
    return page.getByRole('textbox', { name: uiText('ru', 'chat.typeMessage') });
  }

  async function send(page: Page, text: string): Promise<void> {
    await composer(page).fill(text);
    await composer(page).press('Enter');
  }

  beforeAll(async () => {
    service = await startServiceWithClient();
    browser = await launchChromium();
    alice = await registerUser(service, 'alice_web');
    bob = await registerUser(service, 'bob_web');
  });

  afterEach(async () => {
    for (const page of pages.splice(0)) {
      await page.context().close();
    }
  });

  afterAll(async () => {
    await browser?.close();
    expect(await service?.stop()).toBe(0);
  });

  it('starts a direct chat, delivers messages both ways in real time and renders Markdown', async () => {
    const bobPage = await signedInPage(bob, '/chats');
    const alicePage = await signedInPage(alice, '/chats');

    // Alice finds Bob in the start-conversation dialog and opens the chat.
    await alicePage.getByRole('button', { name: uiText('ru', 'chat.startConversation') }).first().click();
    const dialog = alicePage.getByRole('dialog', { name: uiText('ru', 'chat.startConversation') });
    await dialog.getByText('bob_web').first().click();
    await alicePage.waitForURL((url) => url.pathname.startsWith('/chats/thread/'));
    const chatPath = new URL(alicePage.url()).pathname;

    await send(alicePage, 'Привет, **Боб**!');
    await alicePage.locator('strong', { hasText: 'Боб' }).first().waitFor();

    // Bob is told at once by a toast naming the author; opening the chat loads its history.
    await bobPage.getByText('alice_web: Привет, **Боб**!').first().waitFor();
    await bobPage.evaluate((path) => {
      history.pushState({}, '', path);
      dispatchEvent(new PopStateEvent('popstate'));
    }, chatPath);
    await bobPage.locator('strong', { hasText: 'Боб' }).first().waitFor();

    // Bob answers; the answer appears in Alice's open chat without a reload.
    await send(bobPage, 'Привет, Алиса');
    await alicePage.getByText('Привет, Алиса').first().waitFor();
  });
});
