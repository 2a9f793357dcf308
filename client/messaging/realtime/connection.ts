// The page's realtime connection without React: the connection options per
// runtime, the connect / disconnect / reconnect rules, the reaction to every
// socket and reconnection event, the token swap and the guarded emits.
// `SocketProvider` drives one of these and publishes its state.
import type { HostLogLevel } from '../../foundation/host';
import { isSessionFailure } from '../../foundation/http';
import type { RuntimeKind } from '../../foundation/runtime';
import {
  CLIENT_EVENTS,
  type ClientEventName,
  type ClientEventPayloads,
  type CommandAck,
  type MessageSendPayload,
} from './events';
import type { RealtimeStatus, SocketStatus } from '../../foundation/realtime/connectionStatus';

type Listener = (...args: never[]) => void;

/** The part of a Socket.IO client socket the connection uses. */
export interface RealtimeSocket {
  readonly id?: string;
  readonly connected: boolean;
  /** Whether the socket still reconnects by itself. */
  readonly active: boolean;
  auth: Record<string, unknown> | ((callback: (data: object) => void) => void);
  readonly io: {
    on(event: string, listener: Listener): unknown;
  };
  on(event: string, listener: Listener): unknown;
  off(event: string, listener?: Listener): unknown;
  emit(event: string, ...args: unknown[]): unknown;
  connect(): unknown;
  disconnect(): unknown;
}

export interface RealtimeSocketOptions {
  path: string;
  auth: { token: string };
  transports: ('websocket' | 'polling')[];
  upgrade: boolean;
  reconnection: boolean;
  reconnectionDelay: number;
  reconnectionDelayMax: number;
  reconnectionAttempts: number;
  timeout: number;
}

export type SocketFactory = (url: string, options: RealtimeSocketOptions) => RealtimeSocket;

/** Connection options for the runtime kind: Android, the desktop app, and everything else. */
export function socketOptionsFor(runtime: RuntimeKind, token: string): RealtimeSocketOptions {
  const common = { path: '/socket.io/', auth: { token }, reconnection: true, timeout: 10_000 };
  if (runtime === 'mobile-android') {
    return {
      ...common,
      transports: ['websocket'],
      upgrade: false,
      reconnectionDelay: 1000,
      reconnectionDelayMax: 5000,
      reconnectionAttempts: 50,
    };
  }
  return {
    ...common,
    transports: ['websocket', 'polling'],
    upgrade: true,
    reconnectionDelay: 2000,
    reconnectionDelayMax: 10_000,
    // The desktop app never stops retrying; browsers give up after five.
    reconnectionAttempts: runtime === 'desktop' ? Infinity : 5,
  };
}

function errorFields(error: Error): { name: string; message: string; stack?: string } {
  return { name: error.name, message: error.message, stack: error.stack };
}

/** An error value as log text: strings as they are, errors as their name, message and stack. */
export function errorText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value instanceof Error) return JSON.stringify(errorFields(value));
  try {
    const text = JSON.stringify(value, (_key, inner: unknown) => (inner instanceof Error ? errorFields(inner) : inner));
    return text === undefined ? String(value) : text;
  } catch {
    return String(value);
  }
}

export interface ConnectionState extends RealtimeStatus {
  socket: RealtimeSocket | null;
}

export interface RealtimeConnectionOptions {
  url: string;
  runtime: RuntimeKind;
  createSocket: SocketFactory;
  /** Subscribes the provider's own handlers to a new socket; they live as long as the socket. */
  attachHandlers?: (socket: RealtimeSocket) => void;
  /** Host log line writer (`logToHost`); its failures are swallowed by it. */
  hostLog(message: string, level: HostLogLevel): void;
  /** Told of every state change, e.g. to feed the title bar's badge. */
  onStatus?: (status: RealtimeStatus) => void;
  /**
   * A fresh access token after the service refused the handshake's one (`refreshAccessToken`),
   * or null when the session cannot be renewed. Without it a refused socket stays down.
   */
  renewToken?: () => Promise<string | null>;
}

const PREFIX = '[SocketProvider]';

/** How long an acknowledged emit waits for the service's answer. */
export const ACK_TIMEOUT_MS = 10_000;

/** An acknowledged emit asked for while the socket is not connected; nothing was sent. */
export class SocketNotConnected extends Error {
  constructor(operation: string) {
    super(`${operation}: the socket is not connected`);
    this.name = 'SocketNotConnected';
  }
}

/** An emit the service did not acknowledge in time: it may or may not have acted on it. */
export class AckTimeout extends Error {
  constructor(event: string) {
    super(`${event}: no acknowledgement within ${ACK_TIMEOUT_MS} ms`);
    this.name = 'AckTimeout';
  }
}

function commandAck(answer: unknown): CommandAck {
  return typeof answer === 'object' && answer !== null ? (answer as CommandAck) : {};
}

export class RealtimeConnection {
  private state: ConnectionState = { socket: null, socketStatus: 'idle', isConnected: false, reconnectAttempt: 0 };
  private readonly listeners = new Set<() => void>();
  private token: string | null = null;
  private wantConnected = false;
  private manualDisconnect = false;
  private connectInProgress = false;
  /** Set when a refused handshake renewed the token; a second refusal before connecting ends the retries. */
  private renewedSinceConnect = false;
  /** Sessions ended so far: moves on each time the token goes away. */
  private endedSessions = 0;
  private readonly options: RealtimeConnectionOptions;

  constructor(options: RealtimeConnectionOptions) {
    this.options = options;
  }

  getState = (): ConnectionState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  private update(change: Partial<ConnectionState>): void {
    this.state = { ...this.state, ...change };
    const { socketStatus, isConnected, reconnectAttempt } = this.state;
    this.options.onStatus?.({ socketStatus, isConnected, reconnectAttempt });
    for (const listener of this.listeners) listener();
  }

  private setStatus(socketStatus: SocketStatus, change: Partial<ConnectionState> = {}): void {
    this.update({ ...change, socketStatus });
  }

  private log(text: string, level: HostLogLevel = 'DEBUG'): void {
    const line = `[Socket] ${text}`;
    if (level === 'WARN' || level === 'ERROR') console.warn(line);
    else console.info(line);
    this.options.hostLog(`socket:${text}`, level);
  }

  /**
   * The session the connection serves now; another one once the token went
   * away (sign-out), whatever token comes next. Work begun for one session
   * compares it before going on.
   */
  session = (): number => this.endedSessions;

  /** Takes the session token; a live socket authenticates its next (re)connection with it. */
  setToken(token: string | null): void {
    if (token === null && this.token !== null) this.endedSessions += 1;
    this.token = token;
    const socket = this.state.socket;
    if (socket && token && typeof socket.auth === 'object') socket.auth = { ...socket.auth, token };
  }

  /** Connect while a token is present and sockets are enabled; otherwise close. */
  applyLifecycle(token: string | null, socketDisabled: boolean): void {
    this.setToken(token);
    if (token && !socketDisabled) {
      this.wantConnected = true;
      this.manualDisconnect = false;
      this.connect();
    } else {
      this.disconnect(token ? 'disconnected' : 'idle');
    }
  }

  connect(): void {
    const token = this.token;
    if (!token) {
      console.info(`${PREFIX} No token, skipping connection`);
      return;
    }
    const existing = this.state.socket;
    if (existing?.connected) {
      console.info(`${PREFIX} Already connected, skipping`);
      return;
    }
    if (existing) {
      this.setToken(token);
      this.manualDisconnect = false;
      // A socket still (re)connecting by itself takes the new token with its next handshake;
      // connecting it again would send a second handshake beside the first.
      if (existing.active) return;
      console.info(`${PREFIX} Reusing existing Socket.io instance`);
      this.setStatus('connecting');
      existing.connect();
      return;
    }
    if (this.connectInProgress) {
      console.info(`${PREFIX} Already connecting, skipping`);
      return;
    }
    this.connectInProgress = true;
    this.setStatus('connecting');
    try {
      const socket = this.options.createSocket(this.options.url, socketOptionsFor(this.options.runtime, token));
      this.watch(socket);
      this.options.attachHandlers?.(socket);
      this.update({ socket });
    } catch (error) {
      console.error(`${PREFIX} Error creating socket connection:`, error);
      this.connectInProgress = false;
    }
  }

  /** Closes the connection on the client's own initiative and drops the socket. */
  disconnect(finalStatus: SocketStatus = 'disconnected'): void {
    this.wantConnected = false;
    this.manualDisconnect = true;
    const socket = this.state.socket;
    if (socket) {
      this.options.hostLog('socket:manual_disconnect', 'INFO');
      this.update({ socket: null });
      socket.disconnect();
    }
    this.connectInProgress = false;
    this.update({ isConnected: false, reconnectAttempt: 0, socketStatus: finalStatus });
  }

  /** Manual reconnection, e.g. from a "retry" control. */
  reconnect(): void {
    const socket = this.state.socket;
    // Nothing to redo on a live connection; restarting it would only flash the badge.
    if (socket?.connected) return;
    this.wantConnected = true;
    this.manualDisconnect = false;
    this.setStatus('connecting', { reconnectAttempt: 0 });
    if (socket) socket.connect();
    else this.connect();
  }

  /** Whether automatic recovery should continue. */
  private get recovering(): boolean {
    return this.wantConnected && !this.manualDisconnect;
  }

  private watch(socket: RealtimeSocket): void {
    const current = () => this.state.socket === socket;

    socket.io.on('reconnect_attempt', ((attempt: number) => {
      if (!current()) return;
      this.setStatus('reconnecting', { reconnectAttempt: attempt });
      this.log(`reconnect_attempt:${attempt}`);
    }) as Listener);

    socket.io.on('reconnect_error', ((error: unknown) => {
      if (!current()) return;
      this.setStatus('reconnecting');
      this.log(`reconnect_error:${errorText(error)}`, 'WARN');
    }) as Listener);

    socket.io.on('reconnect_failed', (() => {
      if (!current()) return;
      console.warn('[Socket] Reconnect exhausted — all attempts failed');
      this.options.hostLog('socket:reconnect_failed', 'WARN');
      if (this.options.runtime === 'desktop' && this.wantConnected) {
        this.setStatus('reconnecting');
        socket.connect();
      } else {
        this.setStatus('exhausted');
      }
    }) as Listener);

    socket.io.on('error', ((error: unknown) => {
      console.warn('[Socket] Socket error:', error);
    }) as Listener);

    socket.on('connect', () => {
      if (!current()) return;
      this.manualDisconnect = false;
      this.renewedSinceConnect = false;
      this.connectInProgress = false;
      this.setStatus('connected', { isConnected: true, reconnectAttempt: 0 });
      this.log(`connect:${socket.id ?? ''}`, 'INFO');
    });

    socket.on('disconnect', ((reason: string) => {
      const clientClose = reason === 'io client disconnect';
      this.log(`disconnect:${reason}:active=${socket.active}`, clientClose ? 'INFO' : 'WARN');
      if (!current()) return;
      this.connectInProgress = false;
      if (!this.recovering || clientClose) {
        this.setStatus('disconnected', { isConnected: false });
        return;
      }
      this.setStatus('reconnecting', { isConnected: false });
      if (reason === 'io server disconnect') {
        // The service closed the socket, which stops the automatic retries.
        this.update({ reconnectAttempt: this.state.reconnectAttempt + 1 });
        socket.connect();
      } else if (!socket.active) {
        if (this.options.runtime === 'desktop') socket.connect();
        else this.setStatus('exhausted');
      }
    }) as Listener);

    socket.on('connect_error', ((error: unknown) => {
      if (!current()) return;
      this.connectInProgress = false;
      this.setStatus(this.recovering ? 'reconnecting' : 'disconnected');
      this.log(`connect_error:${errorText(error)}`, 'WARN');
      // An inactive socket was refused by the service itself and never retries on its own.
      if (!socket.active && this.recovering) this.recoverFromRefusal(socket, error);
    }) as Listener);
  }

  /**
   * After the service refused the handshake: a refusal naming the token or session (an access
   * token that expired while the socket was down) renews the token once and connects again;
   * anything else, a failed renewal or a renewed token refused again leaves the socket down.
   */
  private recoverFromRefusal(socket: RealtimeSocket, error: unknown): void {
    const message = error instanceof Error ? error.message : String(error);
    const renewToken = this.options.renewToken;
    if (!renewToken || this.renewedSinceConnect || !isSessionFailure(401, { message })) {
      this.setStatus('disconnected');
      return;
    }
    this.renewedSinceConnect = true;
    const stillWanted = () => this.state.socket === socket && this.recovering;
    const giveUp = () => {
      if (stillWanted()) this.setStatus('disconnected');
    };
    renewToken().then((token) => {
      if (!token) return giveUp();
      if (!stillWanted()) return;
      this.setToken(token);
      if (!socket.active) socket.connect();
    }, giveUp);
  }

  /**
   * Resolves once the socket is connected (at once when it is); rejects after
   * `timeoutMs`, when the session ends first, and at once without a session.
   */
  whenConnected(timeoutMs: number = ACK_TIMEOUT_MS): Promise<void> {
    if (this.state.isConnected) return Promise.resolve();
    if (this.state.socketStatus === 'idle') return Promise.reject(new SocketNotConnected('whenConnected'));
    return new Promise((resolve, reject) => {
      const finish = (outcome: () => void) => {
        clearTimeout(timer);
        unsubscribe();
        outcome();
      };
      const timer = setTimeout(() => finish(() => reject(new SocketNotConnected('whenConnected'))), timeoutMs);
      const unsubscribe = this.subscribe(() => {
        if (this.state.isConnected) finish(resolve);
        else if (this.state.socketStatus === 'idle') finish(() => reject(new SocketNotConnected('whenConnected')));
      });
    });
  }

  // ---- Emits: sent only on a live connection; nothing is queued.

  private connectedSocket(operation: string, idName: string, id: string): RealtimeSocket | null {
    const socket = this.state.socket;
    if (socket?.connected) return socket;
    console.warn(`[Socket] ${operation} called but socket not connected, ${idName}:`, id);
    return null;
  }

  private emitIfConnected<Event extends ClientEventName>(
    operation: string,
    idName: string,
    id: string,
    event: Event,
    payload: ClientEventPayloads[Event],
  ): boolean {
    const socket = this.connectedSocket(operation, idName, id);
    socket?.emit(event, payload);
    return socket !== null;
  }

  /** Emits and waits for the service's acknowledgement (at most `ACK_TIMEOUT_MS`). */
  private request<Event extends ClientEventName>(
    operation: string,
    idName: string,
    id: string,
    event: Event,
    payload: ClientEventPayloads[Event],
  ): Promise<CommandAck> {
    const socket = this.connectedSocket(operation, idName, id);
    if (!socket) return Promise.reject(new SocketNotConnected(operation));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new AckTimeout(event)), ACK_TIMEOUT_MS);
      socket.emit(event, payload, (answer: unknown) => {
        clearTimeout(timer);
        resolve(commandAck(answer));
      });
    });
  }

  joinChat = (chatId: string): boolean =>
    this.emitIfConnected('joinChat', 'chatId', chatId, CLIENT_EVENTS.chatJoin, { chatId });

  leaveChat = (chatId: string): boolean =>
    this.emitIfConnected('leaveChat', 'chatId', chatId, CLIENT_EVENTS.chatLeave, { chatId });

  /** Sends a message; the acknowledgement carries the stored message or the refusal. */
  sendMessage = (payload: MessageSendPayload): Promise<CommandAck> =>
    this.request('sendMessage', 'chatId', payload.chatId, CLIENT_EVENTS.messageSend, payload);

  setTyping = (chatId: string, isTyping: boolean): boolean =>
    this.emitIfConnected('setTyping', 'chatId', chatId, CLIENT_EVENTS.messageTyping, { chatId, isTyping });

  deleteMessage = (messageId: string): Promise<CommandAck> =>
    this.request('deleteMessage', 'messageId', messageId, CLIENT_EVENTS.messageDelete, { messageId });
}
