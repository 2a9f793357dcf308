import type { Socket as ClientSocket } from 'socket.io-client';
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

// Short timers, so that the grace after a lost connection and the wait for an answer pass in
// well under a second or two. The service looks at them every quarter of the shorter one.
const GRACE_MS = 400;
const UNANSWERED_MS = 2_500;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

describe('call sessions on the service', () => {
  let service: ServiceRun;
  let alice: TestUser;
  let bob: TestUser;
  let carol: TestUser;
  let assistantChat: string;
  const sockets = new SocketPool(() => service);
  let chatCount = 0;

  /** A fresh group of alice (owner) and bob: each test's calls start in a chat of their own. */
  const newChat = async (): Promise<string> => {
    const answer = await api(service, '/chats', {
      body: { type: 'group', name: `Calls ${++chatCount}`, memberIds: [bob.id] },
      token: alice.token,
    });
    expect(answer.status, JSON.stringify(answer.json)).toBe(201);
    return answer.json.data.id;
  };
  const start = (user: TestUser, chatId: string) =>
    api(service, `/calls/chats/${chatId}/session`, { body: {}, token: user.token });
  const active = (user: TestUser, chatId: string) =>
    api(service, `/calls/chats/${chatId}/active`, { token: user.token });
  const session = (user: TestUser, callId: string) => api(service, `/calls/${callId}`, { token: user.token });
  const joinToken = (user: TestUser, callId: string) =>
    api(service, `/calls/${callId}/join-token`, { body: {}, token: user.token });
  const end = (user: TestUser, callId: string) => api(service, `/calls/${callId}/end`, { body: {}, token: user.token });
  const started = async (chatId: string): Promise<string> => {
    const answer = await start(alice, chatId);
    expect(answer.status, JSON.stringify(answer.json)).toBe(200);
    return answer.json.data.id;
  };
  const missedMessages = async (chatId: string) => {
    const history = await api(service, `/chats/${chatId}/messages`, { token: bob.token });
    expect(history.status).toBe(200);
    return (history.json.data as any[]).filter((m) => m.type === 'call_missed');
  };
  /** Alice's, bob's and carol's sockets. */
  const connectAll = async (): Promise<[ClientSocket, ClientSocket, ClientSocket]> =>
    Promise.all([sockets.connect(alice), sockets.connect(bob), sockets.connect(carol)]);
  beforeAll(async () => {
    service = await startService([
      '--quiet',
      '--call-grace-ms',
      String(GRACE_MS),
      '--call-unanswered-ms',
      String(UNANSWERED_MS),
    ]);
    [alice, bob, carol] = await Promise.all(['alice', 'bob', 'carol'].map((name) => registerUser(service, name)));
    assistantChat = (await api(service, '/assistant-chat', { body: {}, token: alice.token })).json.data.id;
  });

  afterEach(() => sockets.closeAll());

  afterAll(async () => {
    expect(await service?.stop()).toBe(0);
  });

  it('answers 401 on every route without a session', async () => {
    const chatId = await newChat();
    const callId = await started(chatId);
    const calls: [string, string, unknown][] = [
      ['POST', `/calls/chats/${chatId}/session`, {}],
      ['GET', `/calls/chats/${chatId}/active`, undefined],
      ['GET', `/calls/${callId}`, undefined],
      ['POST', `/calls/${callId}/join-token`, {}],
      ['POST', `/calls/${callId}/end`, {}],
    ];
    for (const [method, path, body] of calls) {
      for (const token of [undefined, 'forged']) {
        expect((await api(service, path, { method, body, token })).status, `${method} ${path}`).toBe(401);
      }
    }
    expect((await end(alice, callId)).status).toBe(200);
  });

  it('lets members reach a chat call and refuses everyone and everything else', async () => {
    const chatId = await newChat();
    const callId = await started(chatId);
    const unknownChat = '00000000-0000-4000-8000-000000000000';
    const rows: [string, TestUser, string, string, unknown, number, string?][] = [
      ['member starts (gets the running one)', bob, 'POST', `/calls/chats/${chatId}/session`, {}, 200],
      ['member reads the active call', bob, 'GET', `/calls/chats/${chatId}/active`, undefined, 200],
      ['member reads the call', bob, 'GET', `/calls/${callId}`, undefined, 200],
      ['member gets a join token', bob, 'POST', `/calls/${callId}/join-token`, {}, 200],
      [
        'stranger starts',
        carol,
        'POST',
        `/calls/chats/${chatId}/session`,
        {},
        403,
        'Only members of this chat can do this',
      ],
      ['stranger reads the active call', carol, 'GET', `/calls/chats/${chatId}/active`, undefined, 403],
      ['stranger reads the call', carol, 'GET', `/calls/${callId}`, undefined, 403],
      ['stranger gets a join token', carol, 'POST', `/calls/${callId}/join-token`, {}, 403],
      ['stranger ends the call', carol, 'POST', `/calls/${callId}/end`, {}, 403],
      ['unknown chat', alice, 'POST', `/calls/chats/${unknownChat}/session`, {}, 404, 'Chat not found'],
      ['unknown chat active', alice, 'GET', `/calls/chats/${unknownChat}/active`, undefined, 404],
      ['unknown call', alice, 'GET', '/calls/no-such-call', undefined, 404, 'Call not found'],
      ['unknown call token', alice, 'POST', '/calls/no-such-call/join-token', {}, 404],
      ['unknown call end', alice, 'POST', '/calls/no-such-call/end', {}, 404],
      [
        'assistant chat',
        alice,
        'POST',
        `/calls/chats/${assistantChat}/session`,
        {},
        400,
        'Calls are not available in assistant chats',
      ],
      ['assistant chat active', alice, 'GET', `/calls/chats/${assistantChat}/active`, undefined, 400],
      [
        'bad chat id',
        alice,
        'POST',
        '/calls/chats/bad$id/session',
        {},
        400,
        'chatId must be 1 to 128 characters of A-Z, a-z, 0-9, - and _',
      ],
      ['bad chat id active', alice, 'GET', `/calls/chats/${'x'.repeat(129)}/active`, undefined, 400],
      [
        'bad call id',
        alice,
        'GET',
        '/calls/bad$id',
        undefined,
        400,
        'callId must be 1 to 128 characters of A-Z, a-z, 0-9, - and _',
      ],
      ['bad call id token', alice, 'POST', '/calls/bad.id/join-token', {}, 400],
      ['bad call id end', alice, 'POST', '/calls/bad.id/end', {}, 400],
    ];
    for (const [name, user, method, path, body, status, error] of rows) {
      const answer = await api(service, path, { method, body, token: user.token });
      expect(answer.status, `${name}: ${JSON.stringify(answer.json)}`).toBe(status);
      if (status === 200) {
        expect(answer.json.success, name).toBe(true);
      } else {
        expect(answer.json.success, name).toBe(false);
        expect(typeof answer.json.error, name).toBe('string');
        if (error) {
          expect(answer.json.error, name).toBe(error);
        }
      }
    }
    expect((await end(alice, callId)).status).toBe(200);
  });

  it('starts one session per chat, announces it to members only, and ends it once', async () => {
    const chatId = await newChat();
    const [aliceSocket, bobSocket, carolSocket] = await connectAll();
    const aliceStarts = collectEvents(aliceSocket, 'call:session-started');
    const bobStarts = collectEvents(bobSocket, 'call:session-started');
    const carolEvents = collectEvents(carolSocket, 'call:session-started');
    const carolEnds = collectEvents(carolSocket, 'call:session-ended');

    // Both press "call" at once: one session, announced once.
    const [fromAlice, fromBob] = await Promise.all([start(alice, chatId), start(bob, chatId)]);
    expect([fromAlice.status, fromBob.status]).toEqual([200, 200]);
    const call = fromAlice.json.data;
    expect(fromBob.json.data.id).toBe(call.id);
    expect(call).toMatchObject({ chatId, status: 'running', endedAt: null, participants: [] });
    expect([alice.id, bob.id]).toContain(call.createdBy);
    await sleep(300);
    expect(aliceStarts).toHaveLength(1);
    expect(bobStarts).toHaveLength(1);
    expect(carolEvents).toHaveLength(0);
    const announced = bobStarts[0];
    const caller = call.createdBy === alice.id ? alice : bob;
    expect(announced).toMatchObject({
      chatId,
      actorUserId: caller.id,
      actorUser: { username: caller.username },
      session: { id: call.id, chatId, status: 'running' },
    });
    expect(announced.actorUser).toHaveProperty('displayName');
    expect(announced.actorUser).toHaveProperty('avatar');

    // Both join, so that the unanswered timer leaves the call alone however slow this run is.
    await emitWithAck(aliceSocket, 'call:join', { callId: call.id });
    await emitWithAck(bobSocket, 'call:join', { callId: call.id });

    // A third start returns the running one without announcing anything.
    expect((await start(alice, chatId)).json.data.id).toBe(call.id);
    expect((await active(bob, chatId)).json.data).toMatchObject({ id: call.id, status: 'running' });
    expect((await session(bob, call.id)).json.data).toMatchObject({
      id: call.id,
      chatId,
      createdBy: caller.id,
      participants: [alice.id, bob.id].sort(),
    });
    await sleep(200);
    expect(aliceStarts).toHaveLength(1);

    // Join tokens are opaque and fresh each time.
    const [first, second] = [await joinToken(alice, call.id), await joinToken(alice, call.id)];
    expect(first.status).toBe(200);
    expect(typeof first.json.data.token).toBe('string');
    expect(first.json.data.token.length).toBeGreaterThanOrEqual(32);
    expect(second.json.data.token).not.toBe(first.json.data.token);

    // Ending is idempotent: the second end answers the ended session and announces nothing.
    const aliceEnds = collectEvents(aliceSocket, 'call:session-ended');
    const bobEnds = collectEvents(bobSocket, 'call:session-ended');
    const ended = await end(bob, call.id);
    expect(ended.status).toBe(200);
    expect(ended.json.data).toMatchObject({ id: call.id, status: 'ended', endedBy: bob.id, endReason: 'ended' });
    expect(typeof ended.json.data.endedAt).toBe('string');
    const again = await end(alice, call.id);
    expect(again.status).toBe(200);
    expect(again.json.data).toMatchObject({ id: call.id, status: 'ended', endedBy: bob.id });
    await sleep(300);
    expect(aliceEnds).toHaveLength(1);
    expect(bobEnds).toHaveLength(1);
    expect(carolEnds).toHaveLength(0);
    expect(bobEnds[0]).toMatchObject({ actorUserId: bob.id, session: { id: call.id, status: 'ended' } });

    expect((await active(alice, chatId)).json).toMatchObject({ success: true, data: null });
    expect((await session(alice, call.id)).json.data.status).toBe('ended');
    expect((await joinToken(alice, call.id)).status).toBe(409);
    // The chat is free for a new call.
    const next = await start(bob, chatId);
    expect(next.json.data.id).not.toBe(call.id);
    expect((await end(bob, next.json.data.id)).status).toBe(200);
  });

  it('keeps the participants from join and leave, and ends the call a grace after the last one left', async () => {
    const chatId = await newChat();
    const [aliceSocket, bobSocket, carolSocket] = await connectAll();
    const callId = await started(chatId);
    const carolSees = [
      collectEvents(carolSocket, 'call:participants-sync'),
      collectEvents(carolSocket, 'call:participant-joined'),
      collectEvents(carolSocket, 'call:participant-left'),
      collectEvents(carolSocket, 'call:session-ended'),
    ];

    const aliceSync = nextEvent(aliceSocket, 'call:participants-sync');
    const bobHearsAlice = nextEvent(bobSocket, 'call:participant-joined');
    expect(await emitWithAck(aliceSocket, 'call:join', { callId })).toEqual({ success: true });
    expect(await aliceSync).toEqual({ callId, participants: [alice.id] });
    expect(await bobHearsAlice).toEqual({ callId, participants: [alice.id] });

    const bobSync = nextEvent(bobSocket, 'call:participants-sync');
    const aliceHearsBob = nextEvent(aliceSocket, 'call:participant-joined');
    expect(await emitWithAck(bobSocket, 'call:join', { callId })).toEqual({ success: true });
    const both = [alice.id, bob.id].sort();
    expect(await bobSync).toEqual({ callId, participants: both });
    expect(await aliceHearsBob).toEqual({ callId, participants: both });
    expect((await session(alice, callId)).json.data.participants).toEqual(both);

    // A stranger cannot join; malformed joins are refused with a clear error.
    expect(await emitWithAck(carolSocket, 'call:join', { callId })).toEqual({
      success: false,
      error: 'Only members of this chat can do this',
    });
    expect(await emitWithAck(bobSocket, 'call:join', { callId: 42 })).toMatchObject({
      success: false,
      error: 'callId must be 1 to 128 characters of A-Z, a-z, 0-9, - and _',
    });
    expect(await emitWithAck(bobSocket, 'call:join', 'just text')).toMatchObject({ success: false });
    expect(await emitWithAck(bobSocket, 'call:join', { callId: 'no-such-call' })).toMatchObject({
      success: false,
      error: 'Call not found',
    });
    // Health reports are taken and ignored.
    expect(await emitWithAck(bobSocket, 'call:health', { callId, stage: 'connected' })).toEqual({ success: true });

    const aliceHearsBobLeave = nextEvent(aliceSocket, 'call:participant-left');
    expect(await emitWithAck(bobSocket, 'call:leave', { callId })).toEqual({ success: true });
    expect(await aliceHearsBobLeave).toEqual({ callId, participants: [alice.id] });
    expect((await session(alice, callId)).json.data.status).toBe('running');

    // The last one out: the call waits out the grace for someone to come back (a view mounted
    // anew leaves and joins again)...
    const ends = collectEvents(bobSocket, 'call:session-ended');
    expect(await emitWithAck(aliceSocket, 'call:leave', { callId })).toEqual({ success: true });
    expect(await emitWithAck(aliceSocket, 'call:join', { callId })).toEqual({ success: true });
    await sleep(GRACE_MS * 2);
    expect(ends).toHaveLength(0);
    expect((await session(bob, callId)).json.data).toMatchObject({ status: 'running', participants: [alice.id] });
    // ... and ends once it has passed with no one back.
    const left = Date.now();
    const bobHearsEnd = nextEvent(bobSocket, 'call:session-ended', (e) => e.session.id === callId);
    expect(await emitWithAck(aliceSocket, 'call:leave', { callId })).toEqual({ success: true });
    expect(await bobHearsEnd).toMatchObject({
      actorUserId: null,
      session: { id: callId, status: 'ended', endReason: 'all_left' },
    });
    expect(Date.now() - left).toBeGreaterThanOrEqual(GRACE_MS - 50);
    // Leaving again changes nothing.
    expect(await emitWithAck(aliceSocket, 'call:leave', { callId })).toEqual({ success: true });
    expect(await emitWithAck(aliceSocket, 'call:join', { callId })).toEqual({
      success: false,
      error: 'This call has ended',
    });
    await sleep(200);
    for (const seen of carolSees) {
      expect(seen).toHaveLength(0);
    }
    // Nobody missed this call: it was answered.
    expect(await missedMessages(chatId)).toHaveLength(0);
  });

  it('ends the call for everyone when a leave carries a reason (a hang-up or the time limit)', async () => {
    const chatId = await newChat();
    const [aliceSocket, bobSocket] = await connectAll();
    const callId = await started(chatId);
    await emitWithAck(aliceSocket, 'call:join', { callId });
    await emitWithAck(bobSocket, 'call:join', { callId });
    const bobHearsEnd = nextEvent(bobSocket, 'call:session-ended');
    expect(await emitWithAck(aliceSocket, 'call:leave', { callId, reason: 'hard_limit' })).toEqual({ success: true });
    expect(await bobHearsEnd).toMatchObject({
      actorUserId: alice.id,
      session: { id: callId, status: 'ended', endReason: 'hung_up', participants: [] },
    });
    expect((await active(bob, chatId)).json.data).toBeNull();
  });

  it('keeps a participant through a reconnect within the grace, and takes them out after it', async () => {
    const chatId = await newChat();
    const aliceSocket = await sockets.connect(alice);
    let bobSocket = await sockets.connect(bob);
    const callId = await started(chatId);
    await emitWithAck(aliceSocket, 'call:join', { callId });
    await emitWithAck(bobSocket, 'call:join', { callId });
    const left = collectEvents(aliceSocket, 'call:participant-left');

    // Bob's connection drops and comes back well within the grace: he stays in the call.
    bobSocket.disconnect();
    await sleep(GRACE_MS / 4);
    bobSocket = await sockets.connect(bob);
    await sleep(GRACE_MS * 3);
    expect(left).toHaveLength(0);
    expect((await session(alice, callId)).json.data.participants).toEqual([alice.id, bob.id].sort());

    // This time it stays gone: after the grace he is out, and alice is told.
    const before = Date.now();
    bobSocket.disconnect();
    const leftNow = await nextEvent(aliceSocket, 'call:participant-left', () => true, 5_000);
    expect(Date.now() - before).toBeGreaterThanOrEqual(GRACE_MS - 50);
    expect(leftNow).toEqual({ callId, participants: [alice.id] });
    expect((await session(alice, callId)).json.data.status).toBe('running');

    // Alice's own last connection closing ends the call, which no one is in any more.
    const bobAgain = await sockets.connect(bob);
    const ended = nextEvent(bobAgain, 'call:session-ended', (e) => e.session.id === callId, 5_000);
    aliceSocket.disconnect();
    expect(await ended).toMatchObject({ actorUserId: null, session: { id: callId, endReason: 'all_left' } });
  });

  it('turns an unanswered call reported missed into exactly one missed-call message', async () => {
    const chatId = await newChat();
    const [aliceSocket, bobSocket, carolSocket] = await connectAll();
    const callId = await started(chatId);
    await emitWithAck(aliceSocket, 'call:join', { callId });
    const aliceNew = collectEvents(aliceSocket, 'message:new');
    const bobNew = collectEvents(bobSocket, 'message:new');
    const carolNew = collectEvents(carolSocket, 'message:new');
    const ends = collectEvents(aliceSocket, 'call:session-ended');

    // The caller's own report is no missed call.
    expect(await emitWithAck(aliceSocket, 'call:missed', { callId, chatId })).toEqual({ success: true });
    await sleep(150);
    expect(ends).toHaveLength(0);
    // The callee's prompt timed out: twice, as two devices might report it.
    const [first, second] = await Promise.all([
      emitWithAck(bobSocket, 'call:missed', { callId, chatId }),
      emitWithAck(bobSocket, 'call:missed', { callId, chatId }),
    ]);
    expect([first, second]).toEqual([{ success: true }, { success: true }]);
    // A stranger's report is refused.
    expect(await emitWithAck(carolSocket, 'call:missed', { callId, chatId })).toMatchObject({ success: false });
    // And the unanswered timer passes too.
    await sleep(UNANSWERED_MS + 500);

    expect(ends).toHaveLength(1);
    expect(ends[0]).toMatchObject({ actorUserId: bob.id, session: { id: callId, endReason: 'missed' } });
    const missed = await missedMessages(chatId);
    expect(missed).toHaveLength(1);
    expect(missed[0]).toMatchObject({ chatId, userId: alice.id, type: 'call_missed', metadata: { callId } });
    expect(aliceNew.filter((m) => m.type === 'call_missed')).toHaveLength(1);
    expect(bobNew.filter((m) => m.type === 'call_missed')).toHaveLength(1);
    expect(carolNew).toHaveLength(0);
  });

  it('ends a call nobody answers in time as missed, once, whatever comes after', async () => {
    const chatId = await newChat();
    const [aliceSocket, bobSocket] = await connectAll();
    const callId = await started(chatId);
    await emitWithAck(aliceSocket, 'call:join', { callId });
    const ended = await nextEvent(
      bobSocket,
      'call:session-ended',
      (e) => e.session.id === callId,
      UNANSWERED_MS + 3_000,
    );
    expect(ended).toMatchObject({
      actorUserId: null,
      session: { id: callId, status: 'ended', endReason: 'unanswered' },
    });
    // The callee's prompt times out later still: nothing more happens.
    expect(await emitWithAck(bobSocket, 'call:missed', { callId, chatId })).toEqual({ success: true });
    expect((await end(bob, callId)).status).toBe(200);
    await sleep(300);
    expect(await missedMessages(chatId)).toHaveLength(1);
  });

  it('keeps missed-call messages to the service', async () => {
    const chatId = await newChat();
    const byHttp = await api(service, `/chats/${chatId}/messages`, {
      body: { content: 'fake', type: 'call_missed' },
      token: alice.token,
    });
    expect(byHttp.status).toBe(400);
    expect(byHttp.json.error).toBe('Messages of type call_missed are written by the service only');
    const aliceSocket = await sockets.connect(alice);
    expect(await emitWithAck(aliceSocket, 'message:send', { chatId, content: 'fake', type: 'call_missed' })).toEqual({
      success: false,
      error: 'Messages of type call_missed are written by the service only',
    });
    expect(await missedMessages(chatId)).toHaveLength(0);
  });

  it("passes a call's media signalling between its chat's members only, and only while it runs", async () => {
    const chatId = await newChat();
    const [aliceSocket, bobSocket, carolSocket] = await connectAll();
    const callId = await started(chatId);
    const sdp = { type: 'offer', sdp: 'v=0' };

    const offer = nextEvent(bobSocket, 'call:rtc-offer');
    aliceSocket.emit('call:rtc-offer', { callId, toUserId: bob.id, sdp });
    expect(await offer).toEqual({ callId, toUserId: bob.id, sdp, fromUserId: alice.id });
    const candidate = nextEvent(aliceSocket, 'call:ice-candidate');
    bobSocket.emit('call:ice-candidate', { callId, toUserId: alice.id, candidate: { candidate: 'c1' } });
    expect(await candidate).toMatchObject({ callId, fromUserId: bob.id, candidate: { candidate: 'c1' } });

    // Not to a stranger, not from a stranger, not for an unknown call, not naming another chat.
    const carolGets = collectEvents(carolSocket, 'call:rtc-offer');
    const bobGets = collectEvents(bobSocket, 'call:rtc-offer');
    aliceSocket.emit('call:rtc-offer', { callId, toUserId: carol.id, sdp });
    carolSocket.emit('call:rtc-offer', { callId, toUserId: bob.id, sdp });
    aliceSocket.emit('call:rtc-offer', { callId: 'no-such-call', toUserId: bob.id, sdp });
    aliceSocket.emit('call:rtc-offer', { toUserId: bob.id, sdp });
    await sleep(300);
    expect(carolGets).toHaveLength(0);
    expect(bobGets).toHaveLength(0);

    // Once the call ended, at once: the grant given above is void.
    expect((await end(alice, callId)).status).toBe(200);
    await sleep(100);
    aliceSocket.emit('call:rtc-offer', { callId, toUserId: bob.id, sdp });
    bobSocket.emit('call:ice-candidate', { callId, toUserId: alice.id, candidate: { candidate: 'c2' } });
    const late = collectEvents(aliceSocket, 'call:ice-candidate');
    await sleep(300);
    expect(bobGets).toHaveLength(0);
    expect(late).toHaveLength(0);
  });

  it("relays a participant's mute flags to the chat's members while the call runs", async () => {
    const chatId = await newChat();
    const [aliceSocket, bobSocket, carolSocket] = await connectAll();
    const callId = await started(chatId);
    const carolGets = collectEvents(carolSocket, 'call:media-state');

    const toBob = nextEvent(bobSocket, 'call:media-state');
    expect(
      await emitWithAck(aliceSocket, 'call:media-state', {
        callId,
        audioMuted: true,
        videoMuted: false,
        userId: 'forged',
      }),
    ).toEqual({ success: true });
    expect(await toBob).toEqual({ callId, userId: alice.id, audioMuted: true, videoMuted: false });

    expect(await emitWithAck(carolSocket, 'call:media-state', { callId, audioMuted: true, videoMuted: true })).toEqual({
      success: false,
      error: 'Only members of this chat can do this',
    });
    expect(await emitWithAck(aliceSocket, 'call:media-state', { callId, audioMuted: 'yes' })).toEqual({
      success: false,
      error: 'audioMuted and videoMuted must be true or false',
    });
    expect((await end(alice, callId)).status).toBe(200);
    expect(
      await emitWithAck(aliceSocket, 'call:media-state', { callId, audioMuted: false, videoMuted: false }),
    ).toEqual({ success: false, error: 'This call has ended' });
    await sleep(200);
    expect(carolGets).toHaveLength(0);
  });
});

describe('call sessions across three instances on one database and one Redis', () => {
  let redis: RedisRun;
  let instances: ServiceRun[];
  const pools = [0, 1, 2].map((i) => new SocketPool(() => instances[i]));
  let alice: TestUser;
  let bob: TestUser;
  let chatCount = 0;

  const timers = ['--call-grace-ms', String(GRACE_MS), '--call-unanswered-ms', String(UNANSWERED_MS)];
  const newChat = async (): Promise<string> =>
    (
      await api(instances[0], '/chats', {
        body: { type: 'group', name: `Cluster calls ${++chatCount}`, memberIds: [bob.id] },
        token: alice.token,
      })
    ).json.data.id;

  beforeAll(async () => {
    redis = await startRedis();
    const first = await startService(['--quiet', '--pubsub', redis.url, ...timers]);
    instances = [first];
    for (let i = 1; i < 3; i++) {
      instances.push(await startService(['--quiet', '--pubsub', redis.url, ...timers], undefined, first.database));
    }
    for (const instance of instances) {
      await waitFor('the instance to reach Redis', async () => {
        const status = await (await fetch(`${instance.url}/health/status`)).json();
        return status.bus.reachable === true;
      });
    }
    alice = await registerUser(instances[0], 'alice');
    bob = await registerUser(instances[1], 'bob');
  });

  afterEach(() => {
    for (const pool of pools) {
      pool.closeAll();
    }
  });

  afterAll(async () => {
    for (const instance of [...(instances ?? [])].reverse()) {
      expect(await instance.stop()).toBe(0);
    }
    await redis?.stop();
  });

  it('ends an unanswered call once and leaves one missed-call message, though every instance watches the timer', async () => {
    const chatId = await newChat();
    const aliceSocket = await pools[0].connect(alice);
    const bobSocket = await pools[1].connect(bob);
    const aliceEnds = collectEvents(aliceSocket, 'call:session-ended');
    const bobNew = collectEvents(bobSocket, 'message:new');
    const callId = (await api(instances[2], `/calls/chats/${chatId}/session`, { body: {}, token: alice.token })).json
      .data.id;
    await emitWithAck(aliceSocket, 'call:join', { callId });
    await sleep(UNANSWERED_MS + 1_500);
    expect(aliceEnds.map((e) => [e.session.id, e.session.endReason])).toEqual([[callId, 'unanswered']]);
    expect(bobNew.filter((m) => m.type === 'call_missed')).toHaveLength(1);
    const history = await api(instances[1], `/chats/${chatId}/messages`, { token: bob.token });
    expect((history.json.data as any[]).filter((m) => m.type === 'call_missed')).toHaveLength(1);
  });

  it('relays signalling between instances while the call runs, and stops it everywhere when it ends', async () => {
    const chatId = await newChat();
    const aliceSocket = await pools[0].connect(alice);
    const bobSocket = await pools[1].connect(bob);
    const started = nextEvent(bobSocket, 'call:session-started');
    const callId = (await api(instances[0], `/calls/chats/${chatId}/session`, { body: {}, token: alice.token })).json
      .data.id;
    expect((await started).session.id).toBe(callId);
    await emitWithAck(aliceSocket, 'call:join', { callId });
    await emitWithAck(bobSocket, 'call:join', { callId });

    const offer = nextEvent(bobSocket, 'call:rtc-offer');
    aliceSocket.emit('call:rtc-offer', { callId, toUserId: bob.id, sdp: { type: 'offer', sdp: 'v=0' } });
    expect((await offer).fromUserId).toBe(alice.id);

    // Ended on a third instance: the grant alice's socket holds on the first is void at once.
    const aliceHearsEnd = nextEvent(aliceSocket, 'call:session-ended', (e) => e.session.id === callId);
    expect((await api(instances[2], `/calls/${callId}/end`, { body: {}, token: bob.token })).status).toBe(200);
    await aliceHearsEnd;
    const late = collectEvents(bobSocket, 'call:rtc-offer');
    aliceSocket.emit('call:rtc-offer', { callId, toUserId: bob.id, sdp: { type: 'offer', sdp: 'v=0' } });
    await sleep(300);
    expect(late).toHaveLength(0);
  });

  it('keeps a participant whose connection moves to another instance within the grace', async () => {
    const chatId = await newChat();
    const aliceSocket = await pools[0].connect(alice);
    const bobSocket = await pools[1].connect(bob);
    const callId = (await api(instances[0], `/calls/chats/${chatId}/session`, { body: {}, token: alice.token })).json
      .data.id;
    await emitWithAck(aliceSocket, 'call:join', { callId });
    await emitWithAck(bobSocket, 'call:join', { callId });
    const left = collectEvents(aliceSocket, 'call:participant-left');

    bobSocket.disconnect();
    await sleep(GRACE_MS / 4);
    const bobElsewhere = await pools[2].connect(bob);
    await sleep(GRACE_MS * 3);
    expect(left).toHaveLength(0);

    bobElsewhere.disconnect();
    expect(await nextEvent(aliceSocket, 'call:participant-left', (e) => e.callId === callId, 5_000)).toEqual({
      callId,
      participants: [alice.id],
    });
    expect((await api(instances[0], `/calls/${callId}/end`, { body: {}, token: alice.token })).status).toBe(200);
  });
});
