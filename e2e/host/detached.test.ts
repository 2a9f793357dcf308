// Detached workspace windows and the single-instance hand-over, in the real
// host under a virtual display.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type CDP from 'chrome-remote-interface';
import { spawn } from 'node:child_process';
import {
  evaluate,
  hostBinary,
  hostEnvironment,
  invoke,
  invokeClosingCall,
  launchHost,
  visibleWindowTitles,
  waitFor,
  type HostRun,
} from '../support/host';
import { startVirtualDisplay, type VirtualDisplay } from '../support/xvfb';

// No one is signed in here, so the client may send a detached window on to the sign-in screen
// with its address in `next`: either form is the detached window.
const DETACHED_NEXT = `next=${encodeURIComponent('/desktop/detached')}`;
const isDetachedPage = (url: string) => url.startsWith('zelta://app/desktop/detached') || url.includes(DETACHED_NEXT);
const isMainPage = (url: string) => url.startsWith('zelta://app/') && !isDetachedPage(url);

/** The address the host gave a detached window, read back through the sign-in redirect if one happened. */
async function detachedAddress(client: CDP.Client): Promise<string> {
  return evaluate<string>(
    client,
    `location.pathname === '/login' ? new URLSearchParams(location.search).get('next') : location.pathname + location.search`,
  );
}

let display: VirtualDisplay;
let host: HostRun;
let main: CDP.Client;

async function ready(client: CDP.Client): Promise<CDP.Client> {
  await waitFor('the bridge', () => evaluate<boolean>(client, 'typeof window.__ZELTA_HOST__ === "object"'));
  return client;
}

// The main window's path: the host navigates it to a route; the client may
// then add its own query parameters (such as the language).
async function mainPath(): Promise<string> {
  main = await ready(await host.page(isMainPage));
  return evaluate<string>(main, 'location.pathname');
}

async function detachedTargets(): Promise<string[]> {
  const list = await fetch(`http://127.0.0.1:${host.port}/json/list`).then((r) => r.json());
  return (list as Array<{ type: string; url: string }>)
    .filter((t) => t.type === 'page' && isDetachedPage(t.url))
    .map((t) => t.url);
}

beforeAll(async () => {
  display = await startVirtualDisplay();
  host = await launchHost(display);
  main = await ready(await host.page(isMainPage));
});

afterAll(async () => {
  await host?.stop();
  await display?.stop();
});

describe('detached workspace windows', () => {
  const label = 'detached-ba2df456842b4c69'; // for document id "chat:42"

  it('opens a window on the detached route and re-uses it for the same document', async () => {
    const opened = await invoke(main, 'desktop_workspace_open_detached_window', {
      documentId: 'chat:42',
      route: '/chat/42',
      title: ' Chat A ',
    });
    expect(opened).toEqual({ ok: true, value: label });
    const detached = await ready(await host.page(isDetachedPage));
    expect(await detachedAddress(detached)).toBe('/desktop/detached?route=%2Fchat%2F42');
    await waitFor('the detached title', async () =>
      (await visibleWindowTitles(display.display)).includes('Chat A - Zelta Messenger'),
    );
    expect(host.log()).toContain(`[INFO] workspace_detach_open:${label}:/chat/42\n`);

    // No one is signed in: the client settles on the sign-in form first. Rewriting the address
    // before that would race the sign-in redirect, which reads the address the router last saw.
    await waitFor(
      'the sign-in redirect',
      async () => (await evaluate<string>(detached, 'location.pathname')) === '/login',
    );
    // A marker survives the second open: the address changes without a reload.
    await evaluate(detached, 'window.__marker = 7');
    const again = await invoke(main, 'desktop_workspace_open_detached_window', {
      documentId: 'chat:42',
      route: '/chat/42?tab=files & more',
      title: '   ',
    });
    expect(again).toEqual({ ok: true, value: label });
    await waitFor(
      'the rewritten address',
      async () => (await detachedAddress(detached)) === '/desktop/detached?route=%2Fchat%2F42%3Ftab%3Dfiles+%26+more',
    );
    expect(await evaluate(detached, 'window.__marker')).toBe(7);
    expect(await detachedTargets()).toHaveLength(1);
    expect(host.log()).toContain(`[INFO] workspace_detach_focus_existing:${label}:/chat/42?tab=files & more\n`);
    await waitFor(
      'the blank title rule',
      async () => (await visibleWindowTitles(display.display)).filter((t) => t === 'Zelta Messenger').length === 2,
    );
    await detached.close();
  });

  it('syncs the route and title, and re-attaches the last route when closed', async () => {
    const detached = await ready(await host.page(isDetachedPage));
    expect(
      await invoke(detached, 'desktop_workspace_sync_detached_window', { route: '/chat/43', title: 'Renamed' }),
    ).toEqual({ ok: true, value: null });
    await waitFor('the synced title', async () =>
      (await visibleWindowTitles(display.display)).includes('Renamed - Zelta Messenger'),
    );

    expect([{ ok: true, value: null }, 'closed']).toContainEqual(
      await invokeClosingCall(detached, 'desktop_window_close'),
    );
    await waitFor('the window to close', async () => (await detachedTargets()).length === 0);
    await waitFor('the main window at the route', async () => (await mainPath()) === '/chat/43');
    expect(host.log()).toContain(`[INFO] workspace_detach_auto_reattach:${label}:/chat/43\n`);
  });

  it('returns a document to the main window once and closes without re-attaching', async () => {
    expect(
      (
        await invoke(main, 'desktop_workspace_open_detached_window', {
          documentId: 'chat:42',
          route: '/chat/42',
          title: 'Chat A',
        })
      ).ok,
    ).toBe(true);
    const detached = await ready(await host.page(isDetachedPage));
    expect([{ ok: true, value: null }, 'closed']).toContainEqual(
      await invokeClosingCall(detached, 'desktop_workspace_return_to_main', { route: '/chat/99' }),
    );
    await waitFor('the window to close', async () => (await detachedTargets()).length === 0);
    await waitFor('the main window at the route', async () => (await mainPath()) === '/chat/99');
    const log = host.log();
    const returned = log.indexOf(`[INFO] workspace_detach_return:${label}:/chat/99\n`);
    const skipped = log.indexOf(`[INFO] workspace_detach_close_skip_reattach:${label}\n`);
    expect(returned).toBeGreaterThan(-1);
    expect(skipped).toBeGreaterThan(returned);
    expect(log).not.toContain(`workspace_detach_auto_reattach:${label}:/chat/99`);
  });

  it('leaves the main window alone when a window with an empty route closes', async () => {
    const before = await mainPath();
    const logBefore = host.log().length;
    expect(
      (
        await invoke(main, 'desktop_workspace_open_detached_window', {
          documentId: 'note:1',
          route: '',
          title: 'Empty',
        })
      ).ok,
    ).toBe(true);
    const detached = await ready(await host.page(isDetachedPage));
    expect(await detachedAddress(detached)).toBe('/desktop/detached?route=');
    expect([{ ok: true, value: null }, 'closed']).toContainEqual(
      await invokeClosingCall(detached, 'desktop_window_close'),
    );
    await waitFor('the window to close', async () => (await detachedTargets()).length === 0);
    await new Promise((r) => setTimeout(r, 500));
    expect(await mainPath()).toBe(before);
    expect(host.log().slice(logBefore)).not.toContain('workspace_detach_auto_reattach');
  });
});

describe('single instance', () => {
  it('hands a second start over to the running host, which shows its main window', async () => {
    expect(await invoke(main, 'desktop_window_close')).toEqual({ ok: true, value: null });
    await waitFor(
      'the main window to hide',
      async () => !(await visibleWindowTitles(display.display)).includes('Zelta Messenger'),
    );

    const second = spawn(hostBinary, [], {
      env: hostEnvironment(display, host.folders, host.port + 1),
      stdio: 'ignore',
    });
    const code = await new Promise<number | null>((resolve) => second.once('exit', resolve));
    expect(code).toBe(0);
    await waitFor('the activation line', () => host.log().includes('[INFO] single-instance activation\n'));
    await waitFor('the main window to show', async () =>
      (await visibleWindowTitles(display.display)).includes('Zelta Messenger'),
    );
    expect(host.child.exitCode).toBeNull();
  });
});
