// Start-up benchmark: time from process start to the main page's first load,
// and memory with the page loaded, for the desktop host against Debian's
// Chromium loading the same client build as an app window. Both run under the
// same virtual display and are measured the same way (DevTools polling, the
// proportional set size of the whole process tree), alternating, N rounds.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { freePort, median, serveStatic, sleep, stopServer } from './support.mjs';

const root = resolve(new URL('.', import.meta.url).pathname, '..');
const require = createRequire(join(root, 'e2e', 'package.json'));
const CDP = require('chrome-remote-interface');
const rounds = Number(process.env.ZELTA_BENCH_ROUNDS ?? 5);
const dist = join(root, 'client', 'dist');
const hostBinary = join(root, 'build', 'host', 'zelta-messenger');



// A private session bus, as a desktop session has: without one, looking up
// the Secret Service falls back to auto-launching a bus and waits.
function startSessionBus() {
  const child = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((r) => child.stdout.once('data', (d) => r({ address: d.toString().trim(), child })));
}

function startXvfb() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  return new Promise((r) => child.stdio[3].once('data', (d) => r({ display: `:${d.toString().trim()}`, child })));
}


// Proportional set size of a process and all its descendants, in MiB.
function treePssMiB(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  let kib = 0;
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      kib += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {}
    stack.push(...(children.get(p) ?? []));
  }
  return kib / 1024;
}

async function measure(label, command, args, env, port, isPage) {
  const started = process.hrtime.bigint();
  const child = spawn(command, args, { env, stdio: 'ignore', detached: true });
  let loadedMs = null;
  const deadline = Date.now() + 60_000;
  while (Date.now() < deadline && loadedMs === null) {
    try {
      const targets = await CDP.List({ host: '127.0.0.1', port });
      const target = targets.find((t) => t.type === 'page' && isPage(t.url));
      if (target) {
        const client = await CDP({ host: '127.0.0.1', port, target });
        while (Date.now() < deadline) {
          const { result } = await client.Runtime.evaluate({
            expression: 'document.readyState === "complete" && document.documentElement.dataset.ready === "true"',
            returnByValue: true,
          });
          if (result.value === true) {
            loadedMs = Number(process.hrtime.bigint() - started) / 1e6;
            break;
          }
          await sleep(5);
        }
        await client.close();
      }
    } catch {}
    if (loadedMs === null) await sleep(5);
  }
  await sleep(1000); // settle before reading memory
  const pss = treePssMiB(child.pid);
  try { process.kill(-child.pid, 'SIGKILL'); } catch {}
  await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
  if (loadedMs === null) throw new Error(`${label}: the page never loaded`);
  return { loadedMs, pss };
}


const { display, child: xvfb } = await startXvfb();
const bus = await startSessionBus();
// The reference browser reads the same files over HTTP.
const server = await serveStatic(dist);
const url = `http://127.0.0.1:${server.address().port}/index.html`;
const ours = [];
const reference = [];
try {
  for (let i = 0; i < rounds; i++) {
    const home = mkdtempSync(join(tmpdir(), 'zelta-bench-'));
    const hostPort = await freePort();
    ours.push(
      await measure('host', hostBinary, [], {
        PATH: process.env.PATH, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_RUNTIME_DIR: home,
        DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: bus.address, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${hostPort}`,
        QTWEBENGINE_DISABLE_SANDBOX: '1',
        QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu --disable-background-networking --disable-component-update --no-first-run',
      }, hostPort, (u) => u.startsWith('zelta://app/')),
    );
    const browserPort = await freePort();
    reference.push(
      await measure('chromium', '/usr/bin/chromium', [
        '--headless=new', `--app=${url}`, `--remote-debugging-port=${browserPort}`, `--user-data-dir=${join(home, 'chromium')}`,
        '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
        '--no-first-run', '--disable-sync', '--disable-quic',
      ], { PATH: process.env.PATH, HOME: home, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: bus.address }, browserPort, (u) => u.startsWith(url.slice(0, -'index.html'.length))),
    );
    rmSync(home, { recursive: true, force: true });
  }
} finally {
  stopServer(server);
  bus.child.kill();
  xvfb.kill();
}
const o = { ms: median(ours.map((r) => r.loadedMs)), pss: median(ours.map((r) => r.pss)) };
const r = { ms: median(reference.map((x) => x.loadedMs)), pss: median(reference.map((x) => x.pss)) };
console.log(`startup: ours ${o.ms.toFixed(0)} ms, chromium ${r.ms.toFixed(0)} ms, ratio ${(o.ms / r.ms).toFixed(2)} (median of ${rounds})`);
console.log(`memory:  ours ${o.pss.toFixed(0)} MiB, chromium ${r.pss.toFixed(0)} MiB, ratio ${(o.pss / r.pss).toFixed(2)} (PSS of the process tree, page loaded)`);
