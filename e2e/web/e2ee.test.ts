// An end-to-end encrypted direct chat between two browsers on the real service:
// switched on from one side and seen live on the other, texts carried both ways
// and edited sealed, nothing readable in the service's database or on the wire,
// and only text accepted.
import { randomBytes } from 'node:crypto';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { storedBytes } from '../support/database';
import { waitFor } from '../support/host';
import { api, nextEvent, registerUser, SocketPool, type ServiceRun, type TestUser } from '../support/service';
import {
  composer,
  goWithinApp,
  launchChromium,
  reloadAndSignIn,
  sendFromComposer,
  signedInPage,
  startServiceWithClient,
  threadPath,
  uiText,
} from '../support/web';

// The smallest PNG there is: one transparent pixel.
const ONE_PIXEL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);

/** A text that occurs nowhere by chance, to look for in bytes. */
function canary(label: string): string {
  return `canary-${label}-${randomBytes(8).toString('hex')}`;
}

describe('an end-to-end encrypted direct chat in two browsers', () => {
  let service: ServiceRun;
  let browser: Browser;
  let alice: TestUser;
  let bob: TestUser;
  let carol: TestUser;
  let chatId: string;
  let plainChatId: string;
  let alicePage: Page;
  let bobPage: Page;
  const sockets = new SocketPool(() => service);
  const sent = {
    fromAlice: canary('alice'),
    fromBob: canary('bob'),
    edited: canary('edited'),
    plain: canary('plain'),
    away: canary('away'),
  };
  let aliceMessageId: string;
  let bobMessageId: string;

  const lockTitle = uiText('ru', 'chat.e2ee.lockTitle');
  const lock = (page: Page) => page.locator(`[title^="${lockTitle}"]`);
  const bubble = (page: Page, messageId: string) =>
    page.locator(`[data-testid=message-list] [data-message-id="${messageId}"]`);
  const inList = (page: Page, text: string) => page.getByTestId('message-list').getByText(text, { exact: true });

  /** The chat's messages as the service keeps them, newest first. */
  async function storedMessages(): Promise<any[]> {
    const answer = await api(service, `/chats/${chatId}/messages`, { token: alice.token });
    expect(answer.status).toBe(200);
    const data = answer.json.data;
    return Array.isArray(data) ? data : data.messages;
  }

  /** Whether the service hands out a device of `user` to encrypt for. */
  async function hasDevice(user: TestUser): Promise<boolean> {
    const answer = await api(service, `/e2ee/prekeys/${user.id}`, { token: carol.token });
    return answer.status === 200 && (answer.json.data?.bundles ?? []).length > 0;
  }

  /** The texts among `texts` found in the database's bytes on disk. */
  function foundInDatabase(texts: string[]): string[] {
    const bytes = storedBytes(service.database);
    return texts.filter((text) => bytes.includes(Buffer.from(text)));
  }

  beforeAll(async () => {
    service = await startServiceWithClient();
    browser = await launchChromium();
    [alice, bob, carol] = await Promise.all(
      ['alice_e2ee', 'bob_e2ee', 'carol_e2ee'].map((name) => registerUser(service, name)),
    );
    chatId = (await api(service, `/direct-chat/${bob.id}`, { body: {}, token: alice.token })).json.data.id;
    plainChatId = (await api(service, `/direct-chat/${carol.id}`, { body: {}, token: alice.token })).json.data.id;
    [alicePage, bobPage] = await Promise.all([
      signedInPage(browser, service.url, alice, threadPath(chatId)),
      signedInPage(browser, service.url, bob, threadPath(chatId)),
    ]);
  });

  afterAll(async () => {
    sockets.closeAll();
    await browser?.close();
    expect(await service?.stop()).toBe(0);
  });

  it('is switched on from the header, and the other page shows the lock without a reload', async () => {
    await composer(bobPage).waitFor();
    expect(await lock(bobPage).count()).toBe(0);
    const enable = alicePage.getByRole('button', { name: uiText('ru', 'chat.headerMenuEnableE2ee'), exact: true });
    await enable.click();
    await alicePage.getByText(uiText('ru', 'chat.e2ee.enabled')).first().waitFor();
    await lock(alicePage).waitFor();
    await enable.waitFor({ state: 'detached' });

    await lock(bobPage).waitFor();
    expect(await lock(bobPage).getAttribute('title')).toContain(uiText('ru', 'chat.e2ee.lockDescription'));
    await bobPage
      .getByRole('button', { name: uiText('ru', 'chat.headerMenuEnableE2ee'), exact: true })
      .waitFor({ state: 'detached' });
    // Both pages have prepared their devices: the service hands out a key for each.
    await waitFor('both devices on the service', async () => (await hasDevice(alice)) && (await hasDevice(bob)));
  });

  it('carries texts both ways sealed: the socket carries an envelope, not the text', async () => {
    const bobSocket = await sockets.connect(bob);
    const onWire = nextEvent(bobSocket, 'message:new', (message: any) => message.chatId === chatId);
    await sendFromComposer(alicePage, sent.fromAlice);
    await inList(alicePage, sent.fromAlice).waitFor();
    await inList(bobPage, sent.fromAlice).waitFor();

    const relayed = await onWire;
    expect(relayed.content).not.toContain(sent.fromAlice);
    expect(relayed.metadata?.e2ee).toMatchObject({ algorithm: 'p256-ecdh-aes-gcm-v1', messageIndex: 1 });
    aliceMessageId = relayed.id;

    await sendFromComposer(bobPage, sent.fromBob);
    await inList(bobPage, sent.fromBob).waitFor();
    await inList(alicePage, sent.fromBob).waitFor();
    const stored = await storedMessages();
    bobMessageId = stored.find((message) => message.userId === bob.id).id;
    for (const message of stored) {
      expect(message.metadata?.e2ee, message.id).toBeDefined();
      expect(message.content).not.toMatch(/canary-/);
    }
  });

  it('keeps only ciphertext in the database files, where a plain chat keeps its text', async () => {
    expect(
      (await api(service, `/chats/${plainChatId}/messages`, { body: { content: sent.plain }, token: alice.token }))
        .status,
    ).toBeLessThan(300);
    expect(foundInDatabase([sent.plain, sent.fromAlice, sent.fromBob])).toEqual([sent.plain]);
  });

  it('carries an edit sealed: the other page reads the new text, the database neither', async () => {
    const bobSocket = await sockets.connect(bob);
    const onWire = nextEvent(bobSocket, 'message:updated', (message: any) => message.id === aliceMessageId);
    await inList(alicePage, sent.fromAlice).hover();
    await alicePage
      .getByRole('button', { name: uiText('ru', 'chat.actions.edit'), exact: true })
      .first()
      .click();
    await composer(alicePage).fill(sent.edited);
    await composer(alicePage).press('Enter');
    await inList(bobPage, sent.edited).waitFor();
    await inList(bobPage, sent.fromAlice).waitFor({ state: 'detached' });
    await inList(alicePage, sent.edited).waitFor();

    const relayed = await onWire;
    expect(relayed.content).not.toContain(sent.edited);
    expect(relayed.metadata?.e2ee?.messageIndex).toBe(2);
    expect(foundInDatabase([sent.plain, sent.fromAlice, sent.edited])).toEqual([sent.plain]);
  });

  it('shows the opened text, never the ciphertext, in the chat list of the other page', async () => {
    await goWithinApp(bobPage, '/chats');
    await composer(bobPage).waitFor({ state: 'detached' });
    const bobSocket = await sockets.connect(bob);
    const onWire = nextEvent(bobSocket, 'message:new', (message: any) => message.chatId === chatId);
    await sendFromComposer(alicePage, sent.away);
    const relayed = await onWire;
    await bobPage.getByText(sent.away).first().waitFor();
    expect(await bobPage.locator('body').innerText()).not.toContain(relayed.content);
    await goWithinApp(bobPage, threadPath(chatId));
    await inList(bobPage, sent.away).waitFor();
    expect(await bobPage.locator('body').innerText()).not.toContain(relayed.content);
  });

  it('after a reload shows the own sealed message as "Encrypted message" and the other side\'s in clear', async () => {
    await reloadAndSignIn(alicePage, alice);
    await inList(alicePage, sent.fromBob).waitFor();
    await bubble(alicePage, aliceMessageId)
      .getByText(uiText('ru', 'chat.e2ee.encryptedMessage'), { exact: true })
      .waitFor();
    expect(await bubble(alicePage, aliceMessageId).innerText()).not.toContain(sent.edited);
    expect(await bubble(alicePage, bobMessageId).innerText()).toContain(sent.fromBob);
    // The other side still reads it.
    expect(await inList(bobPage, sent.edited).count()).toBe(1);
  });

  it('refuses an image: the attach button shows the text-only notice and a picked file is neither uploaded nor sent', async () => {
    await lock(alicePage).waitFor();
    await alicePage.getByRole('button', { name: uiText('ru', 'chat.attachImage'), exact: true }).click();
    await alicePage.getByText(uiText('ru', 'chat.e2ee.textOnly'), { exact: true }).first().waitFor();

    // A file handed to the picker anyway (as a drop would) is neither uploaded nor sent.
    const before = (await storedMessages()).length;
    const uploads: string[] = [];
    alicePage.on('request', (request) => {
      if (request.url().includes('/uploads/')) uploads.push(request.url());
    });
    const input = alicePage.locator('input[type=file]').first();
    await input.setInputFiles({ name: 'pixel.png', mimeType: 'image/png', buffer: ONE_PIXEL_PNG });
    // The handler empties the input before it decides.
    await expect.poll(() => input.evaluate((element: HTMLInputElement) => element.value)).toBe('');
    expect(uploads).toEqual([]);
    const after = await storedMessages();
    expect(after).toHaveLength(before);
    expect(after.some((message) => message.type === 'image')).toBe(false);
  });
});
