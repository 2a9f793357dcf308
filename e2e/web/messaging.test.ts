import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { api, registerUser, type ServiceRun, type TestUser } from '../support/service';
import {
  clientReady,
  launchChromium,
  newUser,
  startServiceWithClient,
  uiText,
  closePages,
  endWebSuite,
} from '../support/web';

// Two people in two browser profiles talk through the real service.
describe('messaging between two browsers', () => {
  let service: ServiceRun;
  let browser: Browser;
  let alice: TestUser;
  let bob: TestUser;
  const pages: Page[] = [];

  /** Fills in the sign-in form the page shows and waits to land on `path`. */
  async function signIn(page: Page, user: TestUser, path: string): Promise<void> {
    await page.locator('#auth-login').fill(user.username);
    await page.locator('#auth-password').fill(user.password);
    await page.getByRole('button', { name: uiText('ru', 'auth.signIn'), exact: true }).click();
    await page.waitForURL((url) => url.pathname === path);
  }

  async function signedInPage(user: TestUser, path: string): Promise<Page> {
    const { page } = await newUser(browser, service.url);
    pages.push(page);
    await page.goto(`/login?next=${encodeURIComponent(path)}`);
    await clientReady(page);
    await signIn(page, user, path);
    return page;
  }

  /** Two new users signed in at the chat list, the second having opened a direct chat with the first. */
  async function directChatOf(first: string, second: string) {
    const [firstUser, secondUser] = [await registerUser(service, first), await registerUser(service, second)];
    const firstPage = await signedInPage(firstUser, '/chats');
    const secondPage = await signedInPage(secondUser, '/chats');
    const chatPath = await openDirectChat(secondPage, first);
    return { firstUser, secondUser, firstPage, secondPage, chatPath };
  }

  function composer(page: Page) {
    return page.getByRole('textbox', { name: uiText('ru', 'chat.typeMessage') });
  }

  async function send(page: Page, text: string): Promise<void> {
    await composer(page).fill(text);
    await composer(page).press('Enter');
  }

  async function openDirectChat(page: Page, withUser: string): Promise<string> {
    await page
      .getByRole('button', { name: uiText('ru', 'chat.startConversation') })
      .first()
      .click();
    const dialog = page.getByRole('dialog', { name: uiText('ru', 'chat.startConversation') });
    await dialog.getByText(withUser).first().click();
    await page.waitForURL((url) => url.pathname.startsWith('/chats/thread/'));
    return new URL(page.url()).pathname;
  }

  /** Moves within the single-page app, as its own links do (a reload would sign a web user out). */
  async function goWithinApp(page: Page, path: string): Promise<void> {
    await page.evaluate((to) => {
      history.pushState({}, '', to);
      dispatchEvent(new PopStateEvent('popstate'));
    }, path);
  }

  beforeAll(async () => {
    service = await startServiceWithClient();
    browser = await launchChromium();
    alice = await registerUser(service, 'alice_web');
    bob = await registerUser(service, 'bob_web');
  });

  afterEach(() => closePages(pages));
  afterAll(async () => expect(await endWebSuite(browser, service)).toBe(0));

  it('starts a direct chat, delivers messages both ways in real time and renders Markdown', async () => {
    const bobPage = await signedInPage(bob, '/chats');
    const alicePage = await signedInPage(alice, '/chats');

    // Alice finds Bob in the start-conversation dialog and opens the chat.
    const chatPath = await openDirectChat(alicePage, 'bob_web');

    await send(alicePage, 'Привет, **Боб**!');
    await alicePage.locator('strong', { hasText: 'Боб' }).first().waitFor();

    // Bob is told at once by a toast naming the author; opening the chat loads its history.
    await bobPage.getByText('alice_web: Привет, **Боб**!').first().waitFor();
    await goWithinApp(bobPage, chatPath);
    await bobPage.locator('strong', { hasText: 'Боб' }).first().waitFor();

    // Bob answers; the answer appears in Alice's open chat without a reload.
    await send(bobPage, 'Привет, Алиса');
    await alicePage.getByText('Привет, Алиса').first().waitFor();

    // Alice reacts to the answer; Bob sees the reaction, not marked as his own.
    await alicePage.getByText('Привет, Алиса', { exact: true }).first().hover();
    await alicePage
      .getByRole('button', { name: uiText('ru', 'chat.reactions.add') })
      .last()
      .click();
    await alicePage.getByRole('menuitem', { name: '👍' }).click();
    await alicePage.locator('button[aria-pressed="true"]', { hasText: '👍' }).first().waitFor();
    await bobPage.locator('button[aria-pressed="false"]', { hasText: '👍' }).first().waitFor();
  });

  it('counts unread messages, shows raw HTML as text, shows typing, and carries edits and deletions across', async () => {
    const {
      secondUser: carol,
      firstPage: davePage,
      secondPage: carolPage,
      chatPath,
    } = await directChatOf('dave_web', 'carol_web');
    const chatId = decodeURIComponent(chatPath.split('/').pop()!);

    await send(carolPage, '<b>x</b>');
    // Dave's list learns of the new chat when it is next opened, and counts the message.
    await goWithinApp(davePage, '/groups');
    await davePage
      .getByRole('heading', { name: uiText('ru', 'groups.title') })
      .first()
      .waitFor();
    await goWithinApp(davePage, '/chats');
    const unread = uiText('ru', 'chat.unreadLabel').replace('{{count}}', '1');
    await davePage.locator(`[aria-label="${unread}"]`).first().waitFor();

    // Opening the chat marks it read with one request.
    const readRequests: string[] = [];
    davePage.on('request', (request) => {
      if (request.method() === 'POST' && request.url().endsWith(`/api/chats/${chatId}/read`))
        readRequests.push(request.url());
    });
    await goWithinApp(davePage, chatPath);
    await davePage.getByText('<b>x</b>', { exact: true }).first().waitFor();
    expect(await davePage.locator('main b').count()).toBe(0);
    await davePage.waitForTimeout(600);
    // Two messages arriving together in the open chat leave as one read marker.
    readRequests.length = 0;
    await Promise.all(
      ['second', 'third'].map((content) =>
        api(service, `/chats/${chatId}/messages`, { body: { content }, token: carol.token }),
      ),
    );
    await davePage.getByText('third', { exact: true }).first().waitFor();
    await davePage.getByText('second', { exact: true }).first().waitFor();
    await davePage.waitForTimeout(600);
    expect(readRequests).toHaveLength(1);
    // Sent together, the two are stored in either order: the list shows whichever is newest.
    const newest = await api(service, `/chats/${chatId}/messages?limit=1&offset=0`, { token: carol.token });
    const page = newest.json.data as { content: string }[] | { messages: { content: string }[] };
    const newestContent = (Array.isArray(page) ? page : page.messages)[0].content;
    await goWithinApp(davePage, '/chats');
    await davePage.getByText(newestContent).first().waitFor();
    expect(await davePage.locator(`[aria-label="${unread}"]`).count()).toBe(0);
    await goWithinApp(davePage, chatPath);

    // Dave types; Carol sees the typing line until he pauses.
    const typingWord = uiText('ru', 'chat.userTyping');
    await composer(davePage).pressSequentially('hel');
    await carolPage.getByText(typingWord, { exact: false }).first().waitFor();
    await carolPage.getByText(typingWord, { exact: false }).first().waitFor({ state: 'detached', timeout: 10_000 });

    // Carol edits and then deletes her message; Dave sees both.
    const bubble = carolPage.getByText('second', { exact: true }).first();
    await bubble.hover();
    await carolPage.getByRole('button', { name: 'Редактировать' }).first().click();
    await composer(carolPage).fill('second, edited');
    await composer(carolPage).press('Enter');
    await davePage.getByText('second, edited', { exact: true }).first().waitFor();

    await carolPage.getByText('third', { exact: true }).first().hover();
    await carolPage.getByRole('button', { name: 'Удалить' }).first().click();
    await davePage.getByText('third', { exact: true }).first().waitFor({ state: 'detached' });
    expect(await davePage.getByText('second, edited', { exact: true }).count()).toBeGreaterThan(0);
  });

  it('carries on after the service restarts mid-conversation and after a reload, losing nothing', async () => {
    const {
      firstUser: frank,
      firstPage: frankPage,
      secondPage: erinPage,
      chatPath,
    } = await directChatOf('frank_web', 'erin_web');
    await send(erinPage, 'before the restart');
    await goWithinApp(frankPage, chatPath);
    await frankPage.getByText('before the restart', { exact: true }).first().waitFor();

    service = await service.restart();

    // Both reconnect by themselves: what is sent now arrives, and nothing earlier is lost.
    await send(erinPage, 'after the restart');
    await erinPage.getByText('after the restart', { exact: true }).first().waitFor({ timeout: 20_000 });
    await frankPage.getByText('after the restart', { exact: true }).first().waitFor({ timeout: 30_000 });
    await send(frankPage, 'reply after the restart');
    await erinPage.getByText('reply after the restart', { exact: true }).first().waitFor({ timeout: 30_000 });
    expect(await frankPage.getByText('before the restart', { exact: true }).count()).toBe(1);
    expect(await erinPage.getByText('before the restart', { exact: true }).count()).toBe(1);

    // A reload starts the page afresh (a web user signs in again): the whole history is back, in order.
    await frankPage.reload();
    await signIn(frankPage, frank, chatPath);
    const list = frankPage.getByTestId('message-list');
    await list.getByText('reply after the restart', { exact: true }).waitFor();
    const shown = await list.locator('[data-message-id]').allInnerTexts();
    const order = ['before the restart', 'after the restart', 'reply after the restart'].map((text) =>
      shown.findIndex((bubble) => bubble.split('\n').includes(text)),
    );
    expect(order.every((index) => index >= 0)).toBe(true);
    expect(order).toEqual([...order].sort((a, b) => a - b));
  });

  it('opens a long chat at its newest message drawing only the rows near the view, jumps to a quoted message far up and keeps the place over older messages', async () => {
    const [kate, liam] = [await registerUser(service, 'kate_web'), await registerUser(service, 'liam_web')];
    const direct = await api(service, `/direct-chat/${liam.id}`, { body: {}, token: kate.token });
    const chatId = direct.json.data.id as string;
    const ids: string[] = [];
    for (let i = 0; i < 120; i++) {
      const reply = i === 119 ? { replyToId: ids[80] } : {};
      const sent = await api(service, `/chats/${chatId}/messages`, {
        body: { content: `line ${i}`, ...reply },
        token: (i % 2 ? liam : kate).token,
      });
      ids.push(sent.json.data.id as string);
    }
    const row = (page: Page, index: number) =>
      page.locator(`[data-testid=message-list] [data-message-id="${ids[index]}"]`);
    const inView = (page: Page, index: number) =>
      row(page, index).evaluate((bubble) => {
        const view = bubble.closest('[data-testid=message-list]')!.getBoundingClientRect();
        const box = bubble.getBoundingClientRect();
        return box.top >= view.top && box.bottom <= view.bottom;
      });

    // The first page holds lines 70 to 119; the list opens at its end and draws only what lies near it.
    const page = await signedInPage(kate, `/chats/thread/${encodeURIComponent(chatId)}`);
    await row(page, 119).waitFor();
    await page.waitForFunction(() => {
      const list = document.querySelector('[data-testid=message-list]')!;
      return list.scrollTop + list.clientHeight >= list.scrollHeight - 1;
    });
    expect(await page.locator('[data-testid=message-list] [data-message-id]').count()).toBeLessThan(50);
    expect(await row(page, 80).count()).toBe(0);

    // The quote in line 119 brings line 80 into the middle of the view.
    await row(page, 119)
      .getByRole('button', { name: /line 80/ })
      .click();
    await row(page, 80).waitFor();
    await page.waitForFunction(() => document.querySelector('.ring-2') !== null);
    expect(await inView(page, 80)).toBe(true);

    // At the top, an older page comes in above line 70 without moving it.
    await page.getByTestId('message-list').evaluate((list) => list.scrollTo(0, 0));
    await row(page, 70).waitFor();
    const before = (await row(page, 70).boundingBox())!.y;
    await page.getByRole('button', { name: uiText('ru', 'chat.loadOlderMessages') }).click();
    await row(page, 69).waitFor({ state: 'attached' });
    await page.waitForTimeout(300);
    expect(Math.abs((await row(page, 70).boundingBox())!.y - before)).toBeLessThanOrEqual(1);
  });

  it('gathers three people in a group joined from the directory, and lets subscribers read a channel', async () => {
    const [gina, hank, ivy] = await Promise.all(
      ['gina_web', 'hank_web', 'ivy_web'].map((name) => registerUser(service, name)),
    );
    const ginaPage = await signedInPage(gina, '/groups');

    async function create(page: Page, label: string, name: string): Promise<string> {
      await page.getByRole('button', { name: label }).first().click();
      const form = page.getByRole('dialog', { name: label });
      await form.getByLabel(uiText('ru', 'groups.name')).fill(name);
      await form.locator('button[type=submit]').click();
      await page.locator('li', { hasText: name }).first().waitFor();
      const chats = await api(service, '/chats', { token: gina.token });
      return (chats.json.data as { id: string; name: string }[]).find((chat) => chat.name === name)!.id;
    }

    // A public group, joined by two others from the directory.
    const groupId = await create(ginaPage, uiText('ru', 'groups.createGroup'), 'Team Zelta');
    const members: Page[] = [];
    for (const user of [hank, ivy]) {
      const page = await signedInPage(user, '/groups');
      const card = page.locator('li', { hasText: 'Team Zelta' });
      await card.getByRole('button', { name: uiText('ru', 'groups.join'), exact: true }).click();
      await card.getByRole('button', { name: uiText('ru', 'groups.open'), exact: true }).waitFor();
      await goWithinApp(page, `/chats/thread/${encodeURIComponent(groupId)}`);
      members.push(page);
    }
    await goWithinApp(ginaPage, `/chats/thread/${encodeURIComponent(groupId)}`);
    await send(ginaPage, 'Hello, team');
    for (const page of members) {
      await page.getByText('Hello, team', { exact: true }).first().waitFor();
    }
    await send(members[1], 'Hi from Ivy');
    await members[0].getByText('Hi from Ivy', { exact: true }).first().waitFor();
    await ginaPage.getByText('Hi from Ivy', { exact: true }).first().waitFor();

    // A channel: Hank subscribes from its directory and reads what Gina posts.
    await goWithinApp(ginaPage, '/channels');
    const channelId = await create(ginaPage, uiText('ru', 'channels.createChannel'), 'Zelta News');
    const hankPage = members[0];
    await goWithinApp(hankPage, '/channels');
    const card = hankPage.locator('li', { hasText: 'Zelta News' });
    await card.getByRole('button', { name: uiText('ru', 'channels.subscribe'), exact: true }).click();
    await card.getByRole('button', { name: uiText('ru', 'groups.open'), exact: true }).waitFor();
    await goWithinApp(hankPage, `/chats/thread/${encodeURIComponent(channelId)}`);
    await goWithinApp(ginaPage, `/chats/thread/${encodeURIComponent(channelId)}`);
    await send(ginaPage, 'First post');
    await hankPage.getByText('First post', { exact: true }).first().waitFor();
  });
});
