import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startHaproxy, type ProxyRun } from '../support/haproxy';
import { waitFor } from '../support/host';
import { startRedis, type RedisRun } from '../support/redis';
import {
  between,
  connectSendingClients,
  expectComplete,
  fetchHistory,
  groupWithAnchor,
  sleep,
} from '../support/sendingClients';
import { registerUser, startService, type ServiceRun, type TestUser } from '../support/service';

const INSTANCES = 3;
const CLIENTS = 6;

async function connectionsOn(instance: ServiceRun): Promise<number> {
  return (await (await fetch(`${instance.url}/health/status`)).json()).connections;
}

describe('three instances behind HAProxy, one killed while clients send', () => {
  let redis: RedisRun;
  let instances: ServiceRun[];
  let proxy: ProxyRun;
  let users: TestUser[];
  let chatId: string;
  let anchorId: string;

  beforeAll(async () => {
    redis = await startRedis();
    const flags = ['--quiet', '--pubsub', redis.url];
    const first = await startService(flags);
    instances = [first];
    for (let i = 1; i < INSTANCES; i++) instances.push(await startService(flags, undefined, first.database));
    proxy = await startHaproxy(instances.map((instance) => instance.port));
    users = [];
    for (let i = 0; i < CLIENTS; i++) users.push(await registerUser(proxy, `failover${i}`));
    ({ chatId, anchorId } = await groupWithAnchor(proxy, users, 'Failover'));
  });

  afterAll(async () => {
    await proxy?.stop();
    for (const instance of [...(instances ?? [])].reverse()) await instance.stop();
    await redis?.stop();
  });

  it('moves the clients of the dead instance to the others, losing no acknowledged message', async () => {
    const { clients, everyoneAcknowledged } = await connectSendingClients(users, proxy.url, chatId, anchorId);
    // HAProxy spreads the sockets over every instance.
    const spread = await Promise.all(instances.map(connectionsOn));
    expect(spread.reduce((a, b) => a + b)).toBe(CLIENTS);
    expect(
      spread.every((count) => count > 0),
      `sockets per instance: ${spread}`,
    ).toBe(true);

    // Each client also hears the others live, whichever instance they send through.
    const heard = clients.map((client) => {
      const contents = new Set<string>();
      client.socket.on('message:new', (message: any) => contents.add(message.content));
      return contents;
    });

    clients.forEach((client) => client.start());
    await waitFor('every client sending', () => clients.every((client) => client.acknowledged.length >= 3));
    await sleep(between(0, 300));

    const [doomed, ...survivors] = instances;
    const exited = new Promise((resolve) => doomed.child.once('exit', resolve));
    doomed.child.kill('SIGKILL');
    await exited;
    const acknowledgedBeforeKill = everyoneAcknowledged();
    const moved = spread[0];

    // The dead instance's clients come back through HAProxy, onto the others.
    await waitFor(
      "the dead instance's clients reconnected to the others",
      async () =>
        clients.filter((client) => client.connects === 2).length === moved &&
        clients.every((client) => client.socket.connected) &&
        (await Promise.all(survivors.map(connectionsOn))).reduce((a, b) => a + b) === CLIENTS,
      20_000,
    );
    // Sending goes on for everyone after the move.
    const progress = clients.map((client) => client.acknowledged.length);
    // What each sent from its second send after the move on was stored once every socket was back.
    const sentAfterMove = () => clients.flatMap((client, i) => client.acknowledged.slice(progress[i] + 1));
    await waitFor('every client sending after the kill', () =>
      clients.every((client, i) => client.acknowledged.length >= progress[i] + 3),
    );
    // What was sent after the move reaches every client live, across the surviving instances
    // (checked while all are still connected: a client that has stopped hears nothing more).
    const afterMove = sentAfterMove().map((sent) => sent.key);
    expect(afterMove.length).toBeGreaterThanOrEqual(CLIENTS * 2);
    await waitFor('the messages sent after the move heard live by everyone', () =>
      heard.every((contents) => afterMove.every((key) => contents.has(key))),
    );
    await Promise.all(clients.map((client) => client.stop()));

    const acknowledged = everyoneAcknowledged();
    const history = await fetchHistory(proxy.url, users[0], chatId, anchorId);
    expectComplete(history, acknowledgedBeforeKill, 'what was acknowledged before the kill');
    expectComplete(history, acknowledged, 'at the end');
    expect(history).toHaveLength(acknowledged.length);

    // Each moved client reconciled its history after reconnecting, missing nothing.
    await waitFor('the moved clients to reconcile', () =>
      clients.filter((client) => client.reconciliations.length > 0).length === moved ? true : undefined,
    );
    for (const [index, client] of clients.entries()) {
      for (const [n, { expected, history: seen }] of client.reconciliations.entries()) {
        expectComplete(seen, expected, `client ${index}, reconciliation ${n + 1}`);
      }
    }
  }, 60_000);
});
