import { io, type Socket } from 'socket.io-client';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { waitFor } from '../support/host';
import { api, RawWebSocket, registerUser, startService, type ServiceRun, type TestUser } from '../support/service';

type Transport = 'polling' | 'websocket';

describe('the service realtime endpoint', () => {
  let service: ServiceRun;
  let alice: TestUser;
  let bob: TestUser;
  let carol: TestUser;
  const open: Socket[] = [];

  function connectAs(token: string | undefined, transports: Transport[] = ['polling', 'websocket']): Socket {
    const socket = io(service.url, {
      path: '/socket.io/',
      transports,
      auth: token === undefined ? {} : { token },
      reconnection: false,
      forceNew: true,
    });
    open.push(socket);
    return socket;
  }

  function connected(socket: Socket): Promise<void> {
    return new Promise((resolve, reject) => {
      socket.once('connect', () => resolve());
      socket.once('connect_error', (error) => reject(error));
    });
  }

  function refusal(socket: Socket): Promise<string> {
    return new Promise((resolve, reject) => {
      socket.once('connect', () => reject(new Error('connected')));
      socket.once('connect_error', (error) => resolve(error.message));
    });
  }

  /** Everything `socket` receives of `event`, collected from now on. */
  function collect(socket: Socket, event: string): unknown[] {
    const received: unknown[] = [];
    socket.on(event, (payload: unknown) => received.push(payload));
    return received;
  }

  /** Why the server ended `socket`'s connection, once it does. */
  function disconnection(socket: Socket, timeoutMs = 5_000): Promise<string> {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${socket.id} still connected after ${timeoutMs} ms`)), timeoutMs);
      socket.once('disconnect', (reason) => {
        clearTimeout(timer);
        resolve(reason);
      });
    });
  }

  beforeAll(async () => {
    // No grace: a refresh token exchanged twice is reuse at once, so a revoked session can be shown.
    service = await startService(['--quiet', '--refresh-reuse-grace', '0']);
    [alice, bob, carol] = await Promise.all(['alice', 'bob', 'carol'].map((name) => registerUser(service, name)));
  });

  afterEach(() => {
    for (const socket of open.splice(0)) {
      socket.disconnect();
    }
  });

  afterAll(async () => {
    expect(await service?.stop()).toBe(0);
  });

  it('refuses a handshake without a valid access token', async () => {
    const cases: [string, string | undefined, string][] = [
      ['no token', undefined, 'Unauthorized'],
      ['empty token', '', 'Unauthorized'],
      ['unknown token', 'forged-token', 'Invalid token'],
      ['refresh token instead of access token', alice.refreshToken, 'Invalid token'],
    ];
    for (const [name, token, message] of cases) {
      expect(await refusal(connectAs(token)), name).toBe(message);
    }
    // A revoked session's token stops working for new connections too.
    const dave = await registerUser(service, 'dave');
    await api(service, '/auth/me', { method: 'DELETE', token: dave.token });
    expect(await refusal(connectAs(dave.token))).toMatch(/Invalid token|Session revoked/);
  });

  for (const transport of ['polling', 'websocket'] as Transport[]) {
    it(`relays a peer-addressed event only to toUserId, stamped with the sender (${transport} only)`, async () => {
      const fromAlice = connectAs(alice.token, [transport]);
      const bobSockets = [connectAs(bob.token, [transport]), connectAs(bob.token, [transport])];
      const carolSocket = connectAs(carol.token, [transport]);
      await Promise.all([fromAlice, ...bobSockets, carolSocket].map(connected));
      const atBob = bobSockets.map((socket) => collect(socket, 'call:rtc-offer'));
      const atCarol = collect(carolSocket, 'call:rtc-offer');
      const backAtAlice = collect(fromAlice, 'call:rtc-offer');

      const offer = { callId: 'call-1', toUserId: bob.id, fromUserId: carol.id, sdp: { type: 'offer', sdp: 'v=0' } };
      fromAlice.emit('call:rtc-offer', offer);
      await waitFor('both of bob’s sockets to receive the offer', () => atBob.every((list) => list.length === 1));

      // Whatever the sender claims, the service says who sent it.
      for (const list of atBob) {
        expect(list[0]).toEqual({ ...offer, fromUserId: alice.id });
      }
      // Carol (whom the sender tried to impersonate) and the sender get nothing; a marker event
      // sent after the offer proves anything for them would have arrived by now.
      const marker = collect(carolSocket, 'file:cancel');
      fromAlice.emit('file:cancel', { chatId: 'c', transferId: 't', toUserId: carol.id });
      await waitFor('the marker at carol', () => marker.length === 1);
      expect(marker[0]).toMatchObject({ fromUserId: alice.id, transferId: 't' });
      expect(atCarol).toEqual([]);
      expect(backAtAlice).toEqual([]);
    });
  }

  it('drops peer events without a recipient and events that are not relayed', async () => {
    const fromAlice = connectAs(alice.token);
    const bobSocket = connectAs(bob.token);
    await Promise.all([fromAlice, bobSocket].map(connected));
    const seen: string[] = [];
    bobSocket.onAny((event: string) => seen.push(event));

    fromAlice.emit('file:offer', { chatId: 'c', transferId: 't' });
    fromAlice.emit('file:offer', { chatId: 'c', transferId: 't', toUserId: '' });
    fromAlice.emit('file:offer', 'not an object');
    fromAlice.emit('made-up:event', { toUserId: bob.id });
    fromAlice.emit('file:accept', { chatId: 'c', transferId: 't', toUserId: bob.id });
    await waitFor('the one valid event', () => seen.length >= 1);
    expect(seen).toEqual(['file:accept']);
  });

  it('marks the sender of a public-file request as the requester', async () => {
    const fromAlice = connectAs(alice.token);
    const bobSocket = connectAs(bob.token);
    await Promise.all([fromAlice, bobSocket].map(connected));
    const requests = collect(bobSocket, 'public-file:request');
    fromAlice.emit('public-file:request', { fileId: 'f1', ticketId: 't1', toUserId: bob.id, requesterUserId: carol.id });
    await waitFor('the request', () => requests.length === 1);
    expect(requests[0]).toEqual({ fileId: 'f1', ticketId: 't1', toUserId: bob.id, requesterUserId: alice.id, fromUserId: alice.id });
  });

  it('reaches a user’s own other devices, but not the sending one', async () => {
    const laptop = connectAs(alice.token);
    const phone = connectAs(alice.token);
    await Promise.all([laptop, phone].map(connected));
    const atLaptop = collect(laptop, 'file:offer');
    const atPhone = collect(phone, 'file:offer');
    laptop.emit('file:offer', { chatId: 'c', transferId: 't', fileName: 'a.txt', toUserId: alice.id });
    await waitFor('the phone', () => atPhone.length === 1);
    laptop.emit('file:complete', { chatId: 'c', transferId: 't', toUserId: alice.id });
    const completes = collect(phone, 'file:complete');
    await waitFor('the second event', () => completes.length === 1);
    expect(atLaptop).toEqual([]);
  });

  it('keeps a user online from the first socket to the end of the last', async () => {
    const statusOf = async () => (await api(service, `/auth/users/${carol.id}`, { token: bob.token })).json.data;
    expect((await statusOf()).status).toBe('offline');

    const first = connectAs(carol.token);
    const second = connectAs(carol.token, ['websocket']);
    await Promise.all([first, second].map(connected));
    await waitFor('carol online', async () => (await statusOf()).status === 'online');

    first.disconnect();
    // One socket is still there.
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect((await statusOf()).status).toBe('online');

    const before = Date.now();
    second.disconnect();
    const offline = await waitFor('carol offline', async () => {
      const user = await statusOf();
      return user.status === 'offline' ? user : undefined;
    });
    expect(Date.parse(offline.lastSeen)).toBeGreaterThanOrEqual(before - 1000);
  });

  describe('when a sign-in ends', () => {
    async function signIn(user: TestUser): Promise<{ token: string; refreshToken: string }> {
      const answer = await api(service, '/auth/login', { body: { login: user.username, password: user.password }, native: true });
      expect(answer.status).toBe(200);
      return answer.json.data;
    }

    async function refresh(refreshToken: string) {
      return api(service, '/auth/refresh', { body: { refreshToken }, native: true });
    }

    // WebSocket only: a polling client is cut off too, but its last poll may miss the parting
    // DISCONNECT and it then reports a transport error instead of the server's reason.
    const connectByWebSocket = (token: string) => connectAs(token, ['websocket']);

    it('closes the sockets of a session revoked for refresh-token reuse, and only those', async () => {
      const erin = await registerUser(service, 'erin');
      const otherDevice = await signIn(erin);
      // Someone with a copy of erin's refresh token exchanges it first and signs a socket in.
      const stolen = await refresh(erin.refreshToken);
      expect(stolen.status).toBe(200);
      const thief = connectByWebSocket(stolen.json.data.token);
      const thiefAgain = connectByWebSocket(stolen.json.data.token);
      const phone = connectByWebSocket(otherDevice.token);
      await Promise.all([thief, thiefAgain, phone].map(connected));
      const thiefGone = [thief, thiefAgain].map((socket) => disconnection(socket));

      // Erin's app presents the same token: reuse, and the session is revoked.
      const reused = await refresh(erin.refreshToken);
      expect(reused.status).toBe(401);
      expect(await Promise.all(thiefGone)).toEqual(['io server disconnect', 'io server disconnect']);
      expect(await refusal(connectAs(stolen.json.data.token))).toBe('Session revoked');

      // The other sign-in is still connected and still reached.
      const fromBob = connectAs(bob.token);
      await connected(fromBob);
      const atPhone = collect(phone, 'file:offer');
      fromBob.emit('file:offer', { chatId: 'c', transferId: 't', toUserId: erin.id });
      await waitFor('the offer at erin’s other device', () => atPhone.length === 1);
      expect(phone.connected).toBe(true);
    });

    it('closes every socket of a deleted account', async () => {
      const frank = await registerUser(service, 'frank');
      const tablet = await signIn(frank);
      const sockets = [connectByWebSocket(frank.token), connectByWebSocket(frank.token), connectByWebSocket(tablet.token)];
      const bystander = connectByWebSocket(bob.token);
      await Promise.all([...sockets, bystander].map(connected));
      const gone = sockets.map((socket) => disconnection(socket));

      expect((await api(service, '/auth/me', { method: 'DELETE', token: frank.token })).status).toBe(200);
      expect(await Promise.all(gone)).toEqual(sockets.map(() => 'io server disconnect'));
      expect(bystander.connected).toBe(true);
    });
  });

  it('survives a flood of malformed frames and keeps serving', async () => {
    const garbage = ['', '9', '4', '42["unterminated', '4{}', '7', '40/nope,{}', '\u0000\u00ff', 'x'.repeat(5000)];
    const floods = await Promise.all(Array.from({ length: 20 }, () => RawWebSocket.open(service.port, '/socket.io/?EIO=4&transport=websocket')));
    for (const raw of floods) {
      for (const frame of garbage) {
        raw.send(frame);
      }
      raw.send(Buffer.from([0xde, 0xad, 0xbe, 0xef]));
    }
    await Promise.all(floods.map((raw) => Promise.race([raw.closed, new Promise((resolve) => setTimeout(resolve, 5000))])));
    expect(floods.every((raw) => raw.isClosed)).toBe(true);

    const socket = connectAs(alice.token);
    await connected(socket);
    expect((await api(service, '/auth/me', { token: alice.token })).status).toBe(200);
  });
});
