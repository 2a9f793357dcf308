import type { Socket } from 'socket.io-client';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { waitFor } from '../support/host';
import { startRedis, type RedisRun } from '../support/redis';
import {
  api,
  collectEvents,
  emitWithAck,
  nextEvent,
  registerUser,
  SocketPool,
  startService,
  type ServiceRun,
  type TestUser,
} from '../support/service';

/** Why the server ended `socket`'s connection, once it does. */
function disconnection(socket: Socket): Promise<string> {
  return new Promise((resolve) => socket.once('disconnect', (reason) => resolve(reason)));
}

/** Redis and two instances on one database joined by it, once both have reached it. */
async function startTwoInstances(): Promise<{ redis: RedisRun; first: ServiceRun; second: ServiceRun }> {
  const redis = await startRedis();
  const first = await startService(['--quiet', '--pubsub', redis.url]);
  const second = await startService(['--quiet', '--pubsub', redis.url], undefined, first.database);
  for (const instance of [first, second]) {
    await waitFor('the instance to reach Redis', async () => {
      const status = await (await fetch(`${instance.url}/health/status`)).json();
      return status.bus.reachable === true;
    });
  }
  return { redis, first, second };
}

describe('two service instances on one database and one Redis', () => {
  let redis: RedisRun;
  let first: ServiceRun;
  let second: ServiceRun;
  const onFirst = new SocketPool(() => first);
  const onSecond = new SocketPool(() => second);
  let alice: TestUser;
  let bob: TestUser;
  let chatId: string;

  beforeAll(async () => {
    ({ redis, first, second } = await startTwoInstances());
    // Each registers on a different instance; both see the same accounts.
    alice = await registerUser(first, 'alice');
    bob = await registerUser(second, 'bob');
    chatId = (await api(second, `/direct-chat/${alice.id}`, { body: {}, token: bob.token })).json.data.id;
  });

  afterEach(async () => {
    onFirst.closeAll();
    onSecond.closeAll();
    // The next test starts once these partings are counted and stored, so that their
    // announcements are not heard by its sockets.
    for (const user of [alice, bob]) {
      await waitFor(`${user.username} to be offline everywhere`, async () => {
        if (redis.command('HLEN', `zelta:presence:v1:${user.id}`) !== '0') return false;
        const stored = (await api(first, `/auth/users/${user.id}`, { token: user.token })).json.data;
        return stored.status === 'offline';
      });
    }
  });

  afterAll(async () => {
    expect(await second?.stop()).toBe(0);
    expect(await first?.stop()).toBe(0);
    await redis?.stop();
  });

  it('names Redis as its bus on the status page', async () => {
    const status = await (await fetch(`${first.url}/health/status`)).json();
    expect(status.bus).toEqual({ kind: 'redis', address: redis.url, reachable: true });
  });

  it('delivers messages sent on one instance to sockets on the other, in the order sent', async () => {
    const aliceSocket = await onFirst.connect(alice);
    const bobSocket = await onSecond.connect(bob);
    const bobSaw = collectEvents(bobSocket, 'message:new');
    for (let i = 0; i < 20; i++) {
      const ack = await emitWithAck(aliceSocket, 'message:send', { chatId, content: `to bob ${i}` });
      expect(ack).toMatchObject({ success: true });
    }
    await waitFor('bob to see all twenty', () => bobSaw.length >= 20);
    expect(bobSaw.map((m: any) => m.content)).toEqual(Array.from({ length: 20 }, (_, i) => `to bob ${i}`));

    // And the other way, over HTTP on the second instance.
    const toAlice = nextEvent(aliceSocket, 'message:new', (m: any) => m.content === 'to alice');
    const sent = await api(second, `/chats/${chatId}/messages`, { body: { content: 'to alice' }, token: bob.token });
    expect(sent.status).toBe(201);
    expect(await toAlice).toMatchObject({ chatId, userId: bob.id, content: 'to alice' });
  });

  it('relays typing and peer-addressed events between instances', async () => {
    const aliceSocket = await onFirst.connect(alice);
    const bobSocket = await onSecond.connect(bob);
    expect(await emitWithAck(bobSocket, 'chat:join', { chatId })).toMatchObject({ success: true });
    const typing = nextEvent(bobSocket, 'user:typing');
    aliceSocket.emit('typing:start', { chatId });
    expect(await typing).toEqual({ chatId, userId: alice.id });

    const offer = nextEvent(bobSocket, 'call:rtc-offer');
    const callId = (await api(first, `/calls/chats/${chatId}/session`, { body: {}, token: alice.token })).json.data.id;
    aliceSocket.emit('call:rtc-offer', { callId, chatId, sdp: 'v=0', toUserId: bob.id });
    expect(await offer).toMatchObject({ callId, chatId, sdp: 'v=0', fromUserId: alice.id });
    expect((await api(second, `/calls/${callId}/end`, { body: {}, token: bob.token })).status).toBe(200);
  });

  it('keeps a user online while any instance holds one of their sockets', async () => {
    const watcher = await onFirst.connect(bob);
    const seen = collectEvents(watcher, 'presence:update');
    // Alice's sockets of the test before may still be announced gone as the watcher connects:
    // what counts is what follows her coming online here.
    const aliceStatuses = () => {
      const statuses = seen.filter((p: any) => p.userId === alice.id).map((p: any) => p.status);
      return statuses.slice(statuses.indexOf('online'));
    };
    const aliceHere = await onFirst.connect(alice);
    const aliceThere = await onSecond.connect(alice);
    await waitFor('alice online', () => aliceStatuses()[0] === 'online');
    // Each instance counts its sockets in Redis once it has accepted them; a socket that goes
    // before the other instance has counted its own is a real, brief offline.
    await waitFor(
      'both instances to count alice',
      () => redis.command('HLEN', `zelta:presence:v1:${alice.id}`) === '2',
    );

    // The first instance loses her socket, the second still holds one: still online.
    aliceHere.disconnect();
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(aliceStatuses()).toEqual(['online']);
    expect((await api(second, `/auth/users/${alice.id}`, { token: bob.token })).json.data).toMatchObject({
      status: 'online',
    });

    aliceThere.disconnect();
    await waitFor('alice offline', () => aliceStatuses().includes('offline'));
    expect(aliceStatuses()).toEqual(['online', 'offline']);
  });

  it("ends where the last change left a user, however the instances' announcements cross", async () => {
    const watchers = [await onFirst.connect(bob), await onSecond.connect(bob)];
    const seen = watchers.map((watcher) => collectEvents(watcher, 'presence:update'));
    const lastStatus = (events: any[]) => events.filter((p: any) => p.userId === alice.id).at(-1)?.status;
    const stored = async () => (await api(first, `/auth/users/${alice.id}`, { token: bob.token })).json.data.status;

    // Her sockets come and go on both instances at once, so that the instances decide changes
    // of hers close together and announce them across each other.
    const churn = async (pool: SocketPool) => {
      for (let round = 0; round < 12; round++) {
        (await pool.connect(alice)).disconnect();
      }
    };
    await Promise.all([churn(onFirst), churn(onSecond)]);
    const staying = await onSecond.connect(alice);
    await waitFor(
      'both watchers and the store to show her online',
      async () => seen.every((events) => lastStatus(events) === 'online') && (await stored()) === 'online',
    );

    staying.disconnect();
    await waitFor(
      'both watchers and the store to show her offline',
      async () => seen.every((events) => lastStatus(events) === 'offline') && (await stored()) === 'offline',
    );
    // Nothing older arrives after the last change.
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(seen.map(lastStatus)).toEqual(['offline', 'offline']);
    expect(await stored()).toBe('offline');
  });

  it('closes the sockets on every instance when an account is deleted through one', async () => {
    const carol = await registerUser(first, 'carol');
    const carolOnSecond = await onSecond.connect(carol);
    const carolOnFirst = await onFirst.connect(carol);
    const bystander = await onSecond.connect(bob);
    const gone = [carolOnSecond, carolOnFirst].map(disconnection);
    expect((await api(first, '/auth/me', { method: 'DELETE', token: carol.token })).status).toBe(200);
    expect(await Promise.all(gone)).toEqual(['io server disconnect', 'io server disconnect']);
    expect(bystander.connected).toBe(true);
  });
});

describe('an instance that dies', () => {
  let redis: RedisRun;
  let survivor: ServiceRun;
  let doomed: ServiceRun;

  beforeAll(async () => {
    redis = await startRedis();
    // A short lease, so that the dead instance's users go offline within seconds.
    const flags = ['--quiet', '--pubsub', redis.url, '--instance-lease', '2'];
    survivor = await startService(flags);
    doomed = await startService(flags, undefined, survivor.database);
  });

  afterAll(async () => {
    await doomed?.stop();
    expect(await survivor?.stop()).toBe(0);
    await redis?.stop();
  });

  it('has its users announced offline by the others once its lease runs out', async () => {
    const watcherUser = await registerUser(survivor, 'watcher');
    const dave = await registerUser(survivor, 'dave');
    await api(survivor, `/direct-chat/${dave.id}`, { body: {}, token: watcherUser.token });
    const watcher = await new SocketPool(() => survivor).connect(watcherUser);
    const seen = collectEvents(watcher, 'presence:update');
    await new SocketPool(() => doomed).connect(dave);
    await waitFor('dave online', () => seen.some((p: any) => p.userId === dave.id && p.status === 'online'));

    doomed.child.kill('SIGKILL');
    await waitFor(
      'dave offline after the lease',
      () => seen.some((p: any) => p.userId === dave.id && p.status === 'offline'),
      10_000,
    );
    const profile = await api(survivor, `/auth/users/${dave.id}`, { token: watcherUser.token });
    expect(profile.json.data).toMatchObject({ status: 'offline' });
    watcher.disconnect();
  });
});

describe('two instances whose Redis goes away and comes back', () => {
  let redis: RedisRun;
  let first: ServiceRun;
  let second: ServiceRun;
  const onFirst = new SocketPool(() => first);
  const onSecond = new SocketPool(() => second);

  const status = async (instance: ServiceRun) => {
    const response = await fetch(`${instance.url}/health/status`);
    return { code: response.status, body: await response.json() };
  };
  const linesWith = (instance: ServiceRun, text: string) =>
    instance
      .output()
      .split('\n')
      .filter((line) => line.includes(text));

  beforeAll(async () => {
    ({ redis, first, second } = await startTwoInstances());
  });

  afterAll(async () => {
    onFirst.closeAll();
    onSecond.closeAll();
    expect(await second?.stop()).toBe(0);
    expect(await first?.stop()).toBe(0);
    await redis?.stop();
  });

  it('serves its own sockets meanwhile, says so on its status page, logs it once and rejoins by itself', async () => {
    const erin = await registerUser(first, 'erin');
    const frank = await registerUser(first, 'frank');
    const chatId = (await api(first, `/direct-chat/${frank.id}`, { body: {}, token: erin.token })).json.data.id;
    const frankHere = collectEvents(await onFirst.connect(frank), 'message:new');
    const frankThere = collectEvents(await onSecond.connect(frank), 'message:new');
    const send = async (content: string) =>
      expect((await api(first, `/chats/${chatId}/messages`, { body: { content }, token: erin.token })).status).toBe(
        201,
      );
    const contents = (seen: any[]) => seen.map((message) => message.content);

    await redis.stop();
    for (const instance of [first, second]) {
      const down = await waitFor('the status page to report the bus down', async () => {
        const answer = await status(instance);
        return answer.code === 503 ? answer : undefined;
      });
      expect(down.body).toMatchObject({
        status: 'degraded',
        database: { reachable: true },
        bus: { kind: 'redis', address: redis.url, reachable: false },
      });
      expect(down.body.bus.problem).toContain('cannot be reached');
    }

    // Messages are still taken and reach the sockets of the instance that took them; the other
    // instance's sockets cannot be told, and the sender's instance says so in its log.
    await send('during 1');
    await send('during 2');
    await waitFor('the message on the same instance', () => contents(frankHere).includes('during 2'));
    expect(contents(frankThere)).toEqual([]);

    await redis.restart();
    for (const instance of [first, second]) {
      await waitFor('the instance back on the bus', async () => (await status(instance)).code === 200, 15_000);
    }
    await send('after');
    await waitFor('the message on the other instance again', () => contents(frankThere).includes('after'));
    expect(contents(frankHere)).toEqual(['during 1', 'during 2', 'after']);

    // One outage, told once by each part that saw it.
    for (const instance of [first, second]) {
      expect(linesWith(instance, 'connection to Redis at')).toHaveLength(1);
    }
    expect(linesWith(first, 'the bus is down; deliveries reach this instance')).toHaveLength(1);
  });
});
