import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostLogLevel } from '../../foundation/host';
import type { RuntimeKind } from '../../foundation/runtime';
import {
  ACK_TIMEOUT_MS,
  AckTimeout,
  errorText,
  RealtimeConnection,
  SocketNotConnected,
  socketOptionsFor,
} from './connection';
import type { CommandAck } from './events';
import type { SocketStatus } from '../../foundation/realtime/connectionStatus';
import { FakeSocket, fakeSocketFactory } from './fakeSocket';

function setup(runtime: RuntimeKind = 'web', renewToken?: () => Promise<string | null>) {
  const made = fakeSocketFactory();
  const hostLines: { message: string; level: HostLogLevel }[] = [];
  const connection = new RealtimeConnection({
    url: 'ws://service.test',
    runtime,
    createSocket: made.factory,
    hostLog: (message, level) => hostLines.push({ message, level }),
    renewToken,
  });
  const status = () => connection.getState().socketStatus;
  const attempt = () => connection.getState().reconnectAttempt;
  return { connection, made, hostLines, status, attempt, socket: () => made.sockets[0] as FakeSocket };
}

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('connection options', () => {
  it.each<[RuntimeKind, string[], boolean, number, number, number]>([
    ['mobile-android', ['websocket'], false, 1000, 5000, 50],
    ['desktop', ['websocket', 'polling'], true, 2000, 10_000, Infinity],
    ['web', ['websocket', 'polling'], true, 2000, 10_000, 5],
    ['mobile-ios', ['websocket', 'polling'], true, 2000, 10_000, 5],
  ])('%s', (runtime, transports, upgrade, delay, delayMax, attempts) => {
    expect(socketOptionsFor(runtime, 'tok')).toEqual({
      path: '/socket.io/',
      auth: { token: 'tok' },
      transports,
      upgrade,
      reconnection: true,
      reconnectionDelay: delay,
      reconnectionDelayMax: delayMax,
      reconnectionAttempts: attempts,
      timeout: 10_000,
    });
  });
});

describe('lifecycle', () => {
  it('stays idle without a token and creates no socket', () => {
    const { connection, made, status } = setup();
    connection.applyLifecycle(null, false);
    expect(status()).toBe('idle');
    expect(made.sockets).toHaveLength(0);
  });

  it('with sockets disabled and a token present is "disconnected" and never creates a socket', () => {
    const { connection, made, status } = setup();
    connection.applyLifecycle('tok', true);
    connection.applyLifecycle('tok2', true);
    expect(status()).toBe('disconnected');
    expect(made.sockets).toHaveLength(0);
  });

  it('connects once with the token in the auth payload to the configured origin', () => {
    const { connection, made, status, socket } = setup();
    connection.applyLifecycle('tok', false);
    expect(status()).toBe('connecting');
    expect(made.urls).toEqual(['ws://service.test']);
    expect(socket().auth).toEqual({ token: 'tok' });
    connection.connect();
    expect(made.sockets).toHaveLength(1);
  });

  it('swaps a new token into the live socket without reconnecting', () => {
    const { connection, made, socket, status } = setup();
    connection.applyLifecycle('old', false);
    socket().serverEmit('connect');
    socket().auth = { ...socket().auth, extra: 1 };
    connection.applyLifecycle('new', false);
    expect(made.sockets).toHaveLength(1);
    expect(socket().auth).toEqual({ token: 'new', extra: 1 });
    expect(socket().connectCalls).toBe(0);
    expect(socket().disconnectCalls).toBe(0);
    expect(status()).toBe('connected');
  });

  it('reuses a socket that is not connected, with the current token', () => {
    const { connection, made, socket, status } = setup('web');
    connection.applyLifecycle('old', false);
    socket().active = false;
    socket().serverEmit('disconnect', 'transport close');
    expect(status()).toBe('exhausted');
    // A token change leaves "exhausted" through the same socket.
    connection.applyLifecycle('new', false);
    expect(made.sockets).toHaveLength(1);
    expect(socket().connectCalls).toBe(1);
    expect(socket().auth).toEqual({ token: 'new' });
    expect(status()).toBe('connecting');
  });

  it('a new token while the socket is still connecting goes into its next handshake, not a second one', () => {
    const { connection, socket, status } = setup();
    connection.applyLifecycle('old', false);
    connection.applyLifecycle('new', false);
    expect(socket().connectCalls).toBe(0);
    expect(socket().auth).toEqual({ token: 'new' });
    expect(status()).toBe('connecting');
  });

  it('signing out closes and drops the socket, logs it, and ends "idle"', () => {
    const { connection, socket, hostLines } = setup();
    connection.applyLifecycle('tok', false);
    socket().serverEmit('connect');
    connection.applyLifecycle(null, false);
    expect(socket().disconnectCalls).toBe(1);
    expect(connection.getState()).toMatchObject({
      socket: null,
      isConnected: false,
      reconnectAttempt: 0,
      socketStatus: 'idle',
    });
    expect(hostLines).toContainEqual({ message: 'socket:manual_disconnect', level: 'INFO' });
    expect(hostLines).toContainEqual({ message: 'socket:disconnect:io client disconnect:active=false', level: 'INFO' });
  });

  it('manual reconnect after a manual disconnect builds a new socket', () => {
    const { connection, made, status } = setup();
    connection.applyLifecycle('tok', false);
    connection.disconnect();
    expect(status()).toBe('disconnected');
    connection.reconnect();
    expect(made.sockets).toHaveLength(2);
    expect(status()).toBe('connecting');
  });
});

type Step = (socket: FakeSocket) => void;
const connect: Step = (s) => s.serverEmit('connect');
const attemptN =
  (n: number): Step =>
  (s) =>
    s.io.raise('reconnect_attempt', n);
const drop =
  (reason: string, stillRetrying = true): Step =>
  (s) => {
    s.active = stillRetrying;
    s.serverEmit('disconnect', reason);
  };
const exhausted: Step = (s) => s.io.raise('reconnect_failed');

describe('socket and reconnection events', () => {
  it.each<[string, RuntimeKind, Step[], SocketStatus, number, number]>([
    // name, runtime, steps, status, attempt, restarts of the socket
    ['connected', 'web', [connect], 'connected', 0, 0],
    ['reconnection attempt 3', 'web', [connect, drop('transport close'), attemptN(3)], 'reconnecting', 3, 0],
    ['connected again resets the attempt', 'web', [connect, attemptN(4), connect], 'connected', 0, 0],
    ['transport lost while still retrying', 'web', [connect, drop('transport close')], 'reconnecting', 0, 0],
    [
      'service closed the socket: restarted at once',
      'web',
      [connect, drop('io server disconnect', false)],
      'reconnecting',
      1,
      1,
    ],
    ['client-side close', 'web', [connect, drop('io client disconnect', false)], 'disconnected', 0, 0],
    ['browser: no longer retrying after a drop', 'web', [connect, drop('ping timeout', false)], 'exhausted', 0, 0],
    [
      'desktop: no longer retrying after a drop, restarted',
      'desktop',
      [connect, drop('ping timeout', false)],
      'reconnecting',
      0,
      1,
    ],
    ['browser: attempts used up', 'web', [attemptN(5), exhausted], 'exhausted', 5, 0],
    ['android: attempts used up', 'mobile-android', [attemptN(50), exhausted], 'exhausted', 50, 0],
    ['desktop: attempts used up, restarted', 'desktop', [attemptN(7), exhausted], 'reconnecting', 7, 1],
  ])('%s', (_name, runtime, steps, expectedStatus, expectedAttempt, restarts) => {
    const { connection, socket, status, attempt } = setup(runtime);
    connection.applyLifecycle('tok', false);
    for (const step of steps) step(socket());
    expect(status()).toBe(expectedStatus);
    expect(attempt()).toBe(expectedAttempt);
    expect(socket().connectCalls).toBe(restarts);
    expect(connection.getState().isConnected).toBe(expectedStatus === 'connected');
  });

  it('a connect error while wanting the connection reads as reconnecting, and is logged at WARN', () => {
    const { connection, socket, status, hostLines } = setup();
    connection.applyLifecycle('tok', false);
    socket().serverEmit('connect_error', new Error('Invalid token'));
    expect(status()).toBe('reconnecting');
    const line = hostLines.find((entry) => entry.message.startsWith('socket:connect_error:'));
    expect(line?.level).toBe('WARN');
    expect(JSON.parse(line!.message.slice('socket:connect_error:'.length))).toMatchObject({
      name: 'Error',
      message: 'Invalid token',
    });
  });

  it('writes each event to the host log with its level', () => {
    const { connection, socket, hostLines } = setup('desktop');
    connection.applyLifecycle('tok', false);
    connect(socket());
    drop('transport close')(socket());
    attemptN(2)(socket());
    socket().io.raise('reconnect_error', 'timeout');
    exhausted(socket());
    expect(hostLines).toEqual([
      { message: 'socket:connect:fake-socket-id', level: 'INFO' },
      { message: 'socket:disconnect:transport close:active=true', level: 'WARN' },
      { message: 'socket:reconnect_attempt:2', level: 'DEBUG' },
      { message: 'socket:reconnect_error:timeout', level: 'WARN' },
      { message: 'socket:reconnect_failed', level: 'WARN' },
    ]);
  });

  it('ignores events of a socket it has already dropped', () => {
    const { connection, made, status } = setup();
    connection.applyLifecycle('tok', false);
    const first = made.sockets[0];
    connection.disconnect();
    connection.reconnect();
    first.serverEmit('connect');
    expect(status()).toBe('connecting');
  });
});

describe('a handshake the service refuses', () => {
  type Renewal = { token: string | null } | 'throws';
  const renewal = (outcomes: Renewal[]) => {
    const renew = vi.fn(async () => {
      const next = outcomes.shift();
      if (next === undefined || next === 'throws') throw new Error('refresh failed');
      return next.token;
    });
    return renew;
  };

  it.each<[string, string[], Renewal[], number, number, string, SocketStatus]>([
    // name, refusals in turn, renewals, renewals asked, handshakes again, token, status
    [
      'an expired token is renewed and the socket connects again',
      ['Token expired'],
      [{ token: 'fresh' }],
      1,
      1,
      'fresh',
      'reconnecting',
    ],
    [
      '"Unauthorized" counts as a session refusal',
      ['Unauthorized'],
      [{ token: 'fresh' }],
      1,
      1,
      'fresh',
      'reconnecting',
    ],
    ['a renewal without a token leaves it down', ['Token expired'], [{ token: null }], 1, 0, 'tok', 'disconnected'],
    ['a failed renewal leaves it down', ['Token expired'], ['throws'], 1, 0, 'tok', 'disconnected'],
    [
      'a renewed token refused again is not renewed twice',
      ['Token expired', 'Invalid token'],
      [{ token: 'fresh' }, { token: 'other' }],
      1,
      1,
      'fresh',
      'disconnected',
    ],
    [
      'a refusal that is not about the session is not renewed',
      ['Forbidden for role'],
      [{ token: 'fresh' }],
      0,
      0,
      'tok',
      'disconnected',
    ],
  ])('%s', async (_name, refusals, outcomes, renewals, handshakes, token, finalStatus) => {
    const renew = renewal(outcomes);
    const { connection, socket, status } = setup('desktop', renew);
    connection.applyLifecycle('tok', false);
    for (const message of refusals) {
      socket().refuse(message);
      // Let the renewal settle before the next refusal.
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    expect(renew).toHaveBeenCalledTimes(renewals);
    expect(socket().connectCalls).toBe(handshakes);
    expect(socket().auth).toEqual({ token });
    expect(status()).toBe(finalStatus);
  });

  it('renews again after a connection in between', async () => {
    const renew = renewal([{ token: 'first' }, { token: 'second' }]);
    const { connection, socket } = setup('desktop', renew);
    connection.applyLifecycle('tok', false);
    socket().refuse('Token expired');
    await vi.waitFor(() => expect(socket().connectCalls).toBe(1));
    socket().serverEmit('connect');
    socket().serverEmit('disconnect', 'io server disconnect');
    socket().refuse('Token expired');
    await vi.waitFor(() => expect(socket().connectCalls).toBe(3));
    expect(socket().auth).toEqual({ token: 'second' });
  });

  it('does not connect again when the session ended during the renewal', async () => {
    let finish: (token: string) => void = () => undefined;
    const renew = vi.fn(() => new Promise<string | null>((resolve) => (finish = resolve)));
    const { connection, socket, status } = setup('desktop', renew);
    connection.applyLifecycle('tok', false);
    socket().refuse('Token expired');
    connection.applyLifecycle(null, false);
    finish('fresh');
    await Promise.resolve();
    await Promise.resolve();
    expect(socket().connectCalls).toBe(0);
    expect(status()).toBe('idle');
  });
});

describe('emits', () => {
  it.each<[string, (c: RealtimeConnection) => boolean, string, object]>([
    ['joinChat', (c) => c.joinChat('c1'), 'chat:join', { chatId: 'c1' }],
    ['leaveChat', (c) => c.leaveChat('c1'), 'chat:leave', { chatId: 'c1' }],
    ['setTyping', (c) => c.setTyping('c1', true), 'message:typing', { chatId: 'c1', isTyping: true }],
  ])('%s sends its event only while connected', (operation, call, event, payload) => {
    const { connection, socket } = setup();
    connection.applyLifecycle('tok', false);
    expect(call(connection)).toBe(false);
    expect(socket().emitted).toEqual([]);
    expect(console.warn).toHaveBeenCalledWith(
      expect.stringContaining(`[Socket] ${operation} called but socket not connected`),
      expect.any(String),
    );
    socket().serverEmit('connect');
    expect(call(connection)).toBe(true);
    expect(socket().emitted).toEqual([{ event, payload }]);
  });

  it('warns without a socket at all', () => {
    const { connection } = setup();
    expect(connection.joinChat('c9')).toBe(false);
    expect(console.warn).toHaveBeenCalledWith('[Socket] joinChat called but socket not connected, chatId:', 'c9');
  });
});

describe('acknowledged emits', () => {
  const send = { chatId: 'c1', content: 'hi', replyToId: 'm0', idempotencyKey: 'k1' };
  it.each<[string, (c: RealtimeConnection) => Promise<CommandAck>, string, object]>([
    ['sendMessage', (c) => c.sendMessage(send), 'message:send', send],
    ['deleteMessage', (c) => c.deleteMessage('m1'), 'message:delete', { messageId: 'm1' }],
  ])('%s sends only while connected and answers the acknowledgement', async (operation, call, event, payload) => {
    const { connection, socket } = setup();
    connection.applyLifecycle('tok', false);
    await expect(call(connection)).rejects.toBeInstanceOf(SocketNotConnected);
    expect(socket().emitted).toEqual([]);
    expect(console.warn).toHaveBeenCalledWith(
      expect.stringContaining(`[Socket] ${operation} called but socket not connected`),
      expect.any(String),
    );
    socket().serverEmit('connect');
    const answer = call(connection);
    expect(socket().emitted).toEqual([{ event, payload }]);
    socket().awaitingAck[0].acknowledge({ success: false, error: 'Forbidden' });
    await expect(answer).resolves.toEqual({ success: false, error: 'Forbidden' });
  });

  it('gives up on an acknowledgement that does not come in time', async () => {
    vi.useFakeTimers();
    const { connection, socket } = setup();
    connection.applyLifecycle('tok', false);
    socket().serverEmit('connect');
    const answer = connection.deleteMessage('m1');
    const outcome = expect(answer).rejects.toBeInstanceOf(AckTimeout);
    await vi.advanceTimersByTimeAsync(ACK_TIMEOUT_MS);
    await outcome;
    vi.useRealTimers();
  });

  it.each<[string, (c: RealtimeConnection, s: FakeSocket) => void, boolean]>([
    ['resolves on the next connection', (_c, s) => s.serverEmit('connect'), true],
    ['rejects when the session ends first', (c) => c.applyLifecycle(null, false), false],
    ['rejects when no connection comes in time', () => vi.advanceTimersByTime(60_000), false],
  ])('waiting for the connection %s', async (_name, step, connects) => {
    vi.useFakeTimers();
    const { connection, socket } = setup();
    connection.applyLifecycle('tok', false);
    const waiting = connection.whenConnected(60_000);
    step(connection, socket());
    await (connects
      ? expect(waiting).resolves.toBeUndefined()
      : expect(waiting).rejects.toBeInstanceOf(SocketNotConnected));
    vi.useRealTimers();
  });

  it.each<[string, (c: RealtimeConnection) => void]>([
    ['before any session', () => undefined],
    [
      'after the session ended',
      (c) => {
        c.applyLifecycle('tok', false);
        c.applyLifecycle(null, false);
      },
    ],
  ])('waiting for the connection %s gives up at once', async (_name, step) => {
    const { connection } = setup();
    step(connection);
    const stillWaiting = new Promise((resolve) => setTimeout(resolve, 0, 'still waiting'));
    await expect(Promise.race([connection.whenConnected(60_000), stillWaiting])).rejects.toBeInstanceOf(
      SocketNotConnected,
    );
  });
});

describe('sessions', () => {
  it.each<[string, boolean, (c: RealtimeConnection) => void]>([
    ['a renewed token', true, (c) => c.setToken('tok2')],
    [
      'the socket switched off and on',
      true,
      (c) => {
        c.applyLifecycle('tok', true);
        c.applyLifecycle('tok', false);
      },
    ],
    ['a sign-out', false, (c) => c.applyLifecycle(null, false)],
    [
      'a sign-out and a sign-in',
      false,
      (c) => {
        c.applyLifecycle(null, false);
        c.applyLifecycle('tok', false);
      },
    ],
  ])('after %s, the session is the same: %s', (_name, same, step) => {
    const { connection } = setup();
    connection.applyLifecycle('tok', false);
    const before = connection.session();
    step(connection);
    expect(connection.session() === before).toBe(same);
  });
});

describe('errorText', () => {
  const withStack = Object.assign(new TypeError('bad'), { stack: 'S' });
  it.each<[string, unknown, string]>([
    ['a string as it is', 'timeout', 'timeout'],
    ['an error as name, message and stack', withStack, '{"name":"TypeError","message":"bad","stack":"S"}'],
    [
      'errors inside other values',
      { cause: withStack, code: 1 },
      '{"cause":{"name":"TypeError","message":"bad","stack":"S"},"code":1}',
    ],
    ['undefined as its string form', undefined, 'undefined'],
  ])('%s', (_name, value, expected) => {
    expect(errorText(value)).toBe(expected);
  });

  it('falls back to the plain string form when JSON fails', () => {
    const circular: { self?: unknown; toString(): string } = { toString: () => 'circular' };
    circular.self = circular;
    expect(errorText(circular)).toBe('circular');
  });
});
