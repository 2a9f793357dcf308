// HTTP: requests per second for GET /api/auth/me (token check + user read from SQLite) under wrk,
// against GET /health on the same server in the same run (the HTTP core with no storage), so the
// ratio is the share of the request rate the account lookup keeps.
import { spawnSync } from 'node:child_process';
import { cpus } from 'node:os';
import { join, resolve } from 'node:path';
import { serviceApi, startBenchService } from './support.mjs';

const root = resolve(new URL('.', import.meta.url).pathname, '..');
const build = process.argv[2] ?? join(root, 'build');
const seconds = Number(process.env.ZELTA_BENCH_SECONDS ?? 5);
const connections = 64;

// wrk's summary: requests per second and the latency distribution's median and 99th percentile.
function wrk(url, headers = []) {
  const args = ['-t2', `-c${connections}`, `-d${seconds}s`, '--latency', ...headers.flatMap((h) => ['-H', h]), url];
  const run = spawnSync('wrk', args, { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`wrk failed: ${run.stderr}`);
  const rps = Number(/Requests\/sec:\s+([\d.]+)/.exec(run.stdout)[1]);
  const p50 = /\s50%\s+(\S+)/.exec(run.stdout)[1];
  const p99 = /\s99%\s+(\S+)/.exec(run.stdout)[1];
  const non2xx = /Non-2xx or 3xx responses: (\d+)/.exec(run.stdout);
  if (non2xx) throw new Error(`${non2xx[1]} failed requests to ${url}`);
  return { rps, p50, p99 };
}

const service = await startBenchService(build);
try {
  const { token } = await serviceApi(service.url, null, 'POST', '/auth/register', {
    email: 'bench@example.com',
    username: 'bench',
    password: 'bench-secret',
    tosAccepted: true,
  });
  const me = wrk(`${service.url}/api/auth/me`, [`Authorization: Bearer ${token}`]);
  const health = wrk(`${service.url}/health`);
  console.log(
    `GET /api/auth/me: ${me.rps.toFixed(0)} req/s p50 ${me.p50} p99 ${me.p99}; ` +
      `GET /health: ${health.rps.toFixed(0)} req/s p50 ${health.p50} p99 ${health.p99}; ` +
      `ratio ${(me.rps / health.rps).toFixed(2)} ` +
      `(wrk -t2 -c${connections} -d${seconds}s, same machine: ${cpus().length} × ${cpus()[0].model.trim()})`,
  );
} finally {
  await service.stop();
}
