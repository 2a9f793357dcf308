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
