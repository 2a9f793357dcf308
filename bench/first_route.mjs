// First-route benchmark: the JavaScript and CSS the sign-in route loads
// (gzip), and the time until its form can be typed into, in headless
// Debian Chromium; next to the same figures for an empty Vite + React page
// built with the same toolchain and settings (the floor).
import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, readFileSync, writeFileSync, symlinkSync, rmSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { freePort, median, serveStatic, sleep, stopServer } from './support.mjs';

const root = resolve(new URL('.', import.meta.url).pathname, '..');
const require = createRequire(join(root, 'e2e', 'package.json'));
const CDP = require('chrome-remote-interface');
const rounds = Number(process.env.ZELTA_BENCH_ROUNDS ?? 5);

// The floor: an empty React page, built by the client's own Vite.
function buildFloor() {
  const dir = mkdtempSync(join(tmpdir(), 'zelta-floor-'));
  symlinkSync(join(root, 'client', 'node_modules'), join(dir, 'node_modules'));
  writeFileSync(join(dir, 'index.html'),
    '<!doctype html><html><head><meta charset="UTF-8"><title>floor</title></head>' +
    '<body><div id="root"></div><script type="module" src="/main.tsx"></script></body></html>');
  writeFileSync(join(dir, 'main.tsx'),
    "import { createRoot } from 'react-dom/client';\n" +
    "createRoot(document.getElementById('root')!).render(<form><input name=\"login\" /></form>);\n");
  writeFileSync(join(dir, 'vite.config.mjs'),
    "import react from '@vitejs/plugin-react';\n" +
    "export default { plugins: [react()], build: { target: 'chrome102', outDir: 'dist' } };\n");
  execFileSync(join(dir, 'node_modules', '.bin', 'vite'), ['build', '--logLevel', 'error'], { cwd: dir, stdio: 'inherit' });
  return { dir: join(dir, 'dist'), cleanup: () => rmSync(dir, { recursive: true, force: true }) };
}



// Loads `url` once in a fresh browser; answers the gzip size of the scripts
// and style sheets it fetched and the time until `input[name=login]` exists
// and is enabled.
async function measure(url, dist) {
  const port = await freePort();
  const profile = mkdtempSync(join(tmpdir(), 'zelta-chromium-'));
  const browser = spawn('/usr/bin/chromium', [
    '--headless=new', `--remote-debugging-port=${port}`, `--user-data-dir=${profile}`, '--no-sandbox',
    '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run',
    '--disable-sync', '--disable-quic', 'about:blank',
  ], { stdio: 'ignore', detached: true });
  try {
    let client;
    for (let i = 0; i < 200 && !client; i++) {
      try {
        const targets = await CDP.List({ port });
        const page = targets.find((t) => t.type === 'page');
        if (page) client = await CDP({ port, target: page });
      } catch {}
      if (!client) await sleep(50);
    }
    const { Network, Page, Runtime } = client;
    const loaded = new Set();
    Network.responseReceived(({ response }) => {
      const path = new URL(response.url).pathname;
      if (/\.(js|css)$/.test(path)) loaded.add(path);
    });
    await Network.enable();
    await Page.enable();
    const started = Date.now();
    await Page.navigate({ url });
    let interactiveMs = null;
    while (Date.now() - started < 30_000) {
      const { result } = await Runtime.evaluate({
        expression: '(() => { const i = document.querySelector("input[name=login]"); return !!i && !i.disabled; })()',
        returnByValue: true,
      });
      if (result.value === true) {
        interactiveMs = Date.now() - started;
        break;
      }
      await sleep(5);
    }
    await client.close();
    let jsBytes = 0;
    let cssBytes = 0;
    for (const path of loaded) {
      const size = gzipSync(readFileSync(join(dist, path)), { level: 9 }).length;
      if (path.endsWith('.css')) cssBytes += size;
      else jsBytes += size;
    }
    if (interactiveMs === null) throw new Error(`${url}: the sign-in form never became interactive`);
    return { jsBytes, cssBytes, interactiveMs, files: loaded.size };
  } finally {
    // The whole process group: the browser's helpers write into the profile
    // too.
    const exited = new Promise((r) => (browser.exitCode !== null ? r() : browser.once('exit', r)));
    try {
      process.kill(-browser.pid, 'SIGKILL');
    } catch {}
    await exited;
    await sleep(200);
    try {
      rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
    } catch {}
  }
}

const clientDist = join(root, 'client', 'dist');
const floor = buildFloor();
const oursServer = await serveStatic(clientDist);
const floorServer = await serveStatic(floor.dir);
const ours = [];
const reference = [];
try {
  for (let i = 0; i < rounds; i++) {
    ours.push(await measure(`http://127.0.0.1:${oursServer.address().port}/login`, clientDist));
    reference.push(await measure(`http://127.0.0.1:${floorServer.address().port}/`, floor.dir));
  }
} finally {
  stopServer(oursServer);
  stopServer(floorServer);
  floor.cleanup();
}
const kb = (b) => (b / 1024).toFixed(1);
const summary = (runs) => ({ ...runs[0], ms: median(runs.map((x) => x.interactiveMs)) });
const o = summary(ours);
const r = summary(reference);
console.log(`first route: sign-in loads ${kb(o.jsBytes)} KB gzip JS + ${kb(o.cssBytes)} KB CSS in ${o.files} files; empty React page ${kb(r.jsBytes)} KB JS + ${kb(r.cssBytes)} KB CSS; JS ratio ${(o.jsBytes / r.jsBytes).toFixed(2)} (target: at most 150 KB JS)`);
console.log(`interactive: sign-in form ${o.ms} ms, empty React page ${r.ms} ms, ratio ${(o.ms / r.ms).toFixed(2)} (median of ${rounds})`);
