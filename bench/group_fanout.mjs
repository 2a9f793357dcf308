// Group fan-out: N messages POSTed into a group of 50 members, every member
// (the sender included) connected over Socket.IO and receiving "message:new".
// Throughput is messages per second from the first POST to the last receipt by
// every member; latency is POST start → each member's receipt. The reference,
// in the same run with the same sockets, is the service's peer relay: the
// sender's socket emits "call:ice-candidate" to each member, which the service
// forwards without storing anything. The ratio shows what storage and the
// membership fan-out cost.
import { cpus } from 'node:os';
import { join, resolve } from 'node:path';
import { fanoutGroup, inFlight, members } from './fanout.mjs';
import { cpuSeconds, ownCpuSeconds, startBenchService } from './support.mjs';

const root = resolve(new URL('.', import.meta.url).pathname, '..');
const build = process.argv[2] ?? join(root, 'build');
const messages = Number(process.env.ZELTA_BENCH_MESSAGES ?? 1000);
const warmup = 50;

const service = await startBenchService(build);
let group;
try {
  group = await fanoutGroup(service.url, () => service.url);
  await group.stored('warm-', warmup);
  await group.relay('warm-', warmup);
  // The service's CPU per message, and the load's (this process), for each side: on 2 cores the
  // load competes with the service, so CPU per message is the fairer judge.
  const measured = async (run) => {
    const service0 = cpuSeconds(service.pid);
    const load0 = ownCpuSeconds();
    const result = await run();
    result.serviceUs = ((cpuSeconds(service.pid) - service0) * 1e6) / messages;
    result.loadUs = ((ownCpuSeconds() - load0) * 1e6) / messages;
    return result;
  };
  group.quiet();
  const s = await measured(() => group.stored('m-', messages));
  group.quiet();
  const r = await measured(() => group.relay('r-', messages));
  const ms = (x) => `${x.toFixed(1)} ms`;
  console.log(
    `group fan-out (${members} members, ${messages} messages, ${inFlight} in flight): ` +
      `stored ${s.rate.toFixed(0)} msg/s (${(s.rate * members).toFixed(0)} deliveries/s) p50 ${ms(s.p50)} p99 ${ms(s.p99)}; ` +
      `peer relay ${r.rate.toFixed(0)} msg/s (${(r.rate * (members - 1)).toFixed(0)} deliveries/s) p50 ${ms(r.p50)} p99 ${ms(r.p99)}; ` +
      `ratio ${(s.rate / r.rate).toFixed(2)} (${cpus().length} × ${cpus()[0].model.trim()})`,
  );
  const us = (x) => `${x.toFixed(0)} us`;
  console.log(
    `group fan-out CPU per message: service ${us(s.serviceUs)} stored, ${us(r.serviceUs)} relayed, ` +
      `relayed/stored ${(r.serviceUs / s.serviceUs).toFixed(2)}; load generator ${us(s.loadUs)} stored, ${us(r.loadUs)} relayed`,
  );
} finally {
  group?.close();
  await service.stop();
}
