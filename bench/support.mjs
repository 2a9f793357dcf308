// Helpers shared by the benchmark scripts.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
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
export async function startBenchService(build, { port, extraArgs = [] } = {}) {
  const dataDir = mkdtempSync(join(tmpdir(), 'zelta-bench-'));
  extraArgs = extraArgs.map((arg) => arg.replaceAll('{dataDir}', dataDir));
  const listenPort = port ?? (await freePort());
  const args = ['--listen', `127.0.0.1:${listenPort}`, '--data-dir', dataDir, '--quiet', ...extraArgs];
  const child = spawn(join(build, 'service', 'zelta-service'), args, { stdio: 'ignore' });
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
      child.kill('SIGTERM');
      await new Promise((r) => child.once('exit', r));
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
