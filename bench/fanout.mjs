// The group fan-out measurement shared by group_fanout.mjs and
// group_fanout_backends.mjs: 50 members of one group, every one connected
// over Socket.IO, messages POSTed into the group and received by all.
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { serviceApi, sleep } from './support.mjs';

const root = resolve(new URL('.', import.meta.url).pathname, '..');
const require = createRequire(join(root, 'e2e', 'package.json'));
const { io } = require('socket.io-client');

export const members = 50;
export const inFlight = 8;

export async function register(url, i) {
  const { token, id } = await serviceApi(url, null, 'POST', '/auth/register', {
    email: `fan${i}@example.com`,
    username: `fan${i}`,
    password: 'bench-secret',
    tosAccepted: true,
  });
  return { token, id };
}

export function connect(url, token) {
  const socket = io(url, { path: '/socket.io/', transports: ['websocket'], auth: { token }, reconnection: false });
  return new Promise((r, reject) => {
    socket.once('connect', () => r(socket));
    socket.once('connect_error', reject);
  });
}

export const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];

// Sends `count` messages through `send(i)` with `inFlight` lanes; a lane takes
// its next message once `finished(i)` resolves. `onReceipt` registers the
// handler called with i for each member's receipt of message i; `expected`
// receipts complete a message. Answers throughput and latencies.
export async function drive({ count, expected, send, finished, onReceipt }) {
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

export const untilTrue = async (check) => {
  while (!check()) await sleep(1);
};

// The 50 members registered through `apiUrl`, in one public group, each
// connected at `socketUrl(i)` (one URL for all, or one per instance).
export async function fanoutGroup(apiUrl, socketUrl) {
  const users = [];
  for (let i = 0; i < members; i++) users.push(await register(apiUrl, i));
  const [sender, ...others] = users;
  const group = await serviceApi(apiUrl, sender.token, 'POST', '/groups', { name: 'fan-out', isPrivate: false });
  for (const u of others) await serviceApi(apiUrl, u.token, 'POST', `/groups/${group.id}/join`, {});
  const sockets = [];
  for (const [i, u] of users.entries()) sockets.push(await connect(socketUrl(i), u.token));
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
      send: (i) => serviceApi(apiUrl, sender.token, 'POST', `/chats/${group.id}/messages`, { content: `${prefix}${i}` }),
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
  return {
    stored,
    relay,
    quiet: () => listeners.clear(),
    close: () => sockets.forEach((s) => s.disconnect()),
  };
}
