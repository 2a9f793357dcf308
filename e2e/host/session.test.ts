// The desktop app against the real service: signing up in the host, the session kept in the
// host's protected store (never in web storage or in clear on disk), restored after a restart,
// the access token renewed through the refresh token once it expires, and the title bar's
// connection badge.
import { readdirSync, readFileSync, statSync } from 'node:fs';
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
} from '../support/host';
import { api, registerUser, type ServiceRun } from '../support/service';
import { startServiceWithClient, uiText } from '../support/web';
import { startVirtualDisplay, type VirtualDisplay } from '../support/xvfb';

/** Every file under `dir`, with its contents. */
function filesUnder(dir: string): { path: string; text: string }[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [{ path, text: readFileSync(path, 'latin1') }];
  });
}

describe('the desktop session', () => {
  let display: VirtualDisplay;
  let service: ServiceRun;
  let folders: UserFolders;
  let host: HostRun | undefined;
  let main: CDP.Client | undefined;
  const issued: { id?: string; token?: string; refreshToken?: string } = {};

  async function startHost(): Promise<CDP.Client> {
    ({ host, main } = await launchMainWindow(display, folders));
    return main;
  }

  async function stopHost(): Promise<void> {
    await closeMainWindow({ host, main });
    main = undefined;
  }

  // Access tokens short enough to expire while the app is closed; the access log shows refreshes.
  const serviceArgs = ['--access-token-lifetime', '2'];

  beforeAll(async () => {
    display = await startVirtualDisplay();
    service = await startServiceWithClient(serviceArgs);
    folders = makeUserFolders();
  });

  afterAll(async () => {
    await stopHost();
    await service?.stop();
    await display?.stop();
  });

  it('signs up inside the desktop app and keeps the tokens out of web storage and off the disk in clear', async () => {
    const page = await startHost();
    // Watch the service's answer to learn the tokens it handed out.
    await page.Network.enable({});
    const registerAnswer = new Promise<string>((resolve) => {
      page.Network.responseReceived(({ requestId, response }) => {
        if (response.url.endsWith('/api/auth/register') && response.status === 201) resolve(requestId);
      });
    });

    await evaluate(page, "history.pushState({}, '', '/login'); dispatchEvent(new PopStateEvent('popstate'))");
    await clickButton(page, uiText('ru', 'auth.switchToRegister'));
    await typeInto(page, '#auth-email', 'desk@example.com');
    await typeInto(page, '#auth-username', 'desk_user');
    await typeInto(page, '#auth-password', 'desk-password');
    await evaluate(page, 'document.querySelector(\'input[name="termsAccepted"]\').click()');
    await clickButton(page, uiText('ru', 'auth.register'));
    await clickButton(page, uiText('ru', 'auth.intent.employer'));
    await waitForPath(page, (path) => path === '/work/jobs/new');

    const requestId = await registerAnswer;
    await waitFor('the answer body', async () => {
      const { body } = await page.Network.getResponseBody({ requestId });
      Object.assign(issued, JSON.parse(body).data);
      return issued.token !== undefined;
    });
    // The desktop asks for its refresh token in the body; the store gets it.
    expect(issued.refreshToken).toEqual(expect.any(String));

    const webStorage = await evaluate<string>(page, 'JSON.stringify({ ...localStorage, ...sessionStorage })');
    expect(webStorage).not.toContain(issued.token);
    expect(webStorage).not.toContain(issued.refreshToken);
    await waitFor('the protected store on disk', () =>
      filesUnder(folders.appData).some((f) => f.path.endsWith('.json') && f.text.includes('zelta')),
    );
    for (const file of filesUnder(folders.appData)) {
      expect(file.text, file.path).not.toContain(issued.token);
      expect(file.text, file.path).not.toContain(issued.refreshToken);
    }
  });

  it('comes back signed in after a restart, renewing the expired access token', async () => {
    await stopHost();
    await new Promise((resolve) => setTimeout(resolve, 2_500));
    const page = await startHost();
    await waitFor('the restored session in the host log', () => /auth_bootstrap:restored:user=\S+/.test(host!.log()));
    await evaluate(page, "history.pushState({}, '', '/wallet'); dispatchEvent(new PopStateEvent('popstate'))");
    // A protected page stays put instead of sending the user to sign in.
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(await waitForPath(page, (path) => path.startsWith('/wallet'))).toBe('/wallet');
    // The stored token had expired: the client exchanged its refresh token and carried on.
    expect(service.output()).toMatch(/GET \/api\/auth\/me 401 /);
    expect(service.output()).toMatch(/POST \/api\/auth\/refresh 200 /);
  });

  it('receives a message in real time and answers from the open chat', async () => {
    const page = main!;
    // Only a connected socket hears the message; after the restart above it may still be connecting.
    await waitFor('the socket to connect', () => /\[INFO\] socket:connect:\S+/.test(host!.log()) || undefined);
    const friend = await registerUser(service, 'desk_friend');
    const chat = await api(service, `/direct-chat/${issued.id}`, { method: 'POST', body: {}, token: friend.token });
    expect(chat.status).toBeLessThan(300);
    const chatId: string = chat.json.data.id;
    expect(
      (
        await api(service, `/chats/${chatId}/messages`, {
          body: { content: 'Hello from the web' },
          token: friend.token,
        })
      ).status,
    ).toBeLessThan(300);

    // The toast names the author while the app shows another page.
    await waitFor('the toast', () =>
      evaluate<boolean>(page, "document.body.innerText.includes('desk_friend: Hello from the web')"),
    );

    await evaluate(
      page,
      `history.pushState({}, '', '/chats/thread/${chatId}'); dispatchEvent(new PopStateEvent('popstate'))`,
    );
    await waitFor('the message in the open chat', () =>
      evaluate<boolean>(
        page,
        "[...document.querySelectorAll('main p, main span, main div')].some((el) => el.textContent === 'Hello from the web')",
      ),
    );
    const composer = `textarea[aria-label="${uiText('ru', 'chat.typeMessage')}"]`;
    await typeInto(page, composer, 'Answer from the desktop');
    await page.Input.dispatchKeyEvent({ type: 'keyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
    await page.Input.dispatchKeyEvent({ type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });

    const answered = await waitFor('the answer on the service', async () => {
      const history = await api(service, `/chats/${chatId}/messages`, { token: friend.token });
      return (history.json.data as { content: string; userId: string }[]).find(
        (m) => m.content === 'Answer from the desktop',
      );
    });
    expect(answered.userId).toBe(issued.id);
    // The connection's life is in the host log.
    expect(host!.log()).toMatch(/\[INFO\] socket:connect:\S+/);
  });

  it('shows in the title bar whether the service answers', async () => {
    const page = main!;
    const badge = () => evaluate<string>(page, "document.querySelector('[role=status][data-tone]')?.textContent ?? ''");
    // Reachable, with the realtime connection up.
    await waitFor('the online badge', async () => ((await badge()) === 'Online' ? true : undefined));
    await service.stop();
    // The monitor checks once a minute and at start; starting again shows it at once.
    await page.Page.reload({});
    await waitFor('the badge to report the service down', async () =>
      (await badge()) === 'Server down' ? true : undefined,
    );
    service = await startServiceWithClient(serviceArgs);
  });
});
