// Helpers shared by the benchmark scripts.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, extname } from 'node:path';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// CPU seconds (user + system) a process has used so far, from /proc.
export function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  // utime and stime are fields 14 and 15 of the line, 12 and 13 after the command name.
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

// CPU seconds this process has used so far.
export const ownCpuSeconds = () => {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1e6;
};

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

export function freePort() {
  return new Promise((r) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => r(port));
    });
  });
}

// Serves a built client over HTTP on a free loopback port, with the same
// single-page fallback as the host: unknown paths get index.html.
export function serveStatic(dist) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.svg': 'image/svg+xml' };
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = join(dist, path);
    if (!file.startsWith(dist) || !existsSync(file) || path.endsWith('/')) file = join(dist, 'index.html');
    try {
      const body = readFileSync(file);
      res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)));
}

export function stopServer(server) {
  server.closeAllConnections();
  server.close();
}

// Starts build/service/zelta-service on `port` (a free one unless given) with a
// fresh data folder and `extraArgs` ("{dataDir}" in them stands for that
// folder); resolves once /health answers, with the origin, the process id and
// a stop() that ends the service and removes its data.
// A service that died of a signal during a benchmark: its core (where the system writes cores
// to the working folder) and the binary that made it go to a folder of their own in /tmp.
function keepCrash(binary, dataDir, signal, pid) {
  const kept = mkdtempSync(join(tmpdir(), 'zelta-bench-crash-'));
  copyFileSync(binary, join(kept, 'zelta-service'));
  const core = ['core', `core.${pid}`].map((name) => join(dataDir, name)).find((path) => existsSync(path));
  if (core) renameSync(core, join(kept, 'core'));
  console.error(`the service died of ${signal}; binary${core ? ' and core' : ''} kept in ${kept}`);
}

export async function startBenchService(build, { port, extraArgs = [] } = {}) {
  const dataDir = mkdtempSync(join(tmpdir(), 'zelta-bench-'));
  extraArgs = extraArgs.map((arg) => arg.replaceAll('{dataDir}', dataDir));
  const listenPort = port ?? (await freePort());
  const args = ['--listen', `127.0.0.1:${listenPort}`, '--data-dir', dataDir, '--quiet', ...extraArgs];
  // Started with core dumps allowed and in its data folder, so that a crash leaves its core
  // there; stop() keeps the core and a copy of the binary (see keepCrash).
  const binary = join(build, 'service', 'zelta-service');
  const child = spawn('sh', ['-c', 'ulimit -c unlimited 2>/dev/null; exec "$0" "$@"', binary, ...args], {
    stdio: 'ignore',
    cwd: dataDir,
  });
  let crashed = null;
  child.once('exit', (code, signal) => {
    if (signal && signal !== 'SIGTERM') crashed = signal;
  });
  const url = `http://127.0.0.1:${listenPort}`;
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(`${url}/health`)).ok) break;
    } catch {
      await sleep(50);
    }
  }
  return {
    url,
    pid: child.pid,
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await new Promise((r) => child.once('exit', r));
      }
      if (crashed) keepCrash(binary, dataDir, crashed, child.pid);
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

// One call to the service's JSON API as the desktop app makes it; answers the
// envelope's data and throws on a failure status.
export async function serviceApi(url, token, method, path, body) {
  const headers = { 'Content-Type': 'application/json', 'X-Zelta-Auth-Mode': 'native-token' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const res = await fetch(`${url}/api${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${JSON.stringify(json)}`);
  return json.data ?? json;
}

// ---- The desktop host under a virtual display ----

// Xvfb on a display number it picks itself, and a private session bus (without
// one, looking up the Secret Service falls back to auto-launching a bus).
export async function startVirtualDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((r) => xvfb.stdio[3].once('data', (d) => r(`:${d.toString().trim()}`)));
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const busAddress = await new Promise((r) => bus.stdout.once('data', (d) => r(d.toString().trim())));
  const stopChild = (child) =>
    new Promise((r) => {
      if (child.exitCode !== null || child.signalCode !== null) return r();
      child.once('exit', r);
      child.kill('SIGTERM');
    });
  return { display, busAddress, stop: async () => { await stopChild(bus); await stopChild(xvfb); } };
}

// The DevTools client for the page of `port` whose address `match` accepts, once there is one.
export async function devtoolsPage(CDP, port, match, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      const target = (await CDP.List({ host: '127.0.0.1', port })).find((t) => t.type === 'page' && match(t.url));
      if (target) return await CDP({ host: '127.0.0.1', port, target });
    } catch {}
    await sleep(100);
  }
  throw new Error(`no page on DevTools port ${port}`);
}

// Starts build/host/zelta-messenger with folders of its own (home, XDG data, config,
// cache, runtime) in a fresh temporary folder, a DevTools port of its own, on
// `display`; answers the DevTools client of its main window and a stop() that
// ends the host and removes the folders.
export async function launchHost(CDP, build, { display, busAddress }) {
  const home = mkdtempSync(join(tmpdir(), 'zelta-bench-host-'));
  const port = await freePort();
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: home,
    DISPLAY: display,
    DBUS_SESSION_BUS_ADDRESS: busAddress,
    QT_QPA_PLATFORM: 'xcb',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu --disable-background-networking --disable-component-update --no-first-run',
    LANG: 'C.UTF-8',
  };
  const child = spawn(join(build, 'host', 'zelta-messenger'), [], { cwd: home, env, stdio: 'ignore' });
  const exited = new Promise((r) => child.once('exit', r));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      await Promise.race([exited, sleep(5_000)]);
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGKILL');
        await exited;
      }
    }
    rmSync(home, { recursive: true, force: true });
  };
  try {
    const page = await devtoolsPage(CDP, port, (url) => url.startsWith('zelta://app/') && !url.includes('/desktop/detached'));
    return { child, port, page, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

// Sends the page's calls to the service the built client knows
// (http://127.0.0.1:8787, ws://127.0.0.1:8787) to `serviceUrl` instead, for this
// and every later document of the page: HTTP (CORS preflights included) is
// re-addressed by DevTools interception, WebSockets by a constructor wrapped
// before the page's own scripts. The page sees its usual addresses.
export async function redirectBuiltService(client, serviceUrl) {
  const from = 'http://127.0.0.1:8787';
  const to = new URL(serviceUrl);
  client.on('Fetch.requestPaused', ({ requestId, request }) => {
    const url = request.url.startsWith(from) ? `${to.origin}${request.url.slice(from.length)}` : undefined;
    client.Fetch.continueRequest({ requestId, url }).catch(() => undefined);
  });
  await client.Fetch.enable({ patterns: [{ urlPattern: `${from}/*`, requestStage: 'Request' }] });
  const wrap = (host) => {
    const Native = window.WebSocket;
    window.WebSocket = new Proxy(Native, {
      construct(target, args) {
        args[0] = String(args[0]).replace(/^ws:\/\/127\.0\.0\.1:8787/, `ws://${host}`);
        return new target(...args);
      },
    });
  };
  await client.Page.addScriptToEvaluateOnNewDocument({ source: `(${wrap})(${JSON.stringify(to.host)});` });
}

// Evaluates `expression` in the page (promises awaited) and answers its value; throws the page's error.
export async function pageValue(client, expression) {
  const { result, exceptionDetails } = await client.Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true });
  if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
  return result.value;
}

// Polls `expression` until it answers something other than null, undefined or false.
export async function pageWait(client, what, expression, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      const value = await pageValue(client, expression);
      if (value !== null && value !== undefined && value !== false) return value;
    } catch (error) {
      last = error;
    }
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

// Loads `path` of the host's origin in the main window: a new document, from its navigation start.
export async function hostNavigate(client, path) {
  const loaded = client.Page.loadEventFired();
  await client.Page.navigate({ url: `zelta://app${path}` });
  await loaded;
}

// Signs `username` in through the host's sign-in form and waits to land on `next`.
export async function signInOnHost(client, username, password, next) {
  await hostNavigate(client, `/login?next=${encodeURIComponent(next)}`);
  for (const [selector, text] of [['#auth-login', username], ['#auth-password', password]]) {
    await pageWait(client, selector, `(() => { const el = document.querySelector(${JSON.stringify(selector)}); el?.focus(); return !!el && document.activeElement === el; })()`);
    await client.Input.insertText({ text });
  }
  await pageValue(client, `document.querySelector('#auth-password').form.querySelector('button[type=submit]').click()`);
  await pageWait(client, `the path ${next}`, `location.pathname === ${JSON.stringify(next)}`);
}

// Modules of the client (TypeScript, imports relative to client/) bundled with
// the client's esbuild for Node: answers the entry's exports.
export async function clientModules(root, source) {
  const { createRequire } = await import('node:module');
  const esbuild = createRequire(join(root, 'client', 'package.json'))('esbuild');
  const result = await esbuild.build({
    stdin: { contents: source, resolveDir: join(root, 'client'), loader: 'ts', sourcefile: 'bench-modules.ts' },
    bundle: true,
    write: false,
    format: 'esm',
    platform: 'node',
    logLevel: 'error',
  });
  return import(`data:text/javascript;base64,${Buffer.from(result.outputFiles[0].text).toString('base64')}`);
}

// ---- Where a page's time goes ----

// Self time (ms) by event name on a Chromium trace's renderer main thread
// ("X" slices; a slice's time less that of the slices nested in it), largest first.
export function traceSelfTimes(events) {
  const mains = new Set(
    events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`),
  );
  const byThread = new Map();
  for (const e of events) {
    if (e.ph !== 'X' || !e.dur || !mains.has(`${e.pid}:${e.tid}`)) continue;
    const key = `${e.pid}:${e.tid}`;
    if (!byThread.has(key)) byThread.set(key, []);
    byThread.get(key).push(e);
  }
  const totals = new Map();
  for (const slices of byThread.values()) {
    slices.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const stack = [];
    for (const e of slices) {
      while (stack.length && stack[stack.length - 1].ts + stack[stack.length - 1].dur <= e.ts) stack.pop();
      const parent = stack[stack.length - 1];
      if (parent) totals.set(parent.name, (totals.get(parent.name) ?? 0) - e.dur / 1000);
      totals.set(e.name, (totals.get(e.name) ?? 0) + e.dur / 1000);
      stack.push(e);
    }
  }
  return [...totals].sort((a, b) => b[1] - a[1]);
}

// Self time (ms) by function (name and script file) in a V8 CPU profile, largest first.
export function profileSelfTimes(profile) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const totals = new Map();
  for (let i = 0; i < profile.samples.length; i++) {
    const node = nodes.get(profile.samples[i]);
    const { functionName, url, lineNumber } = node.callFrame;
    const key = `${functionName || '(anonymous)'} ${url.split('/').pop()}:${lineNumber + 1}`;
    totals.set(key, (totals.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
  }
  return [...totals].sort((a, b) => b[1] - a[1]);
}
