import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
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

describe('chats, members and directories on the service', () => {
  let service: ServiceRun;
  let alice: TestUser;
  let bob: TestUser;
  let carol: TestUser;
  const sockets = new SocketPool(() => service);
  const socketOf = (user: TestUser) => sockets.connect(user);

  async function directChat(a: TestUser, b: TestUser): Promise<any> {
    const answer = await api(service, `/direct-chat/${b.id}`, { body: {}, token: a.token });
    expect(answer.status).toBe(200);
    return answer.json.data;
  }

  async function send(user: TestUser, chatId: string, content: string) {
    const answer = await api(service, `/chats/${chatId}/messages`, { body: { content }, token: user.token });
    expect(answer.status, JSON.stringify(answer.json)).toBe(201);
    return answer.json.data;
  }

  beforeAll(async () => {
    service = await startService(['--quiet']);
    [alice, bob, carol] = await Promise.all(['alice', 'bob', 'carol'].map((name) => registerUser(service, name)));
  });

  afterEach(() => sockets.closeAll());

  afterAll(async () => {
    expect(await service?.stop()).toBe(0);
  });

  it('two users find each other and share one direct chat', async () => {
    const found = await api(service, '/auth/users?search=bo', { token: alice.token });
    expect(found.json.data.map((user: any) => user.id)).toEqual([bob.id]);

    const first = await directChat(alice, bob);
    const again = await directChat(bob, alice);
    expect(again.id).toBe(first.id);
    expect(first.type).toBe('direct');
    expect(first.unreadCount).toBe(0);
    expect(first.lastMessage).toBeNull();
    expect(first.members.map((member: any) => member.userId).sort()).toEqual([alice.id, bob.id].sort());
    const bobAsMember = first.members.find((member: any) => member.userId === bob.id);
    expect(bobAsMember).toMatchObject({ chatId: first.id, role: 'member', user: { id: bob.id, username: 'bob' } });
    expect(bobAsMember.user.email).toBeUndefined();

    const viaChats = await api(service, '/chats', {
      body: { type: 'direct', memberIds: [bob.id] },
      token: alice.token,
    });
    expect(viaChats.json.data.id).toBe(first.id);

    const refusals: [string, string, number, string][] = [
      ['self', `/direct-chat/${alice.id}`, 400, 'You cannot start a direct chat with yourself'],
      ['unknown user', '/direct-chat/no-such-user', 404, 'User not found'],
    ];
    for (const [name, path, status, error] of refusals) {
      const answer = await api(service, path, { body: {}, token: alice.token });
      expect([answer.status, answer.json.error], name).toEqual([status, error]);
    }
    expect((await api(service, '/chats', { token: 'forged' })).status).toBe(401);
  });

  it('keeps a chat to its members: others get 403 on read and write and cannot join its room', async () => {
    const chat = await directChat(alice, bob);
    const calls: [string, string, unknown][] = [
      ['read chat', `/chats/${chat.id}`, undefined],
      ['read history', `/chats/${chat.id}/messages`, undefined],
      ['send', `/chats/${chat.id}/messages`, { content: 'let me in' }],
      ['mark read', `/chats/${chat.id}/read`, {}],
    ];
    for (const [name, path, body] of calls) {
      const answer = await api(service, path, { body, token: carol.token });
      expect([answer.status, answer.json.error], name).toEqual([403, 'Only members of this chat can do this']);
    }
    expect((await api(service, '/chats/no-such-chat', { token: carol.token })).status).toBe(404);
    expect((await api(service, '/chats', { token: carol.token })).json.data).toEqual([]);

    const carolSocket = await socketOf(carol);
    expect(await emitWithAck(carolSocket, 'chat:join', { chatId: chat.id })).toEqual({
      success: false,
      error: 'You are not a member of this chat',
    });
    const bobSocket = await socketOf(bob);
    expect(await emitWithAck(bobSocket, 'chat:join', { chatId: chat.id })).toEqual({ success: true });
  });

  it('sends typing to the other member in the chat room and to no one else', async () => {
    const chat = await directChat(alice, bob);
    const [aliceSocket, bobSocket, carolSocket] = await Promise.all([socketOf(alice), socketOf(bob), socketOf(carol)]);
    await emitWithAck(aliceSocket, 'chat:join', { chatId: chat.id });
    await emitWithAck(bobSocket, 'chat:join', { chatId: chat.id });
    await emitWithAck(carolSocket, 'chat:join', { chatId: chat.id });
    const carolSaw = collectEvents(carolSocket, 'user:typing');
    const aliceSaw = collectEvents(aliceSocket, 'user:typing');

    const typing = nextEvent(bobSocket, 'user:typing');
    aliceSocket.emit('typing:start', { chatId: chat.id });
    expect(await typing).toEqual({ chatId: chat.id, userId: alice.id });
    const stopped = nextEvent(bobSocket, 'user:typing-stop');
    aliceSocket.emit('typing:stop', { chatId: chat.id });
    expect(await stopped).toEqual({ chatId: chat.id, userId: alice.id });

    // A stranger's typing reaches no member.
    const bobSaw = collectEvents(bobSocket, 'user:typing');
    carolSocket.emit('typing:start', { chatId: chat.id });
    await emitWithAck(carolSocket, 'chat:leave', { chatId: chat.id });
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect([carolSaw, aliceSaw, bobSaw]).toEqual([[], [], []]);
  });

  it('counts unread messages per member and zeroes them with a read marker', async () => {
    const chat = await directChat(alice, carol);
    await send(alice, chat.id, 'one');
    const last = await send(alice, chat.id, 'two');

    const forCarol = (await api(service, `/chats/${chat.id}`, { token: carol.token })).json.data;
    expect(forCarol.unreadCount).toBe(2);
    expect(forCarol.lastMessage).toMatchObject({ id: last.id, content: 'two' });
    const forAlice = (await api(service, '/chats', { token: alice.token })).json.data.find(
      (c: any) => c.id === chat.id,
    );
    expect(forAlice.unreadCount).toBe(0);
    // The most recently active chat comes first.
    expect((await api(service, '/chats', { token: alice.token })).json.data[0].id).toBe(chat.id);

    const read = await api(service, `/chats/${chat.id}/read`, { body: {}, token: carol.token });
    expect(read.json).toEqual({ success: true, data: { chatId: chat.id, unreadCount: 0 } });
    expect((await api(service, `/chats/${chat.id}`, { token: carol.token })).json.data.unreadCount).toBe(0);
    await send(alice, chat.id, 'three');
    expect((await api(service, `/chats/${chat.id}`, { token: carol.token })).json.data.unreadCount).toBe(1);
  });

  it('lets a public group be joined and left, and a private one only by an admin adding the member', async () => {
    const created = async (body: unknown) => {
      const answer = await api(service, '/groups', { body, token: alice.token });
      expect(answer.status, JSON.stringify(answer.json)).toBe(201);
      return answer.json.data;
    };
    const open = await created({ name: '  Hikers ', description: 'Trails' });
    expect(open).toMatchObject({ name: 'Hikers', avatar: '👥', isPrivate: false, members: 1, isMember: true });
    expect(open.roles.admin).toEqual([alice.id]);
    const hidden = await created({ name: 'Inner circle', avatar: '🔒', isPrivate: true });

    const listed = async (user: TestUser, privacy: string) =>
      (await api(service, `/groups?privacy=${privacy}`, { token: user.token })).json.data.groups.map(
        (g: any) => g.name,
      );
    expect(await listed(bob, 'all')).toEqual(['Hikers']);
    expect(await listed(alice, 'all')).toEqual(['Hikers', 'Inner circle']);
    expect(await listed(alice, 'private')).toEqual(['Inner circle']);
    expect(await listed(alice, 'public')).toEqual(['Hikers']);
    expect((await api(service, '/groups?privacy=secret', { token: bob.token })).status).toBe(400);

    const join = await api(service, `/groups/${open.id}/join`, { body: {}, token: bob.token });
    expect(join.json.data).toMatchObject({ members: 2, isMember: true });
    expect((await api(service, `/chats/${open.id}`, { token: bob.token })).json.data.type).toBe('group');

    const refused = await api(service, `/groups/${hidden.id}/join`, { body: {}, token: bob.token });
    expect([refused.status, refused.json.error]).toEqual([403, 'This group is private; an admin has to add you']);
    expect((await api(service, `/groups/${hidden.id}`, { token: bob.token })).status).toBe(403);

    // Bob, a plain member of Hikers, cannot add people; Alice can invite him to the private one.
    const notAdmin = await api(service, `/chats/${open.id}/members`, { body: { userId: carol.id }, token: bob.token });
    expect(notAdmin.status).toBe(403);
    const invited = await api(service, `/chats/${hidden.id}/members`, { body: { userId: bob.id }, token: alice.token });
    expect(invited.status).toBe(201);
    expect(invited.json.data).toMatchObject({
      chatId: hidden.id,
      userId: bob.id,
      role: 'member',
      user: { username: 'bob' },
    });
    expect(
      (await api(service, `/chats/${hidden.id}/members`, { body: { userId: bob.id }, token: alice.token })).status,
    ).toBe(409);
    expect((await api(service, `/groups/${hidden.id}/members`, { token: bob.token })).json.data).toHaveLength(2);

    // Leaving also ends following the chat's room: the typing of those who stay no longer arrives.
    const [aliceSocket, bobSocket] = await Promise.all([socketOf(alice), socketOf(bob)]);
    await emitWithAck(aliceSocket, 'chat:join', { chatId: open.id });
    expect(await emitWithAck(bobSocket, 'chat:join', { chatId: open.id })).toEqual({ success: true });
    const left = await api(service, `/groups/${open.id}/leave`, { body: {}, token: bob.token });
    expect(left.status).toBe(200);
    expect((await api(service, `/chats/${open.id}`, { token: bob.token })).status).toBe(403);
    const bobSaw = collectEvents(bobSocket, 'user:typing');
    aliceSocket.emit('typing:start', { chatId: open.id });
    await emitWithAck(aliceSocket, 'chat:leave', { chatId: open.id });
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(bobSaw).toEqual([]);
    const ownerLeaves = await api(service, `/groups/${open.id}/leave`, { body: {}, token: alice.token });
    expect(ownerLeaves.status).toBe(400);

    // Deleting is the owner's right.
    expect((await api(service, `/chats/${hidden.id}`, { method: 'DELETE', token: bob.token })).status).toBe(403);
    expect((await api(service, `/chats/${hidden.id}`, { method: 'DELETE', token: alice.token })).status).toBe(200);
    expect((await api(service, `/groups/${hidden.id}`, { token: alice.token })).status).toBe(404);
  });

  it('lets anyone subscribe to a channel but only its owner and admins post', async () => {
    const created = await api(service, '/channels', { body: { name: 'News' }, token: alice.token });
    expect(created.status).toBe(201);
    const channel = created.json.data;
    expect(channel).toMatchObject({ name: 'News', avatar: '📢', members: 1, isMember: true });
    expect(channel.isPrivate).toBeUndefined();

    const seenByBob = (await api(service, '/channels', { token: bob.token })).json.data.channels;
    expect(seenByBob.find((c: any) => c.id === channel.id)).toMatchObject({ isMember: false, members: 1 });
    expect((await api(service, `/channels/${channel.id}/join`, { body: {}, token: bob.token })).status).toBe(200);

    const bobPosts = await api(service, `/chats/${channel.id}/messages`, {
      body: { content: 'hi all' },
      token: bob.token,
    });
    expect([bobPosts.status, bobPosts.json.error]).toEqual([403, "Only the channel's owner and admins can post in it"]);
    await send(alice, channel.id, 'Welcome');
    const history = await api(service, `/chats/${channel.id}/messages`, { token: bob.token });
    expect(history.json.data.map((m: any) => m.content)).toEqual(['Welcome']);
    expect((await api(service, `/channels/${channel.id}/leave`, { body: {}, token: bob.token })).status).toBe(200);
  });

  it('announces presence to chat partners only', async () => {
    const dave = await registerUser(service, 'dave');
    const erin = await registerUser(service, 'erin');
    await directChat(dave, erin);
    const [erinSocket, carolSocket] = await Promise.all([socketOf(erin), socketOf(carol)]);
    const carolSaw = collectEvents(carolSocket, 'presence:update');

    const online = nextEvent(erinSocket, 'presence:update', (p: any) => p.userId === dave.id);
    const daveSocket = await socketOf(dave);
    expect(await online).toMatchObject({ userId: dave.id, status: 'online' });
    const offline = nextEvent(erinSocket, 'presence:update', (p: any) => p.userId === dave.id);
    daveSocket.disconnect();
    const update = await offline;
    expect(update.status).toBe('offline');
    expect(Number.isNaN(Date.parse(update.lastSeen))).toBe(false);
    expect(carolSaw.filter((p: any) => p.userId === dave.id)).toEqual([]);
  });

  it('relays chat history repair only between two members of the named chat', async () => {
    const chat = await directChat(alice, bob);
    const [aliceSocket, bobSocket, carolSocket] = await Promise.all([socketOf(alice), socketOf(bob), socketOf(carol)]);
    const request = (toUserId: string, chatId: string | undefined) => ({
      protocolVersion: 1,
      chatId,
      requestId: 'repair:1',
      ranges: [],
      batchLimit: 50,
      toUserId,
    });

    const relayed = nextEvent(bobSocket, 'chat-history:request');
    aliceSocket.emit('chat-history:request', request(bob.id, chat.id));
    expect(await relayed).toMatchObject({ chatId: chat.id, fromUserId: alice.id });

    const bobSaw = collectEvents(bobSocket, 'chat-history:request');
    const carolSaw = collectEvents(carolSocket, 'chat-history:request');
    carolSocket.emit('chat-history:request', request(bob.id, chat.id)); // stranger asks a member
    aliceSocket.emit('chat-history:request', request(carol.id, chat.id)); // member offers to a stranger
    aliceSocket.emit('chat-history:request', request(bob.id, undefined)); // no chat named
    await emitWithAck(aliceSocket, 'chat:join', { chatId: chat.id });
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect([bobSaw, carolSaw]).toEqual([[], []]);
  });
});
