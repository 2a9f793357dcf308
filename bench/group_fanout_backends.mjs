// Group fan-out (fanout.mjs: 1,000 messages POSTed into a 50-member group) on
// three set-ups in one run: one instance on SQLite, one instance on
// PostgreSQL, and three instances on PostgreSQL joined by Redis behind
// HAProxy, the members' sockets spread over the instances by HAProxy's
// round-robin. Printed per set-up: messages per second, p99 delivery, and the
// CPU time per delivered message of the service instances and, apart, of
// PostgreSQL, Redis and HAProxy (from /proc, over the measured messages), so
// that what limits each figure is measured rather than guessed. The ratios
// compare the services' CPU per delivery with the single SQLite instance's.
//
// ZELTA_BENCH_POSTGRES: a libpq "key=value" string of a PostgreSQL server
// (without dbname) that the bench may create databases on; its data folder in
// ZELTA_BENCH_POSTGRES_DATA, to count its processes' CPU. ./zelta bench starts
// one.
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { cpus, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fanoutGroup, members } from './fanout.mjs';
import { freePort, median, sleep, startBenchService } from './support.mjs';

const root = resolve(new URL('.', import.meta.url).pathname, '..');
const build = process.argv[2] ?? join(root, 'build');
const messages = Number(process.env.ZELTA_BENCH_MESSAGES ?? 1000);
const warmup = 50;
const postgres = process.env.ZELTA_BENCH_POSTGRES;
const postgresData = process.env.ZELTA_BENCH_POSTGRES_DATA;
if (!postgres || !postgresData) {
  throw new Error('ZELTA_BENCH_POSTGRES and ZELTA_BENCH_POSTGRES_DATA must name a PostgreSQL server (./zelta bench starts one)');
}

const ticksPerSecond = 100;

// CPU seconds (user + system) of each process, by pid, from /proc.
function cpuByPid() {
  const table = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      table.set(Number(entry), { ppid: Number(fields[1]), cpu: (Number(fields[11]) + Number(fields[12])) / ticksPerSecond });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

// CPU seconds of `pids` and everything below them.
function treeCpu(table, pids) {
  const roots = new Set(pids);
  let total = 0;
  for (const [pid, { cpu }] of table) {
    for (let p = pid; p > 1; p = table.get(p)?.ppid ?? 0) {
      if (roots.has(p)) {
        total += cpu;
        break;
      }
    }
  }
  return total;
}

const postmaster = () => Number(readFileSync(join(postgresData, 'postmaster.pid'), 'utf8').split('\n')[0]);

function psql(sql) {
  const run = spawnSync('psql', [`${postgres} dbname=postgres`, '-qAt', '-v', 'ON_ERROR_STOP=1', '-c', sql], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`psql ${sql}: ${run.stderr}`);
}

function databaseUrl(name) {
  const parts = Object.fromEntries(postgres.trim().split(/\s+/).map((pair) => pair.split('=')));
  const query = new URLSearchParams({ host: parts.host, port: parts.port ?? '5432', user: parts.user ?? 'zelta' });
  return `postgresql:///${name}?${query}`;
}

async function waitForPort(port) {
  for (let i = 0; i < 200; i++) {
    try {
      await fetch(`http://127.0.0.1:${port}/`);
      return;
    } catch {
      await sleep(25);
    }
  }
}

function startProcess(program, args) {
  const child = spawn(program, args, { stdio: 'ignore' });
  return { pid: child.pid, stop: () => new Promise((r) => (child.kill('SIGKILL'), child.once('exit', r))) };
}

// One set-up: its services (and helpers), the URL the members' API calls and
// sockets use, and the pids whose CPU is counted apart.
async function setUp(kind) {
  if (kind === 'sqlite') {
    const service = await startBenchService(build);
    return { services: [service], url: service.url, helpers: {}, stop: () => service.stop() };
  }
  const name = `bench_${kind}_${process.pid}`;
  psql(`DROP DATABASE IF EXISTS ${name} WITH (FORCE)`);
  psql(`CREATE DATABASE ${name}`);
  const database = ['--database', databaseUrl(name)];
  const dropDatabase = () => psql(`DROP DATABASE IF EXISTS ${name} WITH (FORCE)`);
  if (kind === 'postgresql') {
    const service = await startBenchService(build, { extraArgs: database });
    return {
      services: [service],
      url: service.url,
      helpers: { postgresql: [postmaster()] },
      stop: async () => (await service.stop(), dropDatabase()),
    };
  }
  const redisPort = await freePort();
  const redis = startProcess('redis-server', ['--port', String(redisPort), '--bind', '127.0.0.1', '--save', '', '--appendonly', 'no']);
  await sleep(200);
  const services = [];
  for (let i = 0; i < 3; i++) {
    services.push(await startBenchService(build, { extraArgs: [...database, '--pubsub', `redis://127.0.0.1:${redisPort}`] }));
  }
  const proxyPort = await freePort();
  const configDir = mkdtempSync(join(tmpdir(), 'zelta-bench-haproxy-'));
  const servers = services.map((s, i) => `  server i${i} ${new URL(s.url).host} check`).join('\n');
  writeFileSync(
    join(configDir, 'haproxy.cfg'),
    `global\n  maxconn 4000\ndefaults\n  mode http\n  timeout connect 5s\n  timeout client 90s\n  timeout server 90s\n  timeout tunnel 1h\n` +
      `frontend zelta\n  bind 127.0.0.1:${proxyPort}\n  default_backend instances\n` +
      `backend instances\n  balance roundrobin\n${servers}\n`,
  );
  const proxy = startProcess('haproxy', ['-db', '-f', join(configDir, 'haproxy.cfg')]);
  await waitForPort(proxyPort);
  return {
    services,
    url: `http://127.0.0.1:${proxyPort}`,
    helpers: { postgresql: [postmaster()], redis: [redis.pid], haproxy: [proxy.pid] },
    stop: async () => {
      await proxy.stop();
      for (const s of services) await s.stop();
      await redis.stop();
      dropDatabase();
      rmSync(configDir, { recursive: true, force: true });
    },
  };
}

async function measure(kind) {
  const setup = await setUp(kind);
  let group;
  try {
    group = await fanoutGroup(setup.url, () => setup.url);
    await group.stored('warm-', warmup);
    group.quiet();
    const before = cpuByPid();
    const result = await group.stored('m-', messages);
    const after = cpuByPid();
    const deliveries = messages * members;
    const perDelivery = (pids) => ((treeCpu(after, pids) - treeCpu(before, pids)) / deliveries) * 1e6;
    const cpu = { services: perDelivery(setup.services.map((s) => s.pid)) };
    for (const [helper, pids] of Object.entries(setup.helpers)) cpu[helper] = perDelivery(pids);
    return { kind, ...result, cpu };
  } finally {
    group?.close();
    await setup.stop();
  }
}

// ZELTA_BENCH_ONLY=cluster (say) measures one set-up alone, to profile it.
const only = process.env.ZELTA_BENCH_ONLY;
if (only) {
  const r = await measure(only);
  console.log(`${only}: ${r.rate.toFixed(0)} msg/s, CPU per delivery ${JSON.stringify(r.cpu)}`);
  process.exit(0);
}
// The machine's noise moves single figures by a tenth or more from run to run, so the three
// set-ups are measured in turn for several rounds (ZELTA_BENCH_ROUNDS, default 3) and each
// figure and ratio printed is the median over the rounds.
const rounds = Number(process.env.ZELTA_BENCH_ROUNDS ?? 3);
const kinds = ['sqlite', 'postgresql', 'cluster'];
const byKind = Object.fromEntries(kinds.map((kind) => [kind, []]));
const total = (r, parts) => parts.reduce((sum, part) => sum + (r.cpu[part] ?? 0), 0);
const ratios = { pg: [], bus: [] };
for (let round = 0; round < rounds; round++) {
  const measured = {};
  for (const kind of kinds) {
    measured[kind] = await measure(kind);
    byKind[kind].push(measured[kind]);
  }
  // SQLite works inside the service; PostgreSQL's work is its own processes'.
  ratios.pg.push(total(measured.postgresql, ['services', 'postgresql']) / measured.sqlite.cpu.services);
  // The bus's cost: the instances and Redis together against one instance.
  ratios.bus.push(total(measured.cluster, ['services', 'redis']) / measured.postgresql.cpu.services);
}
for (const kind of kinds) {
  const runs = byKind[kind];
  const cpuParts = Object.keys(runs[0].cpu);
  const cpu = Object.fromEntries(cpuParts.map((part) => [part, median(runs.map((r) => r.cpu[part]))]));
  const rate = median(runs.map((r) => r.rate));
  const p99 = median(runs.map((r) => r.p99));
  const helpers = cpuParts
    .filter((k) => k !== 'services')
    .map((k) => `${k} ${cpu[k].toFixed(1)} µs`)
    .join(', ');
  console.log(
    `${kind.padEnd(10)} ${rate.toFixed(0)} msg/s (${(rate * members).toFixed(0)} deliveries/s), p99 ${p99.toFixed(1)} ms; ` +
      `CPU per delivery: services ${cpu.services.toFixed(1)} µs` +
      (helpers ? `, ${helpers}` : '') +
      ` (medians of ${rounds}; services ${runs.map((r) => r.cpu.services.toFixed(1)).join('/')})`,
  );
}
const show = (xs) => `${median(xs).toFixed(2)} (rounds: ${xs.map((x) => x.toFixed(2)).join(', ')})`;
console.log(
  `ratios: postgresql (service + server) / sqlite ${show(ratios.pg)} (target ≤ 1.5); ` +
    `three instances + redis / one instance, services' CPU per delivery ${show(ratios.bus)} (target ≤ 1.5) ` +
    `(${cpus().length} × ${cpus()[0].model.trim()})`,
);
