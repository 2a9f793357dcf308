// A stand-in for a Socket.IO client socket in unit tests: no network, events
// are raised by hand with `serverEmit` / `manager.raise`, and what the client
// emits is recorded.
import type { RealtimeSocket, RealtimeSocketOptions, SocketFactory } from './connection';

type AnyListener = (...args: never[]) => void;

class Emitter {
  private listeners = new Map<string, Set<AnyListener>>();

  on(event: string, listener: AnyListener): this {
    if (!this.listeners.has(event)) this.listeners.set(event, new Set());
    this.listeners.get(event)!.add(listener);
    return this;
  }

  off(event: string, listener?: AnyListener): this {
    if (!listener) this.listeners.delete(event);
    else this.listeners.get(event)?.delete(listener);
    return this;
  }

  raise(event: string, ...args: unknown[]): void {
    for (const listener of [...(this.listeners.get(event) ?? [])])
      (listener as (...values: unknown[]) => void)(...args);
  }

  count(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }
}

export class FakeSocket implements RealtimeSocket {
  id = 'fake-socket-id';
  connected = false;
  active = true;
  auth: Record<string, unknown>;
  readonly io = new Emitter();
  readonly emitted: { event: string; payload: unknown }[] = [];
  /** Emits that asked for an acknowledgement, answered with `acknowledge`. */
  readonly awaitingAck: { event: string; payload: unknown; acknowledge(answer: unknown): void }[] = [];
  connectCalls = 0;
  disconnectCalls = 0;
  private readonly events = new Emitter();

  constructor(readonly options: RealtimeSocketOptions) {
    this.auth = { ...options.auth };
  }

  on(event: string, listener: AnyListener): this {
    this.events.on(event, listener);
    return this;
  }

  off(event: string, listener?: AnyListener): this {
    this.events.off(event, listener);
    return this;
  }

  emit(event: string, payload?: unknown, ack?: (answer: unknown) => void): this {
    this.emitted.push({ event, payload });
    if (ack) this.awaitingAck.push({ event, payload, acknowledge: ack });
    return this;
  }

  connect(): this {
    this.connectCalls += 1;
    this.active = true;
    return this;
  }

  disconnect(): this {
    this.disconnectCalls += 1;
    const wasConnected = this.connected;
    this.connected = false;
    this.active = false;
    if (wasConnected) this.events.raise('disconnect', 'io client disconnect');
    return this;
  }

  listenerCount(event: string): number {
    return this.events.count(event);
  }

  /** The service sends an event, or the socket reports one of its own. */
  serverEmit(event: string, ...args: unknown[]): void {
    if (event === 'connect') this.connected = true;
    if (event === 'disconnect') {
      this.connected = false;
      const reason = args[0];
      if (reason === 'io server disconnect' || reason === 'io client disconnect') this.active = false;
    }
    this.events.raise(event, ...args);
  }

  /** The service refuses the handshake: the socket stops retrying and reports the error. */
  refuse(message: string): void {
    this.active = false;
    this.events.raise('connect_error', new Error(message));
  }
}

/** A factory that records every socket it makes. */
export function fakeSocketFactory(): { factory: SocketFactory; sockets: FakeSocket[]; urls: string[] } {
  const sockets: FakeSocket[] = [];
  const urls: string[] = [];
  return {
    sockets,
    urls,
    factory: (url, options) => {
      const socket = new FakeSocket(options);
      sockets.push(socket);
      urls.push(url);
      return socket;
    },
  };
}
