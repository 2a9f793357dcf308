import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { io, type Socket } from 'socket.io-client';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { waitFor } from '../support/host';
import { api, registerUser, startService, type ServiceRun, type TestUser } from '../support/service';

const CLIENTS = 8;
const KILLS = 3;
const PAGE = 200;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const between = (low: number, high: number) => low + Math.floor(Math.random() * (high - low));

interface Acknowledged {
  key: string;
  id: string;
  client: number;
  seq: number;
}

/**
 * One user sending numbered messages into the shared group one at a time, as a real client
 * does: each send carries its own idempotency key, alternates between HTTP and the socket's
 * "message:send" with an acknowledgement, and is retried with the same key until it is
 * acknowledged, across the service being killed and started again. The socket reconnects by
 * itself; after every reconnection the client reconciles its history.
 */
class SendingClient {
  readonly acknowledged: Acknowledged[] = [];
  /** After each reconnection: what had been acknowledged to anyone, and the history fetched. */
  readonly reconciliations: { expected: Acknowledged[]; history: any[] }[] = [];
  connects = 0;
  private stopping = false;
  private loop: Promise<void> | undefined;
  readonly socket: Socket;

  constructor(
    private readonly index: number,
    private readonly user: TestUser,
    private readonly url: string,
    private readonly chatId: string,
    private readonly anchorId: string,
    private readonly everyoneAcknowledged: () => Acknowledged[],
  ) {
    this.socket = io(url, {
      path: '/socket.io/',
      transports: ['websocket'],
      auth: { token: user.token },
      forceNew: true,
      reconnection: true,
      reconnectionDelay: 50,
      reconnectionDelayMax: 250,
      randomizationFactor: 0,
    });
    this.socket.on('connect', () => {
      this.connects += 1;
      if (this.connects > 1) {
        const expected = this.everyoneAcknowledged();
        void fetchHistory(this.url, this.user, this.chatId, this.anchorId)
          .then((history) => this.reconciliations.push({ expected, history }))
          .catch(() => {
            // Killed again before the history came: the next reconnection reconciles.
          });
      }
    });
  }

  start(): void {
    this.loop = this.run();
  }

  async stop(): Promise<void> {
    this.stopping = true;
    await this.loop;
    this.socket.disconnect();
  }

  private async run(): Promise<void> {
    for (let seq = 0; !this.stopping; seq++) {
      const key = `c${this.index}-${seq}`;
      for (let attempt = 0; ; attempt++) {
        const id = seq % 2 === 0 ? await this.overHttp(key) : await this.overSocket(key);
        if (id) {
          this.acknowledged.push({ key, id, client: this.index, seq });
          break;
        }
        await sleep(20 + Math.min(attempt, 10) * 10);
      }
    }
  }

  private async overHttp(key: string): Promise<string | undefined> {
    try {
      const response = await fetch(`${this.url}/api/chats/${this.chatId}/messages`, {
        method: 'POST',
        headers: {
          'Content-Type': 'application/json',
          Authorization: `Bearer ${this.user.token}`,
          'Idempotency-Key': key,
        },
        body: JSON.stringify({ content: key }),
        signal: AbortSignal.timeout(3_000),
      });
      const body = await response.json();
      return response.status === 201 ? body.data.id : undefined;
    } catch {
      return undefined; // refused or cut off: not acknowledged
    }
  }

  private async overSocket(key: string): Promise<string | undefined> {
    if (!this.socket.connected) {
      return undefined;
    }
    try {
      const ack = await this.socket
        .timeout(3_000)
        .emitWithAck('message:send', { chatId: this.chatId, content: key, idempotencyKey: key });
      return ack?.success ? ack.message.id : undefined;
    } catch {
      return undefined; // no acknowledgement in time (the connection died under it)
    }
  }
}

/**
 * The chat's history after `anchorId` (its first message), oldest first, paged forward from it,
 * so that messages stored while the pages are read cannot shift one page onto the next.
 */
async function fetchHistory(url: string, user: TestUser, chatId: string, anchorId: string): Promise<any[]> {
  const messages: any[] = [];
  for (let after = anchorId; ;) {
    const response = await fetch(`${url}/api/chats/${chatId}/messages?limit=${PAGE}&afterMessageId=${after}`, {
      headers: { Authorization: `Bearer ${user.token}` },
      signal: AbortSignal.timeout(3_000),
    });
    const body = await response.json();
    if (response.status !== 200 || body.pagination?.mode !== 'delta') {
      throw new Error(`history: ${response.status} ${JSON.stringify(body.pagination)}`);
    }
    messages.push(...body.data);
    if (body.data.length < PAGE) {
      return messages;
    }
    after = body.data.at(-1).id;
  }
}

function integrityCheck(dataDir: string): string {
  return execFileSync('sqlite3', [join(dataDir, 'zelta.db'), 'PRAGMA integrity_check;'], { encoding: 'utf8' }).trim();
}

/** Checks `history` holds every acknowledged message once, under its id, each client's in order. */
function expectComplete(history: any[], acknowledged: Acknowledged[], what: string): void {
  const ids = history.map((message) => message.id);
  expect(new Set(ids).size, `${what}: a message id appears twice`).toBe(ids.length);
  const contents = history.map((message) => message.content);
  expect(new Set(contents).size, `${what}: a send was stored twice`).toBe(contents.length);
  const position = new Map<string, number>(history.map((message, index) => [message.content, index]));
  const missing = acknowledged.filter((sent) => history[position.get(sent.key) ?? -1]?.id !== sent.id);
  expect(
    missing.map((sent) => sent.key),
    `${what}: acknowledged but not stored as answered`,
  ).toEqual([]);
  for (let client = 0; client < CLIENTS; client++) {
    const order = history
      .filter((message) => message.content.startsWith(`c${client}-`))
      .map((message) => Number(message.content.split('-')[1]));
    expect(order, `${what}: client ${client}'s messages out of order`).toEqual([...order].sort((a, b) => a - b));
  }
}

describe('the service killed while clients send', () => {
  let service: ServiceRun;
  let users: TestUser[];
  let chatId: string;
  let anchorId: string;

  beforeAll(async () => {
    service = await startService(['--quiet']);
    users = await Promise.all(Array.from({ length: CLIENTS }, (_, index) => registerUser(service, `sender${index}`)));
    const [owner, ...others] = users;
    const group = await api(service, '/groups', {
      body: { name: 'Crash test', memberIds: others.map((user) => user.id) },
      token: owner.token,
    });
    expect(group.status).toBe(201);
    chatId = group.json.data.id;
    const anchor = await api(service, `/chats/${chatId}/messages`, { body: { content: 'anchor' }, token: owner.token });
    expect(anchor.status).toBe(201);
    anchorId = anchor.json.data.id;
  });

  afterAll(async () => {
    await service?.stop();
  });

  it('loses no acknowledged message, stores none twice and keeps the database sound', async () => {
    const everyoneAcknowledged = () => clients.flatMap((client) => client.acknowledged);
    const clients: SendingClient[] = users.map(
      (user, index) => new SendingClient(index, user, service.url, chatId, anchorId, everyoneAcknowledged),
    );
    await waitFor('every client connected', () => clients.every((client) => client.connects === 1));
    clients.forEach((client) => client.start());

    for (let kill = 1; kill <= KILLS; kill++) {
      const progress = clients.map((client) => client.acknowledged.length);
      await waitFor(`every client sending before kill ${kill}`, () =>
        clients.every((client, i) => client.acknowledged.length >= progress[i] + 2),
      );
      await sleep(between(0, 400));

      const exited = new Promise((resolve) => service.child.once('exit', resolve));
      service.child.kill('SIGKILL');
      await exited;
      const acknowledgedBeforeKill = everyoneAcknowledged();
      expect(integrityCheck(service.dataDir), `after kill ${kill}`).toBe('ok');

      await sleep(between(0, 300)); // the clients retry against a closed port meanwhile
      service = await service.restart();
      await waitFor(
        `every socket reconnected by itself after kill ${kill}`,
        () => clients.every((client) => client.connects === kill + 1),
        20_000,
      );
      expectComplete(
        await fetchHistory(service.url, users[0], chatId, anchorId),
        acknowledgedBeforeKill,
        `after restart ${kill}`,
      );
    }

    await Promise.all(clients.map((client) => client.stop()));
    const acknowledged = everyoneAcknowledged();
    const history = await fetchHistory(service.url, users[0], chatId, anchorId);
    expectComplete(history, acknowledged, 'at the end');
    // Every send ended acknowledged, so nothing else was stored.
    expect(history).toHaveLength(acknowledged.length);

    // Each reconnection's history held everything acknowledged before it.
    await waitFor('the reconciliations after the last reconnection', () =>
      clients.every((client) => client.reconciliations.length >= 1),
    );
    for (const [index, client] of clients.entries()) {
      for (const [n, { expected, history: seen }] of client.reconciliations.entries()) {
        expectComplete(seen, expected, `client ${index}, reconciliation ${n + 1}`);
      }
    }
    expect(integrityCheck(service.dataDir)).toBe('ok');
  }, 90_000);
});
