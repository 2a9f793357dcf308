// Group fan-out: N messages POSTed into a group of 50 members, every member
// (the sender included) connected over Socket.IO and receiving "message:new".
// Throughput is messages per second from the first POST to the last receipt by
// every member; latency is POST start → each member's receipt. The reference,
// in the same run with the same sockets, is the service's peer relay: the
// sender's socket emits "call:ice-candidate" to each member, which the service
// forwards without storing anything. The ratio shows what storage and the
// membership fan-out cost.
import { createRequire } from 'node:module';
import { cpus } from 'node:os';
import { join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { serviceApi, sleep, startBenchService } from './support.mjs';

const root = resolve(new URL('.', import.meta.url).pathname, '..');
const build = process.argv[2] ?? join(root, 'build');
const require = createRequire(join(root, 'e2e', 'package.json'));
const { io } = require('socket.io-client');
const members = 50;
const messages = Number(process.env.ZELTA_BENCH_MESSAGES ?? 1000);
const inFlight = 8;
const warmup = 50;

async function register(url, i) {
  const { token, id } = await serviceApi(url, null, 'POST', '/auth/register', {
    email: `fan${i}@example.com`,
    username: `fan${i}`,
    password: 'bench-secret',
    tosAccepted: true,
  });
  return { token, id };
}

function connect(url, token) {
  const socket = io(url, { path: '/socket.io/', transports: ['websocket'], auth: { token }, reconnection: false });
  return new Promise((r, reject) => {
    socket.once('connect', () => r(socket));
    socket.once('connect_error', reject);
  });
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];

// Sends `count` messages through `send(i)` with `inFlight` lanes; a lane takes
// its next message once `finished(i)` resolves. `onReceipt` registers the
// handler called with i for each member's receipt of message i; `expected`
// receipts complete a message. Answers throughput and latencies.
async function drive({ count, expected, send, finished, onReceipt }) {
  const started = new Array(count);
  const got = new Array(count).fill(0);
  const latencies = [];
  let lastReceipt = 0;
  let complete = 0;
  let allDone;
  const done = new Promise((r) => (allDone = r));
  onReceipt((i) => {
    if (!(i >= 0 && i < count)) return;
    const now = performance.now();
    latencies.push(now - started[i]);
    lastReceipt = now;
    if (++got[i] === expected && ++complete === count) allDone();
  });
  let next = 0;
  const first = performance.now();
  const lane = async () => {
    while (next < count) {
      const i = next++;
      started[i] = performance.now();
      await send(i);
      await finished(i, () => got[i] === expected);
    }
  };
  await Promise.all(Array.from({ length: inFlight }, lane));
  await done;
  latencies.sort((a, b) => a - b);
  return { rate: count / ((lastReceipt - first) / 1000), p50: percentile(latencies, 50), p99: percentile(latencies, 99) };
}

const untilTrue = async (check) => {
  while (!check()) await sleep(1);
};

const service = await startBenchService(build);
const sockets = [];
try {
  const users = [];
  for (let i = 0; i < members; i++) users.push(await register(service.url, i));
  const [sender, ...others] = users;
  const group = await serviceApi(service.url, sender.token, 'POST', '/groups', { name: 'fan-out', isPrivate: false });
  for (const u of others) await serviceApi(service.url, u.token, 'POST', `/groups/${group.id}/join`, {});
  for (const u of users) sockets.push(await connect(service.url, u.token));
  const listeners = new Set();
  for (const s of sockets) {
    s.on('message:new', (m) => m.chatId === group.id && listeners.forEach((f) => f('post', m.content)));
    s.on('call:ice-candidate', (m) => listeners.forEach((f) => f('relay', m.candidate)));
  }
  const listen = (kind, prefix) => (handler) => {
    const f = (k, text) => k === kind && text.startsWith(prefix) && handler(Number(text.slice(prefix.length)));
    listeners.add(f);
    return () => listeners.delete(f);
  };

  // Stored: POST into the group; a slot frees when its POST is answered.
  const stored = (prefix, count) =>
    drive({
      count,
      expected: members,
      send: (i) => serviceApi(service.url, sender.token, 'POST', `/chats/${group.id}/messages`, { content: `${prefix}${i}` }),
      finished: async () => {},
      onReceipt: listen('post', prefix),
    });
  // Relay: one event per member from the sender's socket; with no answer to
  // wait for, a slot frees when every member has received its message.
  const relay = (prefix, count) =>
    drive({
      count,
      expected: others.length,
      send: async (i) => {
        for (const u of others) sockets[0].emit('call:ice-candidate', { callId: 'bench', chatId: group.id, toUserId: u.id, candidate: `${prefix}${i}` });
      },
      finished: (i, check) => untilTrue(check),
      onReceipt: listen('relay', prefix),
    });

  await stored('warm-', warmup);
  await relay('warm-', warmup);
  listeners.clear();
  const s = await stored('m-', messages);
  listeners.clear();
  const r = await relay('r-', messages);
  const ms = (x) => `${x.toFixed(1)} ms`;
  console.log(
    `group fan-out (${members} members, ${messages} messages, ${inFlight} in flight): ` +
      `stored ${s.rate.toFixed(0)} msg/s (${(s.rate * members).toFixed(0)} deliveries/s) p50 ${ms(s.p50)} p99 ${ms(s.p99)}; ` +
      `peer relay ${r.rate.toFixed(0)} msg/s (${(r.rate * others.length).toFixed(0)} deliveries/s) p50 ${ms(r.p50)} p99 ${ms(r.p99)}; ` +
      `ratio ${(s.rate / r.rate).toFixed(2)} (${cpus().length} × ${cpus()[0].model.trim()})`,
  );
} finally {
  for (const s of sockets) s.disconnect();
  await service.stop();
}
