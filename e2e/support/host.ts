import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, chmodSync, existsSync, readdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import CDP from 'chrome-remote-interface';
import type { VirtualDisplay } from './xvfb';

export const repoRoot = resolve(__dirname, '..', '..');
// ZELTA_HOST_BUILD points the suites at another build of the host.
const hostBuild = process.env.ZELTA_HOST_BUILD ?? join(repoRoot, 'build', 'host');
export const hostBinary = join(hostBuild, 'zelta-messenger');

export function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

export async function waitFor<T>(
  what: string,
  probe: () => Promise<T | undefined | null | false> | T | undefined | null | false,
  timeoutMs = 20_000,
  intervalMs = 100,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let lastError: unknown;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value !== undefined && value !== null && value !== false) {
        return value as T;
      }
    } catch (error) {
      lastError = error;
    }
    await new Promise((r) => setTimeout(r, intervalMs));
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${String(lastError)}` : ''}`);
}

/** Per-user folders a host run sees, all inside one temporary directory. */
export interface UserFolders {
  root: string;
  home: string;
  dataHome: string;
  appData: string;
  downloads: string;
  openedLog: string; // every address or file the host handed to the system
  bin: string;
}

export function makeUserFolders(): UserFolders {
  const root = mkdtempSync(join(tmpdir(), 'zelta-e2e-'));
  const home = join(root, 'home');
  const dataHome = join(root, 'data');
  const bin = join(root, 'bin');
  for (const dir of [home, dataHome, bin, join(home, '.config')]) {
    mkdirSync(dir, { recursive: true });
  }
  const openedLog = join(root, 'opened.txt');
  // Stands in for the desktop's opener: records what it was asked to open.
  const opener = join(bin, 'xdg-open');
  writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$*" >> '${openedLog}'\n`);
  chmodSync(opener, 0o755);
  return {
    root,
    home,
    dataHome,
    appData: join(dataHome, 'zelta-messenger'),
    downloads: join(home, 'Downloads'),
    openedLog,
    bin,
  };
}

export interface HostRun {
  child: ChildProcess;
  port: number;
  folders: UserFolders;
  exited: Promise<number | null>;
  output(): string;
  log(): string;
  opened(): string[];
  /** The DevTools client of the first page whose URL matches. */
  page(match: (url: string) => boolean, timeoutMs?: number): Promise<CDP.Client>;
  stop(): Promise<void>;
  /** Ends the host at once with SIGKILL, as a crash would; the signal is sent before this returns. */
  kill(): Promise<void>;
}

/** Chromium flags every host of the suites runs with; `HostOptions.chromiumFlags` come after them. */
const BASE_CHROMIUM_FLAGS = [
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
];

export interface HostOptions {
  /** More flags for the host's Chromium (QTWEBENGINE_CHROMIUM_FLAGS), e.g. fake media devices. */
  chromiumFlags?: string[];
}

export function hostEnvironment(
  display: VirtualDisplay,
  folders: UserFolders,
  port: number,
  options: HostOptions = {},
): NodeJS.ProcessEnv {
  return {
    PATH: `${folders.bin}:${process.env.PATH ?? '/usr/bin:/bin'}`,
    HOME: folders.home,
    XDG_DATA_HOME: folders.dataHome,
    XDG_CONFIG_HOME: join(folders.home, '.config'),
    XDG_CACHE_HOME: join(folders.home, '.cache'),
    XDG_RUNTIME_DIR: folders.root,
    DISPLAY: display.display,
    DBUS_SESSION_BUS_ADDRESS: display.busAddress,
    QT_QPA_PLATFORM: 'xcb',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    // Chromium's sandbox refuses to start as root in containers.
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_CHROMIUM_FLAGS: [...BASE_CHROMIUM_FLAGS, ...(options.chromiumFlags ?? [])].join(' '),
    LANG: 'C.UTF-8',
  };
}

export function launchHost(
  display: VirtualDisplay,
  folders: UserFolders = makeUserFolders(),
  port?: number,
  options: HostOptions = {},
): Promise<HostRun> {
  return (async () => {
    const debugPort = port ?? (await freePort());
    let output = '';
    const child = spawn(hostBinary, [], {
      cwd: folders.home,
      env: hostEnvironment(display, folders, debugPort, options),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    child.stdout!.on('data', (chunk: Buffer) => (output += chunk.toString()));
    child.stderr!.on('data', (chunk: Buffer) => (output += chunk.toString()));
    const exited = new Promise<number | null>((r) => child.once('exit', (code) => r(code)));
    const logPath = join(folders.appData, 'logs', 'zelta-desktop.log');
    const run: HostRun = {
      child,
      port: debugPort,
      folders,
      exited,
      output: () => output,
      log: () => (existsSync(logPath) ? readFileSync(logPath, 'utf8') : ''),
      opened: () =>
        existsSync(folders.openedLog) ? readFileSync(folders.openedLog, 'utf8').split('\n').filter(Boolean) : [],
      page: async (match, timeoutMs = 30_000) => {
        const target = await waitFor(
          'a page target',
          async () => {
            if (child.exitCode !== null) {
              throw new Error(`host exited with ${child.exitCode}: ${output}`);
            }
            const targets = await CDP.List({ host: '127.0.0.1', port: debugPort });
            return targets.find((t: { type: string; url: string }) => t.type === 'page' && match(t.url));
          },
          timeoutMs,
        );
        return CDP({ host: '127.0.0.1', port: debugPort, target: target });
      },
      stop: async () => {
        if (child.exitCode === null) {
          child.kill('SIGTERM');
          await Promise.race([exited, new Promise((r) => setTimeout(r, 5_000))]);
          if (child.exitCode === null) {
            child.kill('SIGKILL');
            await exited;
          }
        }
      },
      kill: async () => {
        if (child.exitCode === null && child.signalCode === null) {
          child.kill('SIGKILL');
        }
        await exited;
      },
    };
    return run;
  })();
}

export interface FileOnDisk {
  path: string;
  name: string;
  bytes: Buffer;
}

/** Every regular file under `dir` with its contents; files that vanish while being read are left out. */
export function filesUnder(dir: string): FileOnDisk[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry): FileOnDisk[] => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return filesUnder(path);
    if (!entry.isFile()) return [];
    try {
      return [{ path, name: entry.name, bytes: readFileSync(path) }];
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code === 'ENOENT') return [];
      throw error;
    }
  });
}

/** Evaluates an expression in the page, awaiting promises; throws the page's exception text. */
export async function evaluate<T = unknown>(client: CDP.Client, expression: string): Promise<T> {
  const { result, exceptionDetails } = await client.Runtime.evaluate({
    expression,
    awaitPromise: true,
    returnByValue: true,
  });
  if (exceptionDetails) {
    throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
  }
  return result.value as T;
}

export type Outcome = { ok: true; value: unknown } | { ok: false; error: unknown };

/** Calls a host command from the page and reports how it settled. */
export function invoke(client: CDP.Client, command: string, args?: unknown): Promise<Outcome> {
  const argsText = args === undefined ? 'undefined' : JSON.stringify(args);
  return evaluate<Outcome>(
    client,
    `window.__ZELTA_HOST__.invoke(${JSON.stringify(command)}, ${argsText}).then(
       (value) => ({ ok: true, value: value === undefined ? null : value }),
       (error) => ({ ok: false, error }))`,
  );
}

/**
 * Calls a command that closes the calling window: its answer may not make it
 * back over the DevTools connection before the page goes away, so a closed
 * connection counts as no answer; a rejection is still reported.
 */
export async function invokeClosingCall(
  client: CDP.Client,
  command: string,
  args?: unknown,
): Promise<Outcome | 'closed'> {
  try {
    return await invoke(client, command, args);
  } catch (error) {
    if (/WebSocket connection closed|Inspected target navigated or closed/.test(String(error))) {
      return 'closed';
    }
    throw error;
  }
}

/** Titles of the visible top-level windows on the display. */
export function visibleWindowTitles(display: string): Promise<string[]> {
  return new Promise((resolveTitles) => {
    const child = spawn(
      'sh',
      ['-c', 'for w in $(xdotool search --onlyvisible --name "" 2>/dev/null); do xdotool getwindowname "$w"; done'],
      {
        env: { ...process.env, DISPLAY: display },
      },
    );
    let text = '';
    child.stdout.on('data', (c: Buffer) => (text += c.toString()));
    child.on('error', () => resolveTitles([]));
    child.on('exit', () => resolveTitles(text.split('\n').filter(Boolean)));
  });
}

export function xdotool(display: string, ...args: string[]): Promise<string> {
  return new Promise((resolveOut, reject) => {
    const child = spawn('xdotool', args, { env: { ...process.env, DISPLAY: display } });
    let text = '';
    child.stdout.on('data', (c: Buffer) => (text += c.toString()));
    child.on('error', reject);
    child.on('exit', (code) =>
      code === 0 ? resolveOut(text) : reject(new Error(`xdotool ${args.join(' ')} → ${code}`)),
    );
  });
}

/** Types into the field `selector` as a user would (focus, then text input events). */
export async function typeInto(client: CDP.Client, selector: string, text: string): Promise<void> {
  await waitFor(`the field ${selector}`, () =>
    evaluate<boolean>(
      client,
      `(() => { const el = document.querySelector(${JSON.stringify(selector)}); if (!el) return false; el.focus(); return document.activeElement === el; })()`,
    ),
  );
  await client.Input.insertText({ text });
}

/** Clicks the first button whose text is exactly `text`, once there is one. */
export async function clickButton(client: CDP.Client, text: string): Promise<void> {
  await waitFor(`a button "${text}"`, () =>
    evaluate<boolean>(
      client,
      `(() => { const b = [...document.querySelectorAll('button')].find((el) => el.textContent.trim() === ${JSON.stringify(text)} && !el.disabled);
        if (!b) return false; b.click(); return true; })()`,
    ),
  );
}

/** The path of the page's address once `accept` holds for it. */
export function waitForPath(
  client: CDP.Client,
  accept: (path: string) => boolean,
  what = 'the expected path',
): Promise<string> {
  return waitFor(what, async () => {
    const path = await evaluate<string>(client, 'location.pathname + location.search');
    return accept(path) ? path : undefined;
  });
}

/** The main window's page: the app's origin, not a detached window. */
export const isMainPage = (url: string) => url.startsWith('zelta://app/') && !url.includes('/desktop/detached');

export interface MainWindow {
  host: HostRun;
  main: CDP.Client;
}

/** Starts the host and answers it with its main window once the client has drawn its first screen. */
export async function launchMainWindow(display: VirtualDisplay, folders: UserFolders): Promise<MainWindow> {
  const host = await launchHost(display, folders);
  const main = await host.page(isMainPage);
  await waitFor('the client to start', () =>
    evaluate<boolean>(main, "document.documentElement.dataset.ready === 'true'"),
  );
  return { host, main };
}

/** Ends a host started by `launchMainWindow`; either may be missing. */
export async function closeMainWindow(window: Partial<MainWindow> | undefined): Promise<void> {
  await window?.main?.close().catch(() => undefined);
  await window?.host?.stop();
}

/** Moves the page to `path` inside the app, as a link would (no reload). */
export function goWithinPage(client: CDP.Client, path: string): Promise<unknown> {
  return evaluate(
    client,
    `history.pushState({}, '', ${JSON.stringify(path)}); dispatchEvent(new PopStateEvent('popstate'))`,
  );
}

/** Whether the page's visible text contains `text`. */
export function pageShows(client: CDP.Client, text: string): Promise<boolean> {
  return evaluate<boolean>(client, `document.body.innerText.includes(${JSON.stringify(text)})`);
}
