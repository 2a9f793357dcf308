// Realtime relay: N clients (100 and 1,000) each sending peer-addressed
// events around a ring, against our relay (the service's Socket.IO library)
// and against the same relay written with the `socket.io` npm server, both
// driven by the same C++ load generator in the same run. Prints, per N, each
// side's throughput and p50/p99 latency and the ratios.
import { spawn } from 'node:child_process';
import { join, resolve } from 'node:path';
import { cpuSeconds } from './support.mjs';

const root = resolve(new URL('.', import.meta.url).pathname, '..');
const build = process.argv[2] ?? join(root, 'build');
const seconds = Number(process.env.ZELTA_BENCH_SECONDS ?? 5);
const sizes = [100, 1000];
// Messages in circulation per run, spread over the clients.
const inFlight = 2000;

// Starts a relay on a free port; resolves with the child and its port (the
// server prints "ready PORT").
async function startServer(kind) {
  const child =
    kind === 'ours'
      ? spawn(join(build, 'bench', 'realtime_relay_server'), ['--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] })
      : spawn(process.execPath, [join(root, 'bench', 'realtime_relay_reference.mjs'), '0'], {
          stdio: ['ignore', 'pipe', 'inherit'],
        });
  const port = await new Promise((resolveReady, reject) => {
    child.stdout.on('data', (d) => {
      const match = /ready (\d+)/.exec(d.toString());
      if (match) resolveReady(Number(match[1]));
    });
    child.once('exit', (code) => reject(new Error(`${kind} server exited with ${code}`)));
  });
  return { child, port };
}

// Runs the load against `port`; `onWindow(start)` is called when the measured window opens
// (true) and closes (false), so that the server's CPU is sampled over that window only.
function runLoad(port, clients, onWindow) {
  return new Promise((resolveRun, reject) => {
    const args = ['--port', String(port), '--clients', String(clients), '--window', String(Math.max(1, Math.round(inFlight / clients))), '--seconds', String(seconds)];
    const child = spawn(join(build, 'bench', 'realtime_relay_load'), args, { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      for (let end = out.indexOf('\n'); end >= 0; end = out.indexOf('\n')) {
        const line = out.slice(0, end);
        out = out.slice(end + 1);
        if (line === 'measuring' || line === 'measured') onWindow(line === 'measuring');
        else if (line.startsWith('{')) child.result = JSON.parse(line);
      }
    });
    child.once('exit', (code) => (code === 0 && child.result ? resolveRun(child.result) : reject(new Error(`load exited with ${code}`))));
  });
}

async function measure(kind, clients) {
  const { child, port } = await startServer(kind);
  try {
    let before = 0;
    let used = 0;
    const result = await runLoad(port, clients, (start) => {
      if (start) before = cpuSeconds(child.pid);
      else used = cpuSeconds(child.pid) - before;
    });
    // A relay that refuses the load's events delivers nothing; that is a broken bench, not a figure.
    if (!(result.throughput > 0)) throw new Error(`${kind} relayed nothing to ${clients} clients`);
    // Server CPU per relayed message over the measured window (not the connections' set-up): what
    // the relay costs, whatever share of the cores the load generator took.
    result.cpu_us_per_msg = Math.round((used * 1e6) / (result.throughput * seconds));
    return result;
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => child.once('exit', r));
  }
}

for (const clients of sizes) {
  const ours = await measure('ours', clients);
  const reference = await measure('reference', clients);
  const ratio = (ours.throughput / reference.throughput).toFixed(2);
  console.log(
    `relay ${clients} clients: ours ${ours.throughput} msg/s p50 ${ours.p50_us} us p99 ${ours.p99_us} us ` +
      `cpu ${ours.cpu_us_per_msg} us/msg (load generator ${ours.load_cpu_us_per_msg}); socket.io ${reference.throughput} msg/s p50 ${reference.p50_us} us ` +
      `p99 ${reference.p99_us} us cpu ${reference.cpu_us_per_msg} us/msg (load generator ${reference.load_cpu_us_per_msg}); throughput ratio ${ratio}, ` +
      `p99 ratio ${(ours.p99_us / reference.p99_us).toFixed(2)}, ` +
      `cpu ratio ${(ours.cpu_us_per_msg / reference.cpu_us_per_msg).toFixed(2)}`,
  );
}
