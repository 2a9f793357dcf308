// The real desktop host under a virtual display, driven over the DevTools
// protocol: every command called from the page, checked on disk, in the log
// and on the windows.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type CDP from 'chrome-remote-interface';
import {
  evaluate,
  invoke,
  launchHost,
  visibleWindowTitles,
  waitFor,
  waitForPath,
  xdotool,
  type HostRun,
} from '../support/host';
import { startVirtualDisplay, type VirtualDisplay } from '../support/xvfb';

const isMainPage = (url: string) => url.startsWith('zelta://app/') && !url.includes('/desktop/detached');

let display: VirtualDisplay;
let host: HostRun;
let main: CDP.Client;

async function mainPage(): Promise<CDP.Client> {
  main = await host.page(isMainPage);
  await waitFor('the bridge', () => evaluate<boolean>(main, 'typeof window.__ZELTA_HOST__ === "object"'));
  return main;
}

beforeAll(async () => {
  display = await startVirtualDisplay();
  host = await launchHost(display);
  await mainPage();
});

afterAll(async () => {
  await main?.close().catch(() => undefined);
  await host?.stop();
  await display?.stop();
});

describe('start-up', () => {
  it('opens the main window on the embedded client with the desktop signs', async () => {
    const signs = await evaluate<Record<string, unknown>>(
      main,
      `({ flag: window.__ZELTA_DESKTOP__, runtime: window.__ZELTA_HOST__.runtime,
          version: window.__ZELTA_HOST__.version, ua: navigator.userAgent,
          protocol: location.protocol })`,
    );
    expect(signs).toMatchObject({
      flag: true,
      runtime: 'desktop',
      version: '1.0.4',
      protocol: 'zelta:',
    });
    expect(signs.ua).toContain('ZeltaDesktop/1.0.4');
    expect(host.log()).toMatch(/^\[\d+\] \[INFO\] setup started\n\[\d+\] \[INFO\] setup finished\n/);
    expect(await visibleWindowTitles(display.display)).toContain('Zelta Messenger');
  });

  it('serves client routes and unknown paths with the index document', async () => {
    const result = await evaluate<Record<string, string>>(
      main,
      `(async () => {
        // Qt 6.4 gives custom schemes no fetch(); the page loads its own files
        // through script imports and XMLHttpRequest.
        const get = (path) => new Promise((resolve, reject) => {
          const xhr = new XMLHttpRequest();
          xhr.open('GET', path);
          xhr.onload = () => resolve(xhr);
          xhr.onerror = () => reject(new Error('XHR failed for ' + path));
          xhr.send();
        });
        const index = await get('/index.html');
        const route = await get('/desktop/detached?route=x');
        const script = document.querySelector('script[type=module]').getAttribute('src');
        const js = await get(script);
        return { same: String(index.responseText === route.responseText && index.responseText.includes('<div id="root">')),
                 routeType: route.getResponseHeader('content-type'),
                 jsType: js.getResponseHeader('content-type'), jsStatus: String(js.status) };
      })()`,
    );
    expect(result.same).toBe('true');
    expect(result.routeType).toContain('text/html');
    expect(result.jsType).toContain('javascript');
    expect(result.jsStatus).toBe('200');
  });
});

describe('the first screen', () => {
  it('is the sign-in screen under the app title bar, not "page not found"', async () => {
    expect(await waitForPath(main, (path) => path.startsWith('/login'), 'the sign-in route')).toBe('/login');
    await waitFor('the sign-in form', () => evaluate<boolean>(main, "document.querySelector('form input') !== null"));
    const page = await evaluate<{ dragRegions: number; closeButtons: number; notFound: boolean }>(
      main,
      `({ dragRegions: document.querySelectorAll('[data-testid="title-bar-drag-region"]').length,
          // The close button is named in the page's language.
          closeButtons: [...document.querySelectorAll('header button[aria-label]')]
            .filter((button) => ['Close', 'Закрыть', 'Закрити'].includes(button.getAttribute('aria-label'))).length,
          notFound: document.body.textContent.includes('404') })`,
    );
    expect(page).toEqual({ dragRegions: 1, closeButtons: 1, notFound: false });
  });
});

describe('log and pane-smoke commands', () => {
  it('writes normalised levels and the message as received', async () => {
    expect(await invoke(main, 'desktop_log_event', { message: 'from page\nsecond line', level: ' debug ' })).toEqual({
      ok: true,
      value: null,
    });
    expect(await invoke(main, 'desktop_log_event', { message: 'no level' })).toEqual({ ok: true, value: null });
    expect(host.log()).toMatch(/\[\d+\] \[DEBUG\] from page\nsecond line\n/);
    expect(host.log()).toMatch(/\[\d+\] \[INFO\] no level\n/);
    const path = await invoke(main, 'desktop_log_file_path');
    expect(path).toEqual({ ok: true, value: join(host.folders.appData, 'logs', 'zelta-desktop.log') });
  });

  it('reports and clears the pane smoke trigger', async () => {
    const trigger = join(host.folders.appData, 'logs', 'pane-smoke.trigger');
    expect(await invoke(main, 'desktop_is_pane_smoke_triggered')).toEqual({ ok: true, value: false });
    writeFileSync(trigger, '');
    expect(await invoke(main, 'desktop_is_pane_smoke_triggered')).toEqual({ ok: true, value: true });
    expect(await invoke(main, 'desktop_clear_pane_smoke_trigger')).toEqual({ ok: true, value: null });
    expect(existsSync(trigger)).toBe(false);
  });

  it('rejects bad arguments before running', async () => {
    const cases: Array<[string, unknown]> = [
      ['desktop_log_event', {}],
      ['desktop_log_event', { message: 1 }],
      ['set_tray_unread_indicator', { hasUnread: 'yes' }],
      ['desktop_save_bytes_to_downloads', { fileName: 'x.bin', bytes: [1, 300] }],
      ['desktop_workspace_open_detached_window', { documentId: 'd', route: '/x' }],
    ];
    for (const [command, args] of cases) {
      const outcome = await invoke(main, command, args);
      expect(outcome.ok, command).toBe(false);
      expect(String((outcome as { error: unknown }).error)).toMatch(/^invalid args for command /);
    }
    expect(existsSync(join(host.folders.downloads, 'x.bin'))).toBe(false);
  });
});

describe('tray and notification commands', () => {
  it('swaps the tray mark and answers the early permission request', async () => {
    expect(await invoke(main, 'set_tray_unread_indicator', { hasUnread: true })).toEqual({ ok: true, value: null });
    expect(await invoke(main, 'set_tray_unread_indicator', { hasUnread: false })).toEqual({ ok: true, value: null });
    expect(await invoke(main, 'request_notification_permission_early')).toEqual({ ok: true, value: null });
    expect(await invoke(main, 'plugin:notification|is_permission_granted')).toEqual({ ok: true, value: true });
  });
});

describe('file commands', () => {
  const bytes = (text: string) => [...Buffer.from(text)];

  it('saves to Downloads without overwriting', async () => {
    const first = await invoke(main, 'desktop_save_bytes_to_downloads', {
      fileName: 'report:final?.pdf',
      bytes: bytes('one'),
    });
    const second = await invoke(main, 'desktop_save_bytes_to_downloads', {
      fileName: 'report:final?.pdf',
      bytes: bytes('two'),
    });
    expect(first).toEqual({ ok: true, value: join(host.folders.downloads, 'report_final_.pdf') });
    expect(second).toEqual({ ok: true, value: join(host.folders.downloads, 'report_final_ (1).pdf') });
    expect(readFileSync(join(host.folders.downloads, 'report_final_.pdf'), 'utf8')).toBe('one');
    expect(readFileSync(join(host.folders.downloads, 'report_final_ (1).pdf'), 'utf8')).toBe('two');
  });

  it('opens web addresses through the system and refuses other schemes', async () => {
    expect(await invoke(main, 'desktop_open_external', { url: '  https://example.org/a?b=1  ' })).toEqual({
      ok: true,
      value: null,
    });
    await waitFor('the opener to run', () => host.opened().includes('https://example.org/a?b=1'));
    expect(await invoke(main, 'desktop_open_external', { url: '   ' })).toEqual({ ok: false, error: 'url is empty' });
    for (const url of ['file:///etc/passwd', 'zelta://app/index.html', 'javascript:alert(1)']) {
      const outcome = await invoke(main, 'desktop_open_external', { url });
      expect(outcome.ok).toBe(false);
      expect(String((outcome as { error: unknown }).error)).toMatch(/^failed to open external url: /);
    }
    expect(host.opened()).toEqual(['https://example.org/a?b=1']);
  });

  it('opens documents with the default app but never starts a received program', async () => {
    const pdf = await invoke(main, 'desktop_open_bytes_with_default', {
      fileName: 'invoice.pdf',
      bytes: bytes('%PDF-1.7'),
    });
    const pdfPath = join(host.folders.appData, 'opened-files', 'invoice.pdf');
    expect(pdf).toEqual({ ok: true, value: pdfPath });
    await waitFor('the opener to run', () => host.opened().some((line) => line.includes('invoice.pdf')));

    const script = await invoke(main, 'desktop_open_bytes_with_default', {
      fileName: 'install.sh',
      bytes: bytes('#!/bin/sh\necho hi\n'),
    });
    expect(script.ok).toBe(false);
    expect(String((script as { error: unknown }).error)).toMatch(
      /^failed to open file with default app: .*saved but not opened/,
    );
    const scriptPath = join(host.folders.appData, 'opened-files', 'install.sh');
    expect(readFileSync(scriptPath, 'utf8')).toBe('#!/bin/sh\necho hi\n');
    expect(statSync(scriptPath).mode & 0o111).toBe(0);
    await new Promise((r) => setTimeout(r, 300));
    expect(host.opened().some((line) => line.includes('install.sh'))).toBe(false);
  });

  it('saves through the dialog under the sanitized name it offers', async () => {
    const pending = invoke(main, 'desktop_save_bytes_with_dialog', {
      fileName: ' draft:v2?.txt ',
      bytes: bytes('dialog bytes'),
    });
    await waitFor('the save dialog', async () =>
      (await visibleWindowTitles(display.display)).some((t) => t !== 'Zelta Messenger' && t.length > 0),
    );
    await new Promise((r) => setTimeout(r, 300));
    await xdotool(display.display, 'key', '--clearmodifiers', 'Return');
    const saved = await pending;
    expect(saved).toEqual({ ok: true, value: join(host.folders.home, 'draft_v2_.txt') });
    expect(readFileSync(join(host.folders.home, 'draft_v2_.txt'), 'utf8')).toBe('dialog bytes');
  });

  it('answers null when the save dialog is cancelled and writes nothing', async () => {
    const pending = invoke(main, 'desktop_save_bytes_with_dialog', { fileName: 'cancelled.txt', bytes: bytes('x') });
    await waitFor('the save dialog', async () =>
      (await visibleWindowTitles(display.display)).some((t) => t !== 'Zelta Messenger' && t.length > 0),
    );
    await xdotool(display.display, 'key', '--clearmodifiers', 'Escape');
    expect(await pending).toEqual({ ok: true, value: null });
    expect(existsSync(join(host.folders.downloads, 'cancelled.txt'))).toBe(false);
  });
});

describe('key-value store', () => {
  it('keeps values protected at rest in an indented JSON file', async () => {
    const token = 'access-token-5f1e9c2a7b';
    expect(await invoke(main, 'plugin:store|load', { path: 'zelta-auth.store.json' })).toEqual({
      ok: true,
      value: null,
    });
    expect(
      await invoke(main, 'plugin:store|set', {
        path: 'zelta-auth.store.json',
        key: 'zelta.mobile.auth.token',
        value: token,
      }),
    ).toEqual({ ok: true, value: null });
    expect(await invoke(main, 'plugin:store|save', { path: 'zelta-auth.store.json' })).toEqual({
      ok: true,
      value: null,
    });
    const file = join(host.folders.appData, 'zelta-auth.store.json');
    const text = readFileSync(file, 'utf8');
    expect(text).not.toContain(token);
    expect(text).toMatch(/^\{\n  "zelta\.mobile\.auth\.token": "/);
    expect(
      await invoke(main, 'plugin:store|get', { path: 'zelta-auth.store.json', key: 'zelta.mobile.auth.token' }),
    ).toEqual({
      ok: true,
      value: { exists: true, value: token },
    });
  });
});

describe('window commands', () => {
  it('opens the developer tools on Ctrl+Shift+I', async () => {
    const [windowId] = (await xdotool(display.display, 'search', '--onlyvisible', '--name', '^Zelta Messenger$')).split(
      '\n',
    );
    await xdotool(display.display, 'windowfocus', '--sync', windowId);
    await xdotool(display.display, 'key', '--clearmodifiers', 'ctrl+shift+i');
    await waitFor('the toggle_devtools line', () => /\[INFO\] toggle_devtools\n/.test(host.log()));
    await waitFor('the devtools window', async () =>
      (await visibleWindowTitles(display.display)).some((t) => t.startsWith('DevTools')),
    );
  });

  it('toggles the maximized state of the calling window', async () => {
    expect(await invoke(main, 'desktop_window_is_maximized')).toEqual({ ok: true, value: false });
    expect(await invoke(main, 'desktop_window_toggle_maximize')).toEqual({ ok: true, value: true });
    expect(await invoke(main, 'desktop_window_is_maximized')).toEqual({ ok: true, value: true });
    expect(await invoke(main, 'desktop_window_toggle_maximize')).toEqual({ ok: true, value: false });
    expect(await invoke(main, 'desktop_window_minimize')).toEqual({ ok: true, value: null });
  });

  it('hides the main window on close and keeps running', async () => {
    expect(await invoke(main, 'desktop_window_close')).toEqual({ ok: true, value: null });
    await waitFor('the hide line', () => host.log().includes('[INFO] window close requested -> hide\n'));
    await waitFor(
      'the window to hide',
      async () => !(await visibleWindowTitles(display.display)).includes('Zelta Messenger'),
    );
    expect(host.child.exitCode).toBeNull();
    expect(await evaluate(main, '1 + 1')).toBe(2);
  });
});
