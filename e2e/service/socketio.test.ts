import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { io, Manager, type Socket } from 'socket.io-client';
import { waitFor } from '../support/host';
import {
  openEngineWebSocket,
  RawPolling,
  RawWebSocket,
  startEcho,
  type EchoOptions,
  type ProgramRun,
} from '../support/service';

type Transports = ('polling' | 'websocket')[];

const clients: Socket[] = [];

function connectClient(url: string, options: Parameters<typeof io>[1] = {}): Socket {
  const socket = io(url, { reconnection: false, forceNew: true, ...options });
  clients.push(socket);
  return socket;
}

function once<T = unknown[]>(socket: Socket, event: string, timeoutMs = 5_000): Promise<T> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no "${event}" within ${timeoutMs} ms`)), timeoutMs);
    socket.once(event, (...args: unknown[]) => {
      clearTimeout(timer);
      resolve(args as T);
    });
  });
}

/** An echo server for the enclosing describe block; clients end with it. */
function useEcho(options: EchoOptions = {}): () => ProgramRun {
  let echo: ProgramRun | undefined;
  beforeAll(async () => {
    echo = await startEcho(options);
  });
  afterAll(async () => {
    for (const socket of clients.splice(0)) {
      socket.disconnect();
    }
    expect(await echo?.stop()).toBe(0);
  });
  return () => echo!;
}

describe('socket.io-client against the echo server', () => {
  const echo = useEcho();

  it.each<[string, Transports, 'polling' | 'websocket']>([
    ['long-polling only', ['polling'], 'polling'],
    ['WebSocket only', ['websocket'], 'websocket'],
    ['long-polling upgraded to WebSocket', ['polling', 'websocket'], 'websocket'],
  ])('%s: auth, events, acks and binary arguments round-trip', async (_name, transports, finalTransport) => {
    const socket = connectClient(echo().url, { transports, auth: { token: 'tok-1', nested: { n: [1, 2] } } });
    const [auth] = await once<[unknown]>(socket, 'auth');
    expect(auth).toEqual({ token: 'tok-1', nested: { n: [1, 2] } });
    if (finalTransport !== socket.io.engine.transport.name) {
      await once(socket.io.engine as unknown as Socket, 'upgrade');
    }
    expect(socket.io.engine.transport.name).toBe(finalTransport);

    const bytes = Buffer.from([0, 1, 2, 0x1e, 255]);
    const typed = new Uint8Array([9, 8, 7]);
    const back = once<unknown[]>(socket, 'message-back');
    socket.emit('message', 'text', 42, { file: bytes, list: [typed, null] }, 'ünïcödé ✓');
    const args = await back;
    expect(args[0]).toBe('text');
    expect(args[1]).toBe(42);
    const third = args[2] as { file: Buffer; list: [Buffer, null] };
    expect(Buffer.from(third.file)).toEqual(bytes);
    expect(Buffer.from(third.list[0])).toEqual(Buffer.from(typed));
    expect(third.list[1]).toBeNull();
    expect(args[3]).toBe('ünïcödé ✓');

    const reply = await socket.timeout(5_000).emitWithAck('message-with-ack', 1, 'two', Buffer.from('three'));
    expect(reply).toBe(1); // emitWithAck resolves with the first argument
    const all = await new Promise<unknown[]>((resolve) =>
      socket.emit('message-with-ack', { a: 1 }, Buffer.from([5]), (...values: unknown[]) => resolve(values)),
    );
    expect(all[0]).toEqual({ a: 1 });
    expect(Buffer.from(all[1] as Buffer)).toEqual(Buffer.from([5]));
    socket.disconnect();
  });

  it('serves the /custom namespace alongside the main one on one connection', async () => {
    const manager = new Manager(echo().url, { reconnection: false, transports: ['websocket'] });
    const main = manager.socket('/', { auth: { who: 'main' } });
    const custom = manager.socket('/custom', { auth: { who: 'custom' } });
    clients.push(main, custom);
    const [[mainAuth], [customAuth]] = await Promise.all([
      once<[unknown]>(main, 'auth'),
      once<[unknown]>(custom, 'auth'),
    ]);
    expect(mainAuth).toEqual({ who: 'main' });
    expect(customAuth).toEqual({ who: 'custom' });

    const back = once<unknown[]>(custom, 'message-back');
    let mainGotIt = false;
    main.on('message-back', () => (mainGotIt = true));
    custom.emit('message', 'only custom', Buffer.from('bin'));
    const args = await back;
    expect(args[0]).toBe('only custom');
    expect(Buffer.from(args[1] as Buffer).toString()).toBe('bin');
    expect(await custom.timeout(5_000).emitWithAck('message-with-ack', 'ack on custom')).toBe('ack on custom');
    expect(mainGotIt).toBe(false);

    // Leaving one namespace keeps the other working.
    custom.disconnect();
    main.emit('message', 'still here');
    expect(await once<unknown[]>(main, 'message-back')).toEqual(['still here']);
    main.disconnect();
  });

  it('refuses an unknown namespace with "Invalid namespace"', async () => {
    const socket = connectClient(`${echo().url}/nowhere`);
    const [error] = await once<[Error]>(socket, 'connect_error');
    expect(error.message).toBe('Invalid namespace');
  });
});

describe('Engine.IO handshake and upgrade by hand', () => {
  const echo = useEcho({ pingInterval: 5_000, pingTimeout: 4_000, maxPayload: 50_000 });

  it('opens with the configured session parameters on both transports', async () => {
    const polling = await RawPolling.open(echo().url);
    expect(polling.open).toMatchObject({
      upgrades: ['websocket'],
      pingInterval: 5_000,
      pingTimeout: 4_000,
      maxPayload: 50_000,
    });
    expect(polling.sid).toMatch(/^[\w-]{20}$/);

    const { ws, open } = await openEngineWebSocket(echo().port);
    expect(open).toMatchObject({ upgrades: [], pingInterval: 5_000, pingTimeout: 4_000, maxPayload: 50_000 });
    expect(open.sid).not.toBe(polling.sid);
    ws.send('40');
    expect(await ws.nextText()).toMatch(/^40\{"sid":"[\w-]{20}"\}$/);
    ws.close();
  });

  it.each<[string, string, string, number, number, string]>([
    ['an old protocol version', 'GET', '?EIO=3&transport=polling', 400, 5, 'Unsupported protocol version'],
    ['an unknown transport', 'GET', '?EIO=4&transport=tobi', 400, 0, 'Transport unknown'],
    ['an unknown session', 'GET', '?EIO=4&transport=polling&sid=nope', 400, 1, 'Session ID unknown'],
    ['a handshake by POST', 'POST', '?EIO=4&transport=polling', 400, 2, 'Bad handshake method'],
    ['a WebSocket request without upgrade', 'GET', '?EIO=4&transport=websocket', 400, 3, 'Bad request'],
  ])('refuses %s', async (_name, method, query, status, code, message) => {
    const response = await fetch(`${echo().url}/socket.io/${query}`, {
      method,
      body: method === 'POST' ? '40' : undefined,
    });
    expect(response.status).toBe(status);
    expect(await response.json()).toEqual({ code, message });
  });

  it('upgrades by probe: 2probe, 3probe, a noop for the waiting poll, then 5', async () => {
    const polling = await RawPolling.open(echo().url);
    expect(await polling.post('40')).toBe(200);
    const connected = await polling.poll();
    expect(connected.packets[0]).toMatch(/^40\{"sid":/);

    const waitingPoll = polling.poll(); // held open: nothing to say yet
    const ws = await RawWebSocket.open(echo().port, `/socket.io/?EIO=4&transport=websocket&sid=${polling.sid}`);
    ws.send('2probe');
    expect(await ws.nextText()).toBe('3probe');
    expect((await waitingPoll).packets).toEqual(['6']);
    ws.send('5');

    // The session now lives on the WebSocket.
    ws.send('42["message","over ws"]');
    expect(await ws.nextText()).toBe('42["message-back","over ws"]');
    expect((await polling.poll()).status).toBe(400);
    ws.close();
  });

  it('answers a second probe for an upgraded session by refusing it', async () => {
    const polling = await RawPolling.open(echo().url);
    const first = await RawWebSocket.open(echo().port, `/socket.io/?EIO=4&transport=websocket&sid=${polling.sid}`);
    first.send('2probe');
    expect(await first.nextText()).toBe('3probe');
    first.send('5');
    const second = await RawWebSocket.open(echo().port, `/socket.io/?EIO=4&transport=websocket&sid=${polling.sid}`);
    second.send('2probe');
    expect(await second.next()).toBeNull(); // closed without an answer
    first.send('40');
    expect(await first.nextText()).toMatch(/^40/);
    first.close();
  });
});

describe('heartbeat and timeouts', () => {
  const echo = useEcho({ pingInterval: 250, pingTimeout: 1_000, connectTimeout: 500 });

  it.each<[Transports]>([[['polling']], [['websocket']]])(
    'keeps a client that answers pings connected across many of them (%j)',
    async (transports) => {
      const socket = connectClient(echo().url, { transports });
      await once(socket, 'connect');
      let pings = 0;
      socket.io.on('ping', () => pings++);
      let disconnected = false;
      socket.on('disconnect', () => (disconnected = true));
      await waitFor('five pings', () => pings >= 5, 5_000, 20);
      expect(disconnected).toBe(false);
      socket.emit('message', 'alive');
      expect(await once<unknown[]>(socket, 'message-back')).toEqual(['alive']);
      socket.disconnect();
    },
  );

  it('drops a WebSocket client that stops answering pings', async () => {
    const { ws } = await openEngineWebSocket(echo().port);
    ws.send('40');
    expect(await ws.nextText()).toMatch(/^40/);
    const started = Date.now();
    expect(await ws.nextText()).toBe('42["auth",{}]');
    expect(await ws.nextText()).toBe('2'); // never answered
    await ws.closed;
    // Dropped once the timeout ran out after the ping, not at the ping itself.
    expect(Date.now() - started).toBeGreaterThanOrEqual(900);
  });

  it('drops a long-polling client that stops answering pings', async () => {
    const polling = await RawPolling.open(echo().url);
    await polling.post('40');
    expect((await polling.poll()).packets[0]).toMatch(/^40/);
    expect((await polling.poll()).packets).toEqual(['2']);
    expect((await polling.poll()).packets).toEqual(['1']); // the close packet
    const after = await polling.poll();
    expect(after.status).toBe(400);
  });

  it('closes a connection that joins no namespace within the connect timeout', async () => {
    const idle = await openEngineWebSocket(echo().port);
    const joined = await openEngineWebSocket(echo().port);
    joined.ws.send('40');
    expect(await joined.ws.nextText()).toMatch(/^40/);
    // Answer pings so that only the connect timeout can end the idle one.
    const keepAnswering = async (ws: RawWebSocket) => {
      for (let m = await ws.nextText(); m !== null; m = await ws.nextText().catch(() => null)) {
        if (m === '2') ws.send('3');
      }
    };
    void keepAnswering(idle.ws);
    void keepAnswering(joined.ws);
    await idle.ws.closed;
    await new Promise((r) => setTimeout(r, 700));
    expect(joined.ws.isClosed).toBe(false);
    joined.ws.close();
  });

  it('closes a Manager that opens the transport but never connects a socket', async () => {
    const manager = new Manager(echo().url, { reconnection: false, autoConnect: false, transports: ['polling'] });
    const closed = new Promise<string>((resolve) => manager.on('close', (reason) => resolve(reason)));
    manager.open();
    expect(await closed).toMatch(/transport close|forced close/);
  });
});

describe('WebSocket framing', () => {
  const echo = useEcho();

  async function joined(): Promise<RawWebSocket> {
    const { ws } = await openEngineWebSocket(echo().port);
    ws.send('40');
    expect(await ws.nextText()).toMatch(/^40/);
    expect(await ws.nextText()).toBe('42["auth",{}]');
    return ws;
  }

  it('answers a ping frame with its payload and puts fragments around it together', async () => {
    const ws = await joined();
    ws.sendFrame(0x1, Buffer.from('42["mess'), false);
    ws.sendFrame(0x9, Buffer.from('are you there'));
    ws.sendFrame(0x0, Buffer.from('age","in '), false);
    ws.sendFrame(0x0, Buffer.from('pieces"]'));
    expect(await ws.nextText()).toBe('42["message-back","in pieces"]');
    expect(ws.pongs).toEqual(['are you there']);
    ws.close();
  });

  it.each<[string, (ws: RawWebSocket) => void, number]>([
    ['a close frame', (ws) => ws.sendFrame(0x8, Buffer.from([0x03, 0xe8])), 1000],
    ['a close frame without a code', (ws) => ws.sendFrame(0x8, Buffer.alloc(0)), 1000],
    ['an unmasked frame', (ws) => ws.sendRaw(Buffer.from([0x81, 0x02, 0x34, 0x30])), 1002],
    ['a reserved bit', (ws) => ws.sendFrame(0x41, Buffer.from('42["message","x"]')), 1002],
    ['a continuation of nothing', (ws) => ws.sendFrame(0x0, Buffer.from('x')), 1002],
    ['a fragmented ping', (ws) => ws.sendFrame(0x9, Buffer.from('x'), false), 1002],
    ['text that is not UTF-8', (ws) => ws.sendFrame(0x1, Buffer.from([0x34, 0xc3, 0x28])), 1007],
  ])('answers %s with a close frame (%i) and ends the session', async (_name, send, code) => {
    const ws = await joined();
    send(ws);
    await ws.closed;
    expect(ws.closeCode).toBe(code);
  });
});

describe('payload limit', () => {
  const echo = useEcho({ maxPayload: 2_000 });

  it.each<[Transports]>([[['polling']], [['websocket']]])(
    'closes a client that sends more than maxPayload (%j)',
    async (transports) => {
      const socket = connectClient(echo().url, { transports });
      await once(socket, 'connect');
      socket.emit('message', 'x'.repeat(1_000));
      expect(await once<unknown[]>(socket, 'message-back')).toEqual(['x'.repeat(1_000)]);
      const reason = once<[string]>(socket, 'disconnect');
      socket.emit('message', 'x'.repeat(5_000));
      expect((await reason)[0]).toMatch(/transport (close|error)/);
    },
  );

  it('refuses an oversized polling body with 413 and ends the session', async () => {
    const polling = await RawPolling.open(echo().url);
    expect(await polling.post('4' + 'y'.repeat(3_000))).toBe(413);
    expect(await polling.poll()).toEqual({ status: 200, packets: ['1'] }); // told, then forgotten
    expect((await polling.poll()).status).toBe(400);
  });
});

describe('malformed input', () => {
  const echo = useEcho();

  const joinedFirst = true;
  it.each<[string, (string | Buffer)[], boolean]>([
    ['an unknown Engine.IO type', ['9'], false],
    ['plain text', ['hello'], false],
    ['an empty text frame', [''], false],
    ['a ping from the client', ['2'], false],
    ['an empty Socket.IO message', ['4'], false],
    ['broken JSON', ['42["message"'], joinedFirst],
    ['a reserved event name', ['42["disconnect"]'], joinedFirst],
    ['an event for a namespace never joined', ['42/custom,["message"]'], joinedFirst],
    ['a second CONNECT to the same namespace', ['40'], joinedFirst],
    ['a binary frame with no header expecting it', [Buffer.from([1, 2, 3])], joinedFirst],
    [
      'text while attachments are expected',
      ['451-["message",{"_placeholder":true,"num":0}]', '42["message"]'],
      joinedFirst,
    ],
    [
      'a placeholder beyond the attachments',
      ['451-["message",{"_placeholder":true,"num":3}]', Buffer.from([1])],
      joinedFirst,
    ],
  ])('closes a WebSocket that sends %s', async (_name, frames, join) => {
    const { ws } = await openEngineWebSocket(echo().port);
    if (join) {
      ws.send('40');
      expect(await ws.nextText()).toMatch(/^40/);
    }
    for (const frame of frames) {
      ws.send(frame);
    }
    await ws.closed;
  });

  it('closes a polling session whose POST body is garbage', async () => {
    const polling = await RawPolling.open(echo().url);
    expect(await polling.post('zzz\x1e4ok')).toBe(400);
    expect(await polling.poll()).toEqual({ status: 200, packets: ['1'] }); // told, then forgotten
    expect((await polling.poll()).status).toBe(400);
  });

  it('keeps serving others through a flood of malformed connections', async () => {
    const healthy = connectClient(echo().url, { transports: ['websocket'] });
    await once(healthy, 'connect');
    const garbage = ['\x00\x01', '7', '4{', '42', '4[1,2', 'b64', '51-', '0{"sid"'];
    const flood = Array.from({ length: 40 }, async (_, i) => {
      if (i % 4 === 3) {
        const polling = await RawPolling.open(echo().url);
        return polling.post(garbage[i % garbage.length]);
      }
      const { ws } = await openEngineWebSocket(echo().port);
      ws.send('40');
      for (let k = 0; k < 5; k++) {
        ws.send(garbage[(i + k) % garbage.length]);
        ws.send(Buffer.from([0xff, k]));
      }
      await ws.closed;
      return 0;
    });
    // Frames the WebSocket layer itself refuses: a reserved opcode and a
    // continuation with nothing to continue.
    const broken = await RawWebSocket.open(echo().port, '/socket.io/?EIO=4&transport=websocket');
    broken.sendFrame(0x3, Buffer.from('??'));
    const orphan = await RawWebSocket.open(echo().port, '/socket.io/?EIO=4&transport=websocket');
    orphan.sendFrame(0x0, Buffer.from('more'));
    await Promise.all([...flood, broken.closed, orphan.closed]);

    healthy.emit('message', 'after the flood', Buffer.from([1]));
    const args = await once<unknown[]>(healthy, 'message-back');
    expect(args[0]).toBe('after the flood');
    const fresh = connectClient(echo().url, { transports: ['polling'] });
    await once(fresh, 'connect');
    expect(await fresh.timeout(5_000).emitWithAck('message-with-ack', 'ok')).toBe('ok');
  });
});

describe('shutdown', () => {
  it('lets a long-polling client fetch the close packet before the process exits', async () => {
    const echo = await startEcho();
    const polling = await RawPolling.open(echo.url);
    expect(await polling.post('40')).toBe(200);
    expect((await polling.poll()).packets[0]).toMatch(/^40/);

    // No GET is waiting when the signal comes.
    echo.child.kill('SIGTERM');
    await waitFor('the shutdown to begin', async () => {
      try {
        const probe = await RawPolling.open(echo.url);
        await probe.post('1');
        return false;
      } catch {
        return true; // new sessions are refused now
      }
    });
    expect(await polling.poll()).toEqual({ status: 200, packets: ['1'] });
    expect(await echo.stop()).toBe(0);
  });
});
