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
  /** Direct chats: alice with bob, alice with carol. */
  let aliceBob: string;
  let aliceCarol: string;
  /** The chat's running call session (started when it has none): media signalling names it. */
  const runningCall = async (user: TestUser, chatId: string): Promise<string> =>
    (await api(service, `/calls/chats/${chatId}/session`, { body: {}, token: user.token })).json.data.id;
  const endCall = async (user: TestUser, callId: string) =>
    expect((await api(service, `/calls/${callId}/end`, { body: {}, token: user.token })).status).toBe(200);
  const open: Socket[] = [];

  async function directChat(user: TestUser, other: TestUser): Promise<string> {
    return (await api(service, `/direct-chat/${other.id}`, { body: {}, token: user.token })).json.data.id;
  }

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
      const timer = setTimeout(
        () => reject(new Error(`${socket.id} still connected after ${timeoutMs} ms`)),
        timeoutMs,
      );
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
    [aliceBob, aliceCarol] = await Promise.all([directChat(alice, bob), directChat(alice, carol)]);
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

      const offer = {
        callId: await runningCall(alice, aliceBob),
        chatId: aliceBob,
        toUserId: bob.id,
        fromUserId: carol.id,
        sdp: { type: 'offer', sdp: 'v=0' },
      };
      fromAlice.emit('call:rtc-offer', offer);
      await waitFor('both of bob’s sockets to receive the offer', () => atBob.every((list) => list.length === 1));

      // Whatever the sender claims, the service says who sent it.
      for (const list of atBob) {
        expect(list[0]).toEqual({ ...offer, fromUserId: alice.id });
      }
      // Carol (whom the sender tried to impersonate) and the sender get nothing; a marker event
      // sent after the offer proves anything for them would have arrived by now.
      const marker = collect(carolSocket, 'file:cancel');
      fromAlice.emit('file:cancel', { chatId: aliceCarol, transferId: 't', toUserId: carol.id });
      await waitFor('the marker at carol', () => marker.length === 1);
      expect(marker[0]).toMatchObject({ fromUserId: alice.id, transferId: 't' });
      expect(atCarol).toEqual([]);
      expect(backAtAlice).toEqual([]);
      await endCall(alice, offer.callId);
    });
  }

  it('drops peer events without a recipient and events that are not relayed', async () => {
    const fromAlice = connectAs(alice.token);
    const bobSocket = connectAs(bob.token);
    await Promise.all([fromAlice, bobSocket].map(connected));
    const seen: string[] = [];
    // Presence comes and goes between chat partners; it is not what this test is about.
    bobSocket.onAny((event: string) => event !== 'presence:update' && seen.push(event));

    fromAlice.emit('file:offer', { chatId: 'c', transferId: 't' });
    fromAlice.emit('file:offer', { chatId: 'c', transferId: 't', toUserId: '' });
    fromAlice.emit('file:offer', 'not an object');
    fromAlice.emit('made-up:event', { toUserId: bob.id });
    fromAlice.emit('file:accept', { chatId: aliceBob, transferId: 't', toUserId: bob.id });
    await waitFor('the one valid event', () => seen.length >= 1);
    expect(seen).toEqual(['file:accept']);
  });

  it('relays calls only between members of their running call’s chat and files only between direct-chat partners', async () => {
    const [dave, erin] = await Promise.all(['dave_stranger', 'erin_member'].map((name) => registerUser(service, name)));
    const group = (
      await api(service, '/groups', { body: { name: 'Relay group', memberIds: [bob.id, dave.id] }, token: alice.token })
    ).json.data.id;
    // Started before anyone connects, so that their announcements are not among what is seen.
    const directCall = await runningCall(alice, aliceBob);
    const groupCall = await runningCall(bob, group);
    const sockets = new Map<TestUser, Socket>(
      [alice, bob, carol, dave, erin].map((user) => [user, connectAs(user.token)]),
    );
    await Promise.all([...sockets.values()].map(connected));
    const seen = new Map<TestUser, string[]>();
    for (const [user, socket] of sockets) {
      const list: string[] = [];
      socket.onAny(
        (event: string, payload: any) =>
          event !== 'presence:update' &&
          list.push(
            `${event} ${payload?.callId ?? payload?.transferId ?? payload?.fileId} from ${payload?.fromUserId}`,
          ),
      );
      seen.set(user, list);
    }
    const cases: [string, TestUser, TestUser, string, Record<string, unknown>, boolean][] = [
      ['call in a direct chat', alice, bob, 'call:rtc-offer', { callId: directCall }, true],
      ['call in a group both belong to', bob, dave, 'call:ice-candidate', { callId: groupCall }, true],
      ['call from a stranger to its chat', erin, bob, 'call:rtc-offer', { callId: directCall }, false],
      ['call to someone outside its chat', alice, carol, 'call:rtc-offer', { callId: directCall }, false],
      [
        'call naming a chat both belong to beside a call of another chat',
        bob,
        dave,
        'call:rtc-answer',
        { callId: directCall, chatId: group },
        false,
      ],
      ['call naming no call', erin, carol, 'call:rtc-offer', { chatId: aliceBob }, false],
      [
        'call naming an unknown call',
        alice,
        bob,
        'call:rtc-answer',
        { callId: 'no-such-call', chatId: aliceBob },
        false,
      ],
      ['file between direct-chat partners', carol, alice, 'file:offer', { transferId: 'f1', chatId: aliceCarol }, true],
      ['file from a stranger', erin, alice, 'file:offer', { transferId: 'f2', chatId: aliceBob }, false],
      ['file between members of a group only', bob, dave, 'file:offer', { transferId: 'f3', chatId: group }, false],
      [
        'file to the other chat of a partner',
        carol,
        bob,
        'file:rtc-offer',
        { transferId: 'f4', chatId: aliceCarol },
        false,
      ],
      ['public-file request from anyone', erin, dave, 'public-file:request', { fileId: 'p1', ticketId: 't' }, true],
    ];
    for (const [, from, to, event, payload] of cases) {
      sockets.get(from)!.emit(event, { ...payload, toUserId: to.id });
    }
    // A socket's events are relayed in the order sent, so once a closing event from every sender
    // reaches every other user, anything sent before it would have reached them too.
    const senders = [...new Set(cases.map(([, user]) => user))];
    for (const from of senders) {
      for (const user of sockets.keys()) {
        if (user !== from) {
          sockets.get(from)!.emit('public-file:cancel', { fileId: `end-${from.id}`, toUserId: user.id });
        }
      }
    }
    await waitFor('every sender’s closing event at every other user', () =>
      [...seen].every(
        ([user, lines]) =>
          lines.filter((line) => line.includes('end-')).length === senders.filter((from) => from !== user).length,
      ),
    );
    for (const [name, from, to, event, payload, relayed] of cases) {
      const line = `${event} ${payload.callId ?? payload.transferId ?? payload.fileId} from ${from.id}`;
      expect(seen.get(to)!.includes(line), name).toBe(relayed);
    }
    // Nothing refused was echoed to anyone.
    for (const [user, lines] of seen) {
      expect(
        lines.filter(
          (line) =>
            !line.includes('end-') &&
            !cases.some(
              ([, , to, event, p, ok]) =>
                ok && to === user && line.startsWith(`${event} ${p.callId ?? p.transferId ?? p.fileId} `),
            ),
        ),
        user.username,
      ).toEqual([]);
    }
    await endCall(alice, directCall);
    await endCall(bob, groupCall);
  });

  it('marks the sender of a public-file request as the requester', async () => {
    const fromAlice = connectAs(alice.token);
    const bobSocket = connectAs(bob.token);
    await Promise.all([fromAlice, bobSocket].map(connected));
    const requests = collect(bobSocket, 'public-file:request');
    fromAlice.emit('public-file:request', {
      fileId: 'f1',
      ticketId: 't1',
      toUserId: bob.id,
      requesterUserId: carol.id,
    });
    await waitFor('the request', () => requests.length === 1);
    expect(requests[0]).toEqual({
      fileId: 'f1',
      ticketId: 't1',
      toUserId: bob.id,
      requesterUserId: alice.id,
      fromUserId: alice.id,
    });
  });

  it('reaches a user’s own other devices, but not the sending one', async () => {
    const laptop = connectAs(alice.token);
    const phone = connectAs(alice.token);
    await Promise.all([laptop, phone].map(connected));
    const atLaptop = collect(laptop, 'call:rtc-offer');
    const atPhone = collect(phone, 'call:rtc-offer');
    const callId = await runningCall(alice, aliceBob);
    laptop.emit('call:rtc-offer', {
      callId,
      chatId: aliceBob,
      sdp: { type: 'offer', sdp: 'v=0' },
      toUserId: alice.id,
    });
    await waitFor('the phone', () => atPhone.length === 1);
    laptop.emit('call:ice-candidate', { callId, chatId: aliceBob, candidate: {}, toUserId: alice.id });
    const completes = collect(phone, 'call:ice-candidate');
    await waitFor('the second event', () => completes.length === 1);
    expect(atLaptop).toEqual([]);
    await endCall(alice, callId);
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
      const answer = await api(service, '/auth/login', {
        body: { login: user.username, password: user.password },
        native: true,
      });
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
      await directChat(bob, erin);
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
      const sockets = [
        connectByWebSocket(frank.token),
        connectByWebSocket(frank.token),
        connectByWebSocket(tablet.token),
      ];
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
    const floods = await Promise.all(
      Array.from({ length: 20 }, () => RawWebSocket.open(service.port, '/socket.io/?EIO=4&transport=websocket')),
    );
    for (const raw of floods) {
      for (const frame of garbage) {
        raw.send(frame);
      }
      raw.send(Buffer.from([0xde, 0xad, 0xbe, 0xef]));
    }
    await Promise.all(
      floods.map((raw) => Promise.race([raw.closed, new Promise((resolve) => setTimeout(resolve, 5000))])),
    );
    expect(floods.every((raw) => raw.isClosed)).toBe(true);

    const socket = connectAs(alice.token);
    await connected(socket);
    expect((await api(service, '/auth/me', { token: alice.token })).status).toBe(200);
  });
});
