import { io, type Socket } from 'socket.io-client';
import { expect } from 'vitest';
import { waitFor } from './host';
import { api, type ProgramRun, type TestUser } from './service';

// Users sending numbered messages into one chat through a service that is killed under them,
// and the checks that nothing they were told was stored is missing afterwards.

const PAGE = 200;

export const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
export const between = (low: number, high: number) => low + Math.floor(Math.random() * (high - low));

export interface Acknowledged {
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
export class SendingClient {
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
export async function fetchHistory(url: string, user: TestUser, chatId: string, anchorId: string): Promise<any[]> {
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

/** Checks `history` holds every acknowledged message once, under its id, each client's in order. */
export function expectComplete(history: any[], acknowledged: Acknowledged[], what: string): void {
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
  for (const client of new Set(acknowledged.map((sent) => sent.client))) {
    const order = history
      .filter((message) => message.content.startsWith(`c${client}-`))
      .map((message) => Number(message.content.split('-')[1]));
    expect(order, `${what}: client ${client}'s messages out of order`).toEqual([...order].sort((a, b) => a - b));
  }
}

/** A group of `users` (the first creates it) with a first message that histories are read after. */
export async function groupWithAnchor(
  service: Pick<ProgramRun, 'url'>,
  users: TestUser[],
  name: string,
): Promise<{ chatId: string; anchorId: string }> {
  const [owner, ...others] = users;
  const group = await api(service, '/groups', {
    body: { name, memberIds: others.map((user) => user.id) },
    token: owner.token,
  });
  expect(group.status).toBe(201);
  const chatId = group.json.data.id;
  const anchor = await api(service, `/chats/${chatId}/messages`, {
    body: { content: 'anchor' },
    token: owner.token,
  });
  expect(anchor.status).toBe(201);
  return { chatId, anchorId: anchor.json.data.id };
}

/** A sending client per user on `url`, each connected once, not yet sending. */
export async function connectSendingClients(
  users: TestUser[],
  url: string,
  chatId: string,
  anchorId: string,
): Promise<{ clients: SendingClient[]; everyoneAcknowledged: () => Acknowledged[] }> {
  const everyoneAcknowledged = () => clients.flatMap((client) => client.acknowledged);
  const clients: SendingClient[] = users.map(
    (user, index) => new SendingClient(index, user, url, chatId, anchorId, everyoneAcknowledged),
  );
  await waitFor('every client connected', () => clients.every((client) => client.connects === 1));
  return { clients, everyoneAcknowledged };
}
