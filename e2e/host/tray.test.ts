// The tray icon with a real notification-area host (trayer) on the virtual
// display: a left click brings the hidden main window back, and "Exit
// Application" ends the process with code 0 even with a detached window open.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { spawn, type ChildProcess } from 'node:child_process';
import { evaluate, invoke, launchHost, visibleWindowTitles, waitFor, xdotool, type HostRun } from '../support/host';
import { startVirtualDisplay, type VirtualDisplay } from '../support/xvfb';

let display: VirtualDisplay;
let trayHost: ChildProcess;
let host: HostRun;

interface Geometry {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

// Windows by title (`--name`) or, for the tray icon, which has none, by class.
async function windowsMatching(field: '--name' | '--class', pattern: string, onlyVisible = true): Promise<Geometry[]> {
  const ids = (
    await xdotool(display.display, 'search', ...(onlyVisible ? ['--onlyvisible'] : []), field, pattern).catch(() => '')
  )
    .split('\n')
    .filter(Boolean);
  const out: Geometry[] = [];
  for (const id of ids) {
    const text = await xdotool(display.display, 'getwindowgeometry', id);
    const position = /Position: (-?\d+),(-?\d+)/.exec(text);
    const size = /Geometry: (\d+)x(\d+)/.exec(text);
    if (position && size) {
      out.push({ id, x: Number(position[1]), y: Number(position[2]), width: Number(size[1]), height: Number(size[2]) });
    }
  }
  return out;
}

async function clickAt(x: number, y: number, button: 1 | 3): Promise<void> {
  await xdotool(display.display, 'mousemove', '--sync', String(Math.round(x)), String(Math.round(y)));
  await xdotool(display.display, 'click', String(button));
}

beforeAll(async () => {
  display = await startVirtualDisplay();
  trayHost = spawn(
    'trayer',
    [
      '--edge',
      'top',
      '--align',
      'right',
      '--widthtype',
      'pixel',
      '--width',
      '200',
      '--heighttype',
      'pixel',
      '--height',
      '32',
    ],
    {
      env: { ...process.env, DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: display.busAddress },
      stdio: 'ignore',
    },
  );
  await waitFor('the tray host', async () => (await windowsMatching('--name', '^panel$')).length > 0);
  // The panel maps before it claims the tray selection; a host started in
  // between finds no tray and Qt does not pick up a late one.
  await new Promise((r) => setTimeout(r, 1500));
  host = await launchHost(display);
});

afterAll(async () => {
  await host?.stop();
  trayHost?.kill();
  await display?.stop();
});

it('shows the main window on a left click and exits with code 0 from the menu', async () => {
  const main = await host.page((url) => url.startsWith('zelta://app/'));
  await waitFor('the bridge', () => evaluate<boolean>(main, 'typeof window.__ZELTA_HOST__ === "object"'));
  const icon = await waitFor(
    'the tray icon',
    async () =>
      (await windowsMatching('--class', '^zelta-messenger$', false)).find(
        (w) => w.width > 8 && w.width <= 48 && w.height <= 48 && w.x > 1600,
      ),
    30_000,
  );

  expect(await invoke(main, 'desktop_window_close')).toEqual({ ok: true, value: null });
  await waitFor(
    'the window to hide',
    async () => !(await visibleWindowTitles(display.display)).includes('Zelta Messenger'),
  );
  await clickAt(icon.x + icon.width / 2, icon.y + icon.height / 2, 1);
  await waitFor('the window to show', async () =>
    (await visibleWindowTitles(display.display)).includes('Zelta Messenger'),
  );
  expect(host.log()).toContain('[DEBUG] tray_left_click\n');

  expect(
    (
      await invoke(main, 'desktop_workspace_open_detached_window', {
        documentId: 'chat:7',
        route: '/chat/7',
        title: 'Open',
      })
    ).ok,
  ).toBe(true);
  await waitFor('the detached window', async () =>
    (await visibleWindowTitles(display.display)).includes('Open - Zelta Messenger'),
  );
  await main.close();

  await clickAt(icon.x + icon.width / 2, icon.y + icon.height / 2, 3);
  await waitFor('the tray menu', async () =>
    (await windowsMatching('--class', '^zelta-messenger$')).find(
      (w) => w.width > 60 && w.width < 400 && w.height > 30 && w.height < 200,
    ),
  );
  // Two items, "Open Zelta" then "Exit Application"; the open menu has the
  // keyboard.
  await xdotool(display.display, 'key', '--delay', '100', 'Down', 'Down', 'Return');
  const code = await host.exited;
  expect({ code, signal: host.child.signalCode }).toEqual({ code: 0, signal: null });
  expect(host.log()).toContain('[INFO] tray_quit\n');
  expect(host.log()).not.toContain('workspace_detach_auto_reattach');
});
