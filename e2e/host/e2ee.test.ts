// The desktop app keeps its end-to-end identity in the host's protected store
// (sealed on disk, never in web storage), still opens messages sealed for it
// after a restart, and paints the chat list from its local cache on the next
// start.
import { randomBytes, webcrypto } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type CDP from 'chrome-remote-interface';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  clickButton,
  evaluate,
  makeUserFolders,
  typeInto,
  waitFor,
  waitForPath,
  type HostRun,
  type UserFolders,
  closeMainWindow,
  launchMainWindow,
  goWithinPage,
  pageShows,
} from '../support/host';
import { api, registerUser, type ServiceRun, type TestUser } from '../support/service';
import { startServiceWithClient, threadPath, uiText } from '../support/web';
import { startVirtualDisplay, type VirtualDisplay } from '../support/xvfb';

const IDENTITY_NAMES = ['chat:e2ee:device-id:v1', 'chat:e2ee:identity-pub:v1', 'chat:e2ee:identity-priv:v1'];
const SEALED_PREFIX = 'zelta-protected:v1:';
const ECDH_P256 = { name: 'ECDH', namedCurve: 'P-256' } as const;

/** Seals `text` for the device of `bundle` as another client would, with a key pair of its own. */
async function sealFor(bundle: { deviceId: string; identityKey: string }, senderDeviceId: string, text: string) {
  const subtle = webcrypto.subtle;
  const pair = await subtle.generateKey(ECDH_P256, true, ['deriveKey']);
  const recipient = await subtle.importKey('jwk', JSON.parse(bundle.identityKey), ECDH_P256, false, []);
  const key = await subtle.deriveKey(
    { name: 'ECDH', public: recipient },
    pair.privateKey,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt'],
  );
  const iv = randomBytes(12);
  const sealed = Buffer.from(await subtle.encrypt({ name: 'AES-GCM', iv }, key, Buffer.from(text)));
  return {
    content: sealed.toString('base64url'),
    metadata: {
      e2ee: {
        version: 1,
        algorithm: 'p256-ecdh-aes-gcm-v1',
        senderDeviceId,
        recipientDeviceId: bundle.deviceId,
        sessionId: randomBytes(10).toString('base64url'),
        messageIndex: 1,
        nonce: iv.toString('base64url'),
        aad: JSON.stringify({ senderPub: await subtle.exportKey('jwk', pair.publicKey) }),
      },
    },
  };
}

describe('end-to-end encryption and the chat cache in the desktop app', () => {
  let display: VirtualDisplay;
  let service: ServiceRun;
  let folders: UserFolders;
  let host: HostRun | undefined;
  let main: CDP.Client | undefined;
  let hana: TestUser;
  let piet: TestUser;
  let chatId: string;

  async function startHost(): Promise<CDP.Client> {
    ({ host, main } = await launchMainWindow(display, folders));
    return main;
  }

  async function stopHost(): Promise<void> {
    await closeMainWindow({ host, main });
    main = undefined;
  }

  const go = goWithinPage;
  const cacheCounts = (page: CDP.Client) =>
    evaluate<{ runtime: string; counts: Record<string, number> }>(
      page,
      'window.__ZELTA_CHAT_CACHE_DEBUG__.getSnapshot()',
    );
  const shows = pageShows;

  async function hanaBundles(): Promise<{ deviceId: string; identityKey: string }[]> {
    const answer = await api(service, `/e2ee/prekeys/${hana.id}`, { token: piet.token });
    return answer.status === 200 ? answer.json.data.bundles : [];
  }

  function storeFile(): string {
    const path = join(folders.appData, 'zelta-auth.store.json');
    return existsSync(path) ? readFileSync(path, 'utf8') : '';
  }

  beforeAll(async () => {
    display = await startVirtualDisplay();
    service = await startServiceWithClient();
    folders = makeUserFolders();
    [hana, piet] = await Promise.all(['hana_desk', 'piet_desk'].map((name) => registerUser(service, name)));
    chatId = (await api(service, `/direct-chat/${hana.id}`, { body: {}, token: piet.token })).json.data.id;
    const hello = await api(service, `/chats/${chatId}/messages`, {
      body: { content: 'hello before e2ee' },
      token: piet.token,
    });
    expect(hello.status).toBeLessThan(300);
    expect((await api(service, `/e2ee/chats/${chatId}/enable`, { body: {}, token: piet.token })).status).toBeLessThan(
      300,
    );
  });

  afterAll(async () => {
    await stopHost();
    await service?.stop();
    await display?.stop();
  });

  it('keeps the identity sealed in the host store, out of web storage, once an encrypted chat was opened', async () => {
    const page = await startHost();
    await go(page, `/login?next=${encodeURIComponent(threadPath(chatId))}`);
    await typeInto(page, '#auth-login', hana.username);
    await typeInto(page, '#auth-password', hana.password);
    await clickButton(page, uiText('ru', 'auth.signIn'));
    await waitForPath(page, (path) => path === threadPath(chatId));

    // Opening the encrypted chat prepared the device: the service knows it.
    const [bundle] = await waitFor('the device on the service', async () => {
      const bundles = await hanaBundles();
      return bundles.length > 0 ? bundles : undefined;
    });
    const store = await waitFor('the identity in the store file', () =>
      IDENTITY_NAMES.every((name) => storeFile().includes(JSON.stringify(name))) ? storeFile() : undefined,
    );
    const values = JSON.parse(store) as Record<string, unknown>;
    for (const name of IDENTITY_NAMES) {
      expect(values[name], name).toEqual(expect.stringMatching(new RegExp(`^${SEALED_PREFIX}`)));
    }
    // The registration mark is named after the device; that name is the only place its id is
    // readable on disk, and no part of the key pair's JSON Web Keys is.
    const markPrefix = `chat:e2ee:registered:v1:${bundle.deviceId}`;
    expect(Object.keys(values).filter((name) => name.startsWith(markPrefix))).toHaveLength(1);
    const otherThanMarkNames = JSON.stringify([
      Object.keys(values).filter((name) => !name.startsWith(markPrefix)),
      Object.values(values),
    ]);
    expect(otherThanMarkNames).not.toContain(bundle.deviceId);
    expect(store).not.toContain('"d"');
    expect(store).not.toContain('"kty"');

    const webStorage = await evaluate<string>(page, 'JSON.stringify({ ...localStorage, ...sessionStorage })');
    for (const name of IDENTITY_NAMES) expect(webStorage).not.toContain(name);
    expect(webStorage).not.toContain(bundle.deviceId);

    // The list, cached for the next start.
    await go(page, '/chats');
    await waitFor('the chat list in the cache', async () => {
      const { runtime, counts } = await cacheCounts(page);
      return runtime === 'desktop' && counts.summaryWrites > 0;
    });
  });

  it('after a restart paints the list from the cache and opens a message sealed for this device meanwhile', async () => {
    const [bundle] = await hanaBundles();
    await stopHost();
    // Sealed for Hana's device while the app was closed: only the stored private key opens it.
    const sealed = await sealFor(bundle, 'PietDevice000001', 'sealed while the app was closed');
    const sent = await api(service, `/chats/${chatId}/messages`, { body: sealed, token: piet.token });
    expect(sent.status, JSON.stringify(sent.json)).toBeLessThan(300);

    const page = await startHost();
    await waitFor('the restored session in the host log', () => /auth_bootstrap:restored:user=\S+/.test(host!.log()));
    await go(page, '/chats');
    const snapshot = await waitFor('a summary read from the cache', async () => {
      const read = await cacheCounts(page);
      return read.counts.summaryReadHits > 0 ? read : undefined;
    });
    expect(snapshot.runtime).toBe('desktop');

    await go(page, threadPath(chatId));
    await waitFor('the sealed message in clear', () => shows(page, 'sealed while the app was closed'));
    // The same device as before the restart: no second one was made or registered.
    expect((await hanaBundles()).map((entry) => entry.deviceId)).toEqual([bundle.deviceId]);
  });
});
