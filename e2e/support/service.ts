import { spawn, type ChildProcess } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { connect, type Socket as TcpSocket } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { io, type Socket as ClientSocket } from 'socket.io-client';
import { databaseFlag, dropServiceDatabase, newServiceDatabase, type ServiceDatabase } from './database';
import { freePort, repoRoot, waitFor } from './host';

// ZELTA_SERVICE_BUILD points the suites at another build (a sanitizer build, say).
const serviceBuild = process.env.ZELTA_SERVICE_BUILD ?? join(repoRoot, 'build', 'service');
export const serviceBinary = join(serviceBuild, 'zelta-service');
export const echoBinary = join(serviceBuild, 'socketio-echo');

export interface ProgramRun {
  child: ChildProcess;
  port: number;
  url: string;
  output(): string;
  /** SIGTERM, then the exit code (null when killed by a signal). */
  stop(): Promise<number | null>;
}

export function acceptsConnections(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const probe = connect(port, '127.0.0.1');
    probe.once('connect', () => {
      probe.destroy();
      resolve(true);
    });
    probe.once('error', () => resolve(false));
  });
}

async function launch(
  binary: string,
  args: string[],
  port: number,
  cleanup: () => void = () => {},
): Promise<ProgramRun> {
  let output = '';
  const child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  child.stdout!.on('data', (chunk: Buffer) => (output += chunk.toString()));
  child.stderr!.on('data', (chunk: Buffer) => (output += chunk.toString()));
  const exited = new Promise<number | null>((resolve) => child.once('exit', (code) => resolve(code)));
  const url = `http://127.0.0.1:${port}`;
  await waitFor(`${binary} on port ${port}`, async () => {
    if (child.exitCode !== null) {
      throw new Error(`exited with ${child.exitCode}: ${output}`);
    }
    return acceptsConnections(port);
  });
  return {
    child,
    port,
    url,
    output: () => output,
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
      }
      const code = await exited;
      cleanup();
      return code;
    },
  };
}

export interface ServiceRun extends ProgramRun {
  dataDir: string;
  /** Where its data is kept: SQLite in the data folder, or a PostgreSQL database of its own. */
  database: ServiceDatabase;
  /** Stops the service (SIGTERM) and starts it again on the same port and data folder. */
  restart(): Promise<ServiceRun>;
}

/** The real service on a loopback port (a free one unless given) with a fresh data folder. */
export async function startService(
  extraArgs: string[] = [],
  fixedPort?: number,
  /** Another service's database, shared (and left for that service to drop). */
  sharedDatabase?: ServiceDatabase,
): Promise<ServiceRun> {
  if (fixedPort !== undefined && (await acceptsConnections(fixedPort))) {
    throw new Error(`port ${fixedPort} is taken: stop whatever listens there (a running ./zelta run?) and retry`);
  }
  const dataDir = mkdtempSync(join(tmpdir(), 'zelta-service-'));
  const port = fixedPort ?? (await freePort());
  const database = sharedDatabase ?? newServiceDatabase(dataDir);
  const args = ['--listen', `127.0.0.1:${port}`, '--data-dir', dataDir, ...databaseFlag(database), ...extraArgs];
  const removeData = () => {
    rmSync(dataDir, { recursive: true, force: true });
    if (!sharedDatabase) {
      dropServiceDatabase(database);
    }
  };
  const start = async (): Promise<ServiceRun> => {
    const run = await launch(serviceBinary, args, port, removeData);
    const restart = async () => {
      if (run.child.exitCode === null && run.child.signalCode === null) {
        const exited = new Promise((resolve) => run.child.once('exit', resolve));
        run.child.kill('SIGTERM');
        await exited;
      }
      return start();
    };
    return { ...run, dataDir, database, restart };
  };
  return start();
}

export interface EchoOptions {
  pingInterval?: number;
  pingTimeout?: number;
  maxPayload?: number;
  connectTimeout?: number;
}

/** The Socket.IO echo program on a free port. */
export async function startEcho(options: EchoOptions = {}): Promise<ProgramRun> {
  const port = await freePort();
  const args = ['--port', String(port), '--quiet'];
  const flags: [keyof EchoOptions, string][] = [
    ['pingInterval', '--ping-interval'],
    ['pingTimeout', '--ping-timeout'],
    ['maxPayload', '--max-payload'],
    ['connectTimeout', '--connect-timeout'],
  ];
  for (const [key, flag] of flags) {
    if (options[key] !== undefined) {
      args.push(flag, String(options[key]));
    }
  }
  return launch(echoBinary, args, port);
}

export type RawMessage = { text: string } | { binary: Buffer };

/**
 * A WebSocket client with nothing between the test and the wire, for frames a
 * well-behaved client library never sends.
 */
export class RawWebSocket {
  private buffer = Buffer.alloc(0);
  private readonly queue: RawMessage[] = [];
  private readonly waiters: ((message: RawMessage | null) => void)[] = [];
  private closedFlag = false;
  /** The close code the server sent, if it sent a close frame. */
  closeCode: number | undefined;
  /** The payloads of the pongs the server sent. */
  readonly pongs: string[] = [];
  readonly closed: Promise<void>;

  private constructor(private readonly socket: TcpSocket) {
    this.closed = new Promise((resolve) => socket.once('close', () => resolve()));
    socket.on('close', () => {
      this.closedFlag = true;
      for (const waiter of this.waiters.splice(0)) {
        waiter(null);
      }
    });
    socket.on('error', () => {});
  }

  static open(port: number, path: string): Promise<RawWebSocket> {
    return new Promise((resolve, reject) => {
      const socket = connect(port, '127.0.0.1');
      const key = randomBytes(16).toString('base64');
      const expectedAccept = createHash('sha1')
        .update(key + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11')
        .digest('base64');
      let head = Buffer.alloc(0);
      const onData = (chunk: Buffer) => {
        head = Buffer.concat([head, chunk]);
        const end = head.indexOf('\r\n\r\n');
        if (end < 0) {
          return;
        }
        socket.off('data', onData);
        const response = head.subarray(0, end).toString();
        if (!response.startsWith('HTTP/1.1 101') || !response.includes(expectedAccept)) {
          socket.destroy();
          reject(new Error(`upgrade refused: ${response.split('\r\n')[0]}`));
          return;
        }
        const client = new RawWebSocket(socket);
        socket.on('data', (data: Buffer) => client.onData(data));
        client.onData(head.subarray(end + 4));
        resolve(client);
      };
      socket.on('data', onData);
      socket.once('error', reject);
      socket.write(
        `GET ${path} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
          `Sec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`,
      );
    });
  }

  get isClosed(): boolean {
    return this.closedFlag;
  }

  send(data: string | Buffer): void {
    const payload = typeof data === 'string' ? Buffer.from(data) : data;
    this.sendFrame(typeof data === 'string' ? 0x1 : 0x2, payload);
  }

  /** One frame with any opcode; client frames are masked as the protocol requires. */
  sendFrame(opcode: number, payload: Buffer, fin = true): void {
    if (this.closedFlag) {
      return;
    }
    const mask = randomBytes(4);
    const length = payload.length;
    const header =
      length < 126
        ? Buffer.from([(fin ? 0x80 : 0) | opcode, 0x80 | length])
        : length < 65536
          ? Buffer.from([(fin ? 0x80 : 0) | opcode, 0x80 | 126, length >> 8, length & 0xff])
          : Buffer.concat([Buffer.from([(fin ? 0x80 : 0) | opcode, 0x80 | 127]), bigLength(length)]);
    const masked = Buffer.alloc(length);
    for (let i = 0; i < length; i++) {
      masked[i] = payload[i] ^ mask[i % 4];
    }
    this.socket.write(Buffer.concat([header, mask, masked]));
  }

  /** Bytes as they are, for frames no conforming client sends. */
  sendRaw(bytes: Buffer): void {
    this.socket.write(bytes);
  }

  /** The next message, or null once the connection has closed. */
  next(timeoutMs = 5_000): Promise<RawMessage | null> {
    const queued = this.queue.shift();
    if (queued) {
      return Promise.resolve(queued);
    }
    if (this.closedFlag) {
      return Promise.resolve(null);
    }
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no message in time')), timeoutMs);
      this.waiters.push((message) => {
        clearTimeout(timer);
        resolve(message);
      });
    });
  }

  /** The next text message. */
  async nextText(timeoutMs?: number): Promise<string | null> {
    const message = await this.next(timeoutMs);
    if (message && !('text' in message)) {
      throw new Error('expected a text message');
    }
    return message ? message.text : null;
  }

  close(): void {
    this.socket.destroy();
  }

  private onData(chunk: Buffer): void {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    while (this.buffer.length >= 2) {
      const opcode = this.buffer[0] & 0x0f;
      let length = this.buffer[1] & 0x7f;
      let offset = 2;
      if (length === 126) {
        if (this.buffer.length < 4) return;
        length = this.buffer.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        if (this.buffer.length < 10) return;
        length = Number(this.buffer.readBigUInt64BE(2));
        offset = 10;
      }
      if (this.buffer.length < offset + length) {
        return;
      }
      const payload = this.buffer.subarray(offset, offset + length);
      this.buffer = this.buffer.subarray(offset + length);
      if (opcode === 0x8) {
        this.closeCode = payload.length >= 2 ? payload.readUInt16BE(0) : undefined;
        this.socket.end();
      } else if (opcode === 0xa) {
        this.pongs.push(payload.toString());
      } else if (opcode === 0x1 || opcode === 0x2) {
        this.deliver(opcode === 0x1 ? { text: payload.toString() } : { binary: Buffer.from(payload) });
      }
    }
  }

  private deliver(message: RawMessage): void {
    const waiter = this.waiters.shift();
    if (waiter) {
      waiter(message);
    } else {
      this.queue.push(message);
    }
  }
}

function bigLength(length: number): Buffer {
  const buffer = Buffer.alloc(8);
  buffer.writeBigUInt64BE(BigInt(length));
  return buffer;
}

/** The Engine.IO handshake of a raw WebSocket: the parsed open packet. */
export async function openEngineWebSocket(port: number): Promise<{
  ws: RawWebSocket;
  open: { sid: string; pingInterval: number; pingTimeout: number; maxPayload: number; upgrades: string[] };
}> {
  const ws = await RawWebSocket.open(port, '/socket.io/?EIO=4&transport=websocket');
  const first = await ws.nextText();
  if (!first?.startsWith('0')) {
    throw new Error(`expected an open packet, got ${first}`);
  }
  return { ws, open: JSON.parse(first.slice(1)) };
}

/** Long-polling by hand: the handshake, then GET and POST with the session id. */
export class RawPolling {
  private constructor(
    readonly base: string,
    readonly sid: string,
    readonly open: { pingInterval: number; pingTimeout: number; maxPayload: number; upgrades: string[] },
  ) {}

  static async open(url: string): Promise<RawPolling> {
    const response = await fetch(`${url}/socket.io/?EIO=4&transport=polling`);
    const body = await response.text();
    if (!response.ok || !body.startsWith('0')) {
      throw new Error(`handshake failed: ${response.status} ${body}`);
    }
    const open = JSON.parse(body.slice(1));
    return new RawPolling(`${url}/socket.io/?EIO=4&transport=polling&sid=${open.sid}`, open.sid, open);
  }

  /** One GET: the packets it carried (split on the record separator). */
  async poll(): Promise<{ status: number; packets: string[] }> {
    const response = await fetch(this.base);
    const body = await response.text();
    return { status: response.status, packets: response.ok ? body.split('\x1e') : [body] };
  }

  async post(body: string): Promise<number> {
    const response = await fetch(this.base, {
      method: 'POST',
      body,
      headers: { 'Content-Type': 'text/plain;charset=UTF-8' },
    });
    await response.arrayBuffer();
    return response.status;
  }
}

export interface ApiCall {
  method?: string;
  body?: unknown;
  /** Sent as "Authorization: Bearer <token>". */
  token?: string;
  /** Marks the call as a native runtime's ("X-Zelta-Auth-Mode: native-token"). */
  native?: boolean;
  headers?: Record<string, string>;
}

export interface ApiAnswer {
  status: number;
  /** The parsed body; shapes vary by route, so tests read it loosely. */
  json: any;
  headers: Headers;
}

/** One call to the service's JSON API under "/api", at `service.url` (an instance, or a load balancer in front of several). */
export async function api(service: Pick<ProgramRun, 'url'>, path: string, call: ApiCall = {}): Promise<ApiAnswer> {
  const headers: Record<string, string> = { ...call.headers };
  if (call.body !== undefined) {
    headers['Content-Type'] = 'application/json';
  }
  if (call.token) {
    headers.Authorization = `Bearer ${call.token}`;
  }
  if (call.native) {
    headers['X-Zelta-Auth-Mode'] = 'native-token';
  }
  const response = await fetch(`${service.url}/api${path}`, {
    method: call.method ?? (call.body === undefined ? 'GET' : 'POST'),
    headers,
    body: call.body === undefined ? undefined : typeof call.body === 'string' ? call.body : JSON.stringify(call.body),
  });
  const text = await response.text();
  return { status: response.status, json: text ? JSON.parse(text) : null, headers: response.headers };
}

export interface TestUser {
  id: string;
  username: string;
  email: string;
  password: string;
  token: string;
  refreshToken: string;
}

/** Registers `username` as a native runtime would, so the refresh token comes in the body. */
export async function registerUser(service: Pick<ProgramRun, 'url'>, username: string): Promise<TestUser> {
  const password = `pw-${username}-secret`;
  const email = `${username}@example.com`;
  const answer = await api(service, '/auth/register', {
    body: { email, username, password, tosAccepted: true },
    native: true,
  });
  if (answer.status !== 201) {
    throw new Error(`register ${username}: ${answer.status} ${JSON.stringify(answer.json)}`);
  }
  const { id, token, refreshToken } = answer.json.data;
  return { id, username, email, password, token, refreshToken };
}

/** A signed-in realtime socket of `user` on the service, connected (WebSocket only, no retries). */
export async function connectSocket(service: ProgramRun, token: string): Promise<ClientSocket> {
  const socket = io(service.url, {
    path: '/socket.io/',
    transports: ['websocket'],
    auth: { token },
    reconnection: false,
    forceNew: true,
  });
  await new Promise<void>((resolve, reject) => {
    socket.once('connect', () => resolve());
    socket.once('connect_error', (error) => reject(error));
  });
  return socket;
}

/** The next `event` the socket receives whose payload satisfies `match`. */
export function nextEvent<T = any>(
  socket: ClientSocket,
  event: string,
  match: (payload: T) => boolean = () => true,
  timeoutMs = 5_000,
): Promise<T> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      socket.off(event, listener);
      reject(new Error(`no ${event} within ${timeoutMs} ms`));
    }, timeoutMs);
    const listener = (payload: T) => {
      if (match(payload)) {
        clearTimeout(timer);
        socket.off(event, listener);
        resolve(payload);
      }
    };
    socket.on(event, listener);
  });
}

/** Everything `socket` receives of `event` from now on, in order. */
export function collectEvents<T = any>(socket: ClientSocket, event: string): T[] {
  const received: T[] = [];
  socket.on(event, (payload: T) => received.push(payload));
  return received;
}

/** Emits with an acknowledgement and waits for it. */
export function emitWithAck<T = any>(socket: ClientSocket, event: string, payload: unknown): Promise<T> {
  return socket.timeout(5_000).emitWithAck(event, payload) as Promise<T>;
}

/** The realtime sockets a suite opens, all closed at once (after each test). */
export class SocketPool {
  private readonly open: ClientSocket[] = [];

  /** `service` is read when a socket is opened, so a suite may start the service later. */
  constructor(private readonly service: () => ProgramRun) {}

  async connect(user: { token: string }): Promise<ClientSocket> {
    const socket = await connectSocket(this.service(), user.token);
    this.open.push(socket);
    return socket;
  }

  closeAll(): void {
    for (const socket of this.open.splice(0)) {
      socket.disconnect();
    }
  }
}
