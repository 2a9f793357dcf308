import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { holdWriteLock } from '../support/database';
import { waitFor } from '../support/host';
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

// The smallest files of each kind that their signatures recognise.
const PNG = Buffer.from('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489', 'hex');
const JPEG = Buffer.from('ffd8ffe000104a46494600010100000100010000ffd9', 'hex');
const GIF = Buffer.from('GIF89a\x01\x00\x01\x00\x00\x00\x00;', 'latin1');

describe('messages on the service', () => {
  let service: ServiceRun;
  let alice: TestUser;
  let bob: TestUser;
  let carol: TestUser;
  let chatId: string;
  const sockets = new SocketPool(() => service);
  const socketOf = (user: TestUser) => sockets.connect(user);

  async function send(user: TestUser, chat: string, body: Record<string, unknown>) {
    return api(service, `/chats/${chat}/messages`, { body, token: user.token });
  }

  async function sendText(user: TestUser, chat: string, content: string) {
    const answer = await send(user, chat, { content });
    expect(answer.status, JSON.stringify(answer.json)).toBe(201);
    return answer.json.data;
  }

  async function upload(token: string | undefined, bytes: Buffer, fileName: string, type: string) {
    const form = new FormData();
    form.append('file', new Blob([new Uint8Array(bytes)], { type }), fileName);
    const response = await fetch(`${service.url}/api/uploads/image`, {
      method: 'POST',
      body: form,
      headers: token ? { Authorization: `Bearer ${token}` } : {},
    });
    return { status: response.status, json: await response.json() };
  }

  beforeAll(async () => {
    service = await startService(['--quiet']);
    [alice, bob, carol] = await Promise.all(['alice', 'bob', 'carol'].map((name) => registerUser(service, name)));
    chatId = (await api(service, `/direct-chat/${bob.id}`, { body: {}, token: alice.token })).json.data.id;
  });

  afterEach(() => sockets.closeAll());

  afterAll(async () => {
    expect(await service?.stop()).toBe(0);
  });

  it('delivers "message:new" with the message fields to every member, chat open or not', async () => {
    const [aliceSocket, bobSocket, carolSocket] = await Promise.all([socketOf(alice), socketOf(bob), socketOf(carol)]);
    const carolSaw = collectEvents(carolSocket, 'message:new');
    const toBob = nextEvent(bobSocket, 'message:new');
    const toAlice = nextEvent(aliceSocket, 'message:new');
    const first = await sendText(alice, chatId, 'Hello Bob');
    const reply = await send(bob, chatId, {
      content: 'Hi',
      replyToId: first.id,
      metadata: { linkPreview: { url: 'https://example.com' } },
    });
    expect(reply.status).toBe(201);

    const event = await toBob;
    expect(event).toEqual({
      id: first.id,
      chatId,
      userId: alice.id,
      content: 'Hello Bob',
      type: 'text',
      metadata: {},
      replyToId: null,
      createdAt: first.createdAt,
      updatedAt: first.createdAt,
      editedAt: null,
      user: expect.objectContaining({ id: alice.id, username: 'alice' }),
    });
    expect(event.user.email).toBeUndefined();
    expect((await toAlice).id).toBe(first.id);
    expect(reply.json.data).toMatchObject({
      replyToId: first.id,
      metadata: { linkPreview: { url: 'https://example.com' } },
    });
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(carolSaw).toEqual([]);
  });

  it('refuses malformed messages with a clear error', async () => {
    const other = (await api(service, `/direct-chat/${carol.id}`, { body: {}, token: alice.token })).json.data.id;
    const foreign = await sendText(alice, other, 'elsewhere');
    const cases: [string, unknown, string][] = [
      ['empty text', { content: '   ' }, 'Message content is required'],
      ['content not text', { content: 5 }, 'content must be a string'],
      ['metadata not object', { content: 'x', metadata: [1] }, 'metadata must be a JSON object'],
      ['bad type', { content: 'x', type: 'Text!' }, 'type must be 1 to 32 lower-case letters or underscores'],
      [
        'script image',
        { content: 'javascript:alert(1)', type: 'image' },
        'An image message must carry an http(s) address or the path of an uploaded image',
      ],
      [
        'reply from another chat',
        { content: 'x', replyToId: foreign.id },
        'The message being replied to is not in this chat',
      ],
      ['too long', { content: 'x'.repeat(65537) }, 'Message content must be at most 65536 bytes'],
    ];
    for (const [name, body, error] of cases) {
      const answer = await api(service, `/chats/${chatId}/messages`, { body, token: alice.token });
      expect([answer.status, answer.json.error], name).toEqual([400, error]);
    }
  });

  it('pages history from the newest end and after a known message, in ascending order', async () => {
    const chat = (await api(service, '/chats', { body: { type: 'group', name: 'Counting' }, token: alice.token })).json
      .data.id;
    const sent: any[] = [];
    for (let i = 1; i <= 7; i++) {
      sent.push(await sendText(alice, chat, `m${i}`));
    }
    const elsewhere = await sendText(alice, chatId, 'in another chat');
    const page = async (query: string) => {
      const answer = await api(service, `/chats/${chat}/messages${query}`, { token: alice.token });
      expect(answer.status, JSON.stringify(answer.json)).toBe(200);
      return { contents: answer.json.data.map((m: any) => m.content), pagination: answer.json.pagination };
    };
    const cases: [string, string, string[], object][] = [
      ['newest page', '?limit=3', ['m5', 'm6', 'm7'], { limit: 3, offset: 0, afterMessageId: null, mode: 'offset' }],
      ['older page', '?limit=3&offset=3', ['m2', 'm3', 'm4'], { limit: 3, offset: 3, mode: 'offset' }],
      ['last partial page', '?limit=3&offset=6', ['m1'], { mode: 'offset' }],
      ['past the start', '?limit=3&offset=9', [], { mode: 'offset' }],
      ['defaults', '', ['m1', 'm2', 'm3', 'm4', 'm5', 'm6', 'm7'], { limit: 50, offset: 0, mode: 'offset' }],
      [
        'delta',
        `?limit=2&afterMessageId=${sent[2].id}`,
        ['m4', 'm5'],
        { limit: 2, afterMessageId: sent[2].id, mode: 'delta' },
      ],
      ['delta at the end', `?afterMessageId=${sent[6].id}`, [], { mode: 'delta' }],
      ['unknown after-id', '?limit=2&afterMessageId=nope', ['m6', 'm7'], { afterMessageId: null, mode: 'offset' }],
      ['after-id of another chat', `?limit=2&afterMessageId=${elsewhere.id}`, ['m6', 'm7'], { mode: 'offset' }],
    ];
    for (const [name, query, contents, pagination] of cases) {
      const result = await page(query);
      expect(result.contents, name).toEqual(contents);
      expect(result.pagination, name).toMatchObject(pagination);
    }
    for (const bad of ['?limit=0', '?limit=201', '?offset=-1', '?limit=abc']) {
      expect((await api(service, `/chats/${chat}/messages${bad}`, { token: alice.token })).status, bad).toBe(400);
    }
  });

  it('lets only the author edit and delete, and tells the members', async () => {
    const bobSocket = await socketOf(bob);
    const message = await sendText(alice, chatId, 'tpyo');

    const notAuthor = await api(service, `/messages/${message.id}`, {
      method: 'PATCH',
      body: { content: 'mine now' },
      token: bob.token,
    });
    expect([notAuthor.status, notAuthor.json.error]).toEqual([403, 'You can only edit your own messages']);
    const stranger = await api(service, `/messages/${message.id}`, {
      method: 'PATCH',
      body: { content: 'x' },
      token: carol.token,
    });
    expect(stranger.status).toBe(403);
    expect(
      (await api(service, '/messages/no-such', { method: 'PATCH', body: { content: 'x' }, token: alice.token })).status,
    ).toBe(404);

    const updated = nextEvent(bobSocket, 'message:updated', (p: any) => p.id === message.id);
    const edit = await api(service, `/messages/${message.id}`, {
      method: 'PATCH',
      body: { content: 'typo' },
      token: alice.token,
    });
    expect(edit.status).toBe(200);
    expect(edit.json.data.content).toBe('typo');
    expect(edit.json.data.editedAt).not.toBeNull();
    expect(await updated).toMatchObject({
      id: message.id,
      chatId,
      content: 'typo',
      type: 'text',
      editedAt: edit.json.data.editedAt,
    });

    expect((await api(service, `/messages/${message.id}`, { method: 'DELETE', token: bob.token })).status).toBe(403);
    const deleted = nextEvent(bobSocket, 'message:deleted');
    expect((await api(service, `/messages/${message.id}`, { method: 'DELETE', token: alice.token })).status).toBe(200);
    expect(await deleted).toEqual({ messageId: message.id, chatId });
    const history = await api(service, `/chats/${chatId}/messages`, { token: bob.token });
    expect(history.json.data.map((m: any) => m.id)).not.toContain(message.id);
  });

  it('toggles reactions with counts and reactedByMe as each member sees them', async () => {
    const bobSocket = await socketOf(bob);
    const message = await sendText(alice, chatId, 'react to me');
    const react = (user: TestUser, emoji: string, method = 'POST') =>
      api(
        service,
        method === 'POST'
          ? `/messages/${message.id}/reactions`
          : `/messages/${message.id}/reactions/${encodeURIComponent(emoji)}`,
        {
          method,
          body: method === 'POST' ? { emoji } : undefined,
          token: user.token,
        },
      );

    expect((await react(alice, '👍')).json.data.metadata.reactions).toEqual([
      { emoji: '👍', count: 1, reactedByMe: true },
    ]);
    const bobView = nextEvent(bobSocket, 'message:updated', (p: any) => p.metadata?.reactions?.[0]?.count === 2);
    const both = await react(bob, '👍');
    expect(both.json.data.metadata.reactions).toEqual([{ emoji: '👍', count: 2, reactedByMe: true }]);
    expect((await bobView).metadata.reactions).toEqual([{ emoji: '👍', count: 2, reactedByMe: true }]);
    expect((await react(alice, '👍')).json.data.metadata.reactions[0].count).toBe(2); // a second add is no second vote
    const removed = await react(alice, '👍', 'DELETE');
    expect(removed.json.data.metadata.reactions).toEqual([{ emoji: '👍', count: 1, reactedByMe: false }]);
    expect((await react(carol, '🔥')).status).toBe(403);
    expect((await react(alice, '')).status).toBe(400);
    // Clients cannot forge reactions through metadata.
    const forged = await send(alice, chatId, { content: 'x', metadata: { reactions: [{ emoji: '💰', count: 99 }] } });
    expect(forged.json.data.metadata.reactions).toBeUndefined();
  });

  it('answers translation requests with 503 when no engine is installed, after the usual checks', async () => {
    const message = await sendText(alice, chatId, 'Привет');
    const ask = (user: TestUser, targetLanguage: string) =>
      api(service, `/messages/${message.id}/translate`, { body: { targetLanguage }, token: user.token });
    expect((await ask(carol, 'en')).status).toBe(403);
    expect((await ask(bob, 'de')).status).toBe(400);
    const answer = await ask(bob, 'en');
    expect([answer.status, answer.json.error]).toEqual([503, 'Translation is not available on this server']);
  });

  it('shares a message by an unguessable link that anyone can read, counting views, until revoked', async () => {
    const message = await sendText(alice, chatId, 'Worth sharing');
    const created = await api(service, `/messages/${message.id}/shares`, { body: {}, token: bob.token });
    expect(created.status).toBe(201);
    const share = created.json.data;
    expect(share.token).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(share).toMatchObject({
      viewCount: 0,
      snapshot: { message: { id: message.id, content: 'Worth sharing' }, sender: { username: 'alice' } },
    });
    expect(share.snapshot.sender.email).toBeUndefined();
    expect((await api(service, `/messages/${message.id}/shares`, { body: {}, token: carol.token })).status).toBe(403);

    const read = async () => api(service, `/public/message-shares/${share.token}`);
    expect((await read()).json.data.viewCount).toBe(1);
    const second = await read();
    expect(second.json.data).toMatchObject({
      viewCount: 2,
      snapshot: { message: { content: 'Worth sharing' } },
      delivery: { cloudFile: null },
    });
    expect((await api(service, '/public/message-shares/guessed-token')).status).toBe(404);

    const fileMessage = await send(alice, chatId, {
      content: 'f.bin',
      type: 'file',
      metadata: { fileTransfer: { transferId: 't' } },
    });
    const notShareable = await api(service, `/messages/${fileMessage.json.data.id}/shares`, {
      body: {},
      token: alice.token,
    });
    expect([notShareable.status, notShareable.json.error]).toEqual([400, 'This message cannot be shared']);

    expect((await api(service, `/message-shares/${share.id}`, { method: 'DELETE', token: alice.token })).status).toBe(
      403,
    );
    expect((await api(service, `/message-shares/${share.id}`, { method: 'DELETE', token: bob.token })).status).toBe(
      200,
    );
    expect((await read()).status).toBe(404);
  });

  it('stores uploaded images judged by their bytes and serves them back', async () => {
    for (const [bytes, name, type] of [
      [PNG, 'a.png', 'image/png'],
      [JPEG, 'b.jpg', 'image/jpeg'],
      [GIF, 'c.gif', 'image/gif'],
    ] as [Buffer, string, string][]) {
      const answer = await upload(alice.token, bytes, name, type);
      expect(answer.status, name).toBe(201);
      const url: string = answer.json.data.url;
      expect(url.startsWith(`${service.url}/uploads/images/`), url).toBe(true);
      const served = await fetch(url);
      expect(served.headers.get('content-type')).toBe(type);
      expect(Buffer.from(await served.arrayBuffer()).equals(bytes)).toBe(true);
      // The stored URL is what an image message carries.
      expect((await send(alice, chatId, { content: url, type: 'image' })).status).toBe(201);
    }

    const script = await upload(alice.token, Buffer.from('<script>alert(1)</script>'), 'evil.png', 'image/png');
    expect([script.status, script.json.error]).toEqual([
      400,
      'Unsupported file format. Allowed: JPG, PNG, WEBP, GIF, AVIF.',
    ]);
    const big = await upload(alice.token, Buffer.concat([PNG, Buffer.alloc(5 * 1024 * 1024)]), 'big.png', 'image/png');
    expect([big.status, big.json.error]).toEqual([400, 'File is too large. Maximum size is 5 MB.']);
    expect((await upload(undefined, PNG, 'a.png', 'image/png')).status).toBe(401);

    for (const path of [
      '/uploads/images/..%2Fzelta.db',
      '/uploads/images/zelta.db',
      '/uploads/images/0123456789abcdef0123456789abcdef.exe',
    ]) {
      expect((await fetch(`${service.url}${path}`)).status, path).toBe(404);
    }
    const stored = readdirSync(join(service.dataDir, 'uploads', 'images'));
    expect(stored.filter((name) => /^[0-9a-f]{32}\.(png|jpg|gif)$/.test(name))).toHaveLength(3);
    expect(stored).toHaveLength(3);
  });

  it('answers in the assistant chat between two "message:ai-generating" events', async () => {
    const aliceSocket = await socketOf(alice);
    const opened = await api(service, '/assistant-chat', { body: {}, token: alice.token });
    expect(opened.status).toBe(200);
    const assistant = opened.json.data;
    expect(assistant).toMatchObject({ type: 'assistant', name: 'AI Assistant' });
    expect(assistant.members.map((m: any) => m.userId)).toEqual([alice.id]);
    expect((await api(service, '/assistant-chat', { body: {}, token: alice.token })).json.data.id).toBe(assistant.id);

    const order: string[] = [];
    aliceSocket.on('message:ai-generating', (p: any) =>
      order.push(`generating:${p.chatId === assistant.id}:${p.isGenerating}`),
    );
    aliceSocket.on('message:new', (p: any) => order.push(`new:${p.userId}`));
    const reply = nextEvent(aliceSocket, 'message:new', (p: any) => p.userId === 'assistant');
    await sendText(alice, assistant.id, 'What can you do?');
    const answer = await reply;
    expect(answer).toMatchObject({
      chatId: assistant.id,
      type: 'text',
      user: { id: 'assistant', displayName: 'AI Assistant' },
    });
    expect(answer.content).toContain('Marketplace');
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(order).toEqual([`new:${alice.id}`, 'generating:true:true', 'new:assistant', 'generating:true:false']);
    expect((await api(service, `/chats/${assistant.id}/messages`, { token: alice.token })).json.data).toHaveLength(2);
    expect(
      (await api(service, `/chats/${assistant.id}/members`, { body: { userId: bob.id }, token: alice.token })).status,
    ).toBe(400);
  });

  describe('sent and deleted over the socket', () => {
    const history = async (user: TestUser, chat: string): Promise<any[]> =>
      (await api(service, `/chats/${chat}/messages?limit=200`, { token: user.token })).json.data;
    // What a history holds, without its authors' presence, which moves as sockets come and go.
    const stored = (messages: any[]) => messages.map(({ id, content }) => ({ id, content }));

    it('stores the message, acknowledges it as the HTTP route answers and tells every member', async () => {
      const [aliceSocket, bobSocket] = await Promise.all([socketOf(alice), socketOf(bob)]);
      const earlier = await sendText(bob, chatId, 'earlier');
      const toBob = nextEvent(bobSocket, 'message:new', (p: any) => p.content === 'over the socket');
      const ack = await emitWithAck(aliceSocket, 'message:send', {
        chatId,
        content: 'over the socket',
        replyToId: earlier.id,
      });
      expect(ack).toEqual({
        success: true,
        message: expect.objectContaining({
          chatId,
          userId: alice.id,
          content: 'over the socket',
          type: 'text',
          replyToId: earlier.id,
        }),
      });
      expect(await toBob).toEqual(ack.message);
      expect((await history(bob, chatId)).at(-1)).toEqual(ack.message);
    });

    it('refuses a send the HTTP route refuses, with its error text, and stores nothing', async () => {
      const userSockets = new Map(
        await Promise.all([alice, bob, carol].map(async (user) => [user, await socketOf(user)] as const)),
      );
      const channel = (await api(service, '/channels', { body: { name: 'Socket news' }, token: alice.token })).json.data
        .id;
      expect((await api(service, `/channels/${channel}/join`, { body: {}, token: bob.token })).status).toBe(200);
      const bobSaw = collectEvents(userSockets.get(bob)!, 'message:new');
      const before = [await history(alice, chatId), await history(alice, channel)];
      const cases: [string, TestUser, { chatId: string; content: string }, number, string][] = [
        ['not a member', carol, { chatId, content: 'let me in' }, 403, 'Only members of this chat can do this'],
        [
          'channel subscriber',
          bob,
          { chatId: channel, content: 'hi all' },
          403,
          "Only the channel's owner and admins can post in it",
        ],
        ['unknown chat', alice, { chatId: 'no-such-chat', content: 'hello?' }, 404, 'Chat not found'],
        ['blank text', alice, { chatId, content: '  ' }, 400, 'Message content is required'],
      ];
      for (const [name, user, payload, status, error] of cases) {
        const overHttp = await send(user, payload.chatId, { content: payload.content });
        expect([overHttp.status, overHttp.json.error], name).toEqual([status, error]);
        expect(await emitWithAck(userSockets.get(user)!, 'message:send', payload), name).toEqual({
          success: false,
          error,
        });
      }
      expect([stored(await history(alice, chatId)), stored(await history(alice, channel))]).toEqual(before.map(stored));
      await new Promise((resolve) => setTimeout(resolve, 100));
      expect(bobSaw).toEqual([]);
    });

    it('deletes for the author only and tells the other member with "message:deleted"', async () => {
      const [aliceSocket, bobSocket] = await Promise.all([socketOf(alice), socketOf(bob)]);
      const message = (await emitWithAck(aliceSocket, 'message:send', { chatId, content: 'regret' })).message;
      expect(await emitWithAck(bobSocket, 'message:delete', { messageId: message.id })).toEqual({
        success: false,
        error: 'You can only delete your own messages',
      });
      expect((await history(bob, chatId)).map((m) => m.id)).toContain(message.id);

      const deleted = nextEvent(bobSocket, 'message:deleted');
      expect(await emitWithAck(aliceSocket, 'message:delete', { messageId: message.id })).toEqual({ success: true });
      expect(await deleted).toEqual({ messageId: message.id, chatId });
      expect((await history(bob, chatId)).map((m) => m.id)).not.toContain(message.id);
      expect(await emitWithAck(aliceSocket, 'message:delete', { messageId: message.id })).toEqual({
        success: false,
        error: 'Message not found',
      });
    });

    it('refuses malformed payloads with a clear error and keeps the socket working', async () => {
      const socket = await socketOf(alice);
      const notObject = 'The event payload must be a JSON object';
      const cases: [string, string, unknown[], string][] = [
        ['send with no payload', 'message:send', [], notObject],
        ['send with null', 'message:send', [null], notObject],
        ['send with a bare chat id', 'message:send', [chatId], notObject],
        ['send with a list', 'message:send', [[chatId, 'hi']], notObject],
        ['send without chatId', 'message:send', [{ content: 'hi' }], 'chatId is required'],
        ['send with chatId not text', 'message:send', [{ chatId: 42, content: 'hi' }], 'chatId must be a string'],
        [
          'send with content not text',
          'message:send',
          [{ chatId, content: { text: 'hi' } }],
          'content must be a string',
        ],
        [
          'send with replyToId not text',
          'message:send',
          [{ chatId, content: 'hi', replyToId: 1 }],
          'replyToId must be a string',
        ],
        ['delete with no payload', 'message:delete', [], notObject],
        ['delete with a bare id', 'message:delete', ['some-id'], notObject],
        ['delete without messageId', 'message:delete', [{}], 'messageId is required'],
        ['delete with messageId not text', 'message:delete', [{ messageId: 7 }], 'messageId must be a string'],
      ];
      const before = await history(alice, chatId);
      for (const [name, event, args, error] of cases) {
        expect(await socket.timeout(5_000).emitWithAck(event, ...args), name).toEqual({ success: false, error });
      }
      // Without an acknowledgement asked for, a bad payload is dropped quietly.
      socket.emit('message:send', 'garbage');
      socket.emit('message:delete');

      const ack = await emitWithAck(socket, 'message:send', { chatId, content: 'still here' });
      expect(ack).toMatchObject({ success: true, message: { content: 'still here' } });
      expect(stored(await history(alice, chatId))).toEqual(stored([...before, ack.message]));
    });

    it('is answered by the assistant in its chat, as over HTTP', async () => {
      const socket = await socketOf(alice);
      const assistant = (await api(service, '/assistant-chat', { body: {}, token: alice.token })).json.data.id;
      const answer = nextEvent(socket, 'message:new', (p: any) => p.userId === 'assistant');
      const ack = await emitWithAck(socket, 'message:send', { chatId: assistant, content: 'What can you do?' });
      expect(ack.success).toBe(true);
      expect(await answer).toMatchObject({ chatId: assistant, replyToId: ack.message.id, type: 'text' });
    });
  });
  describe('sent again after a lost answer', () => {
    const history = async (chat: string): Promise<any[]> =>
      (await api(service, `/chats/${chat}/messages?limit=200`, { token: alice.token })).json.data;
    const sendWithKey = (key: string, content: string) =>
      api(service, `/chats/${chatId}/messages`, {
        body: { content },
        token: alice.token,
        headers: { 'Idempotency-Key': key },
      });

    it('stores a message once however often its key is sent, over HTTP and the socket, and tells the members once', async () => {
      const [aliceSocket, bobSocket] = await Promise.all([socketOf(alice), socketOf(bob)]);
      const bobSaw = collectEvents(bobSocket, 'message:new');
      const before = await history(chatId);

      const first = await sendWithKey('http-key-1', 'once over HTTP');
      expect(first.status).toBe(201);
      const again = await sendWithKey('http-key-1', 'once over HTTP');
      expect([again.status, again.json]).toEqual([201, first.json]);
      // The same sender's key names the same message whichever way the repeat comes.
      expect(
        await emitWithAck(aliceSocket, 'message:send', {
          chatId,
          content: 'once over HTTP',
          idempotencyKey: 'http-key-1',
        }),
      ).toEqual({
        success: true,
        message: first.json.data,
      });

      const overSocket = { chatId, content: 'once over the socket', idempotencyKey: 'socket-key-1' };
      const ack = await emitWithAck(aliceSocket, 'message:send', overSocket);
      expect(ack.success).toBe(true);
      expect(await emitWithAck(aliceSocket, 'message:send', overSocket)).toEqual(ack);

      // Another sender's identical key is their own.
      const bobs = await api(service, `/chats/${chatId}/messages`, {
        body: { content: 'mine' },
        token: bob.token,
        headers: { 'Idempotency-Key': 'http-key-1' },
      });
      expect(bobs.status).toBe(201);
      expect(bobs.json.data.id).not.toBe(first.json.data.id);

      expect((await history(chatId)).slice(before.length).map((m) => m.id)).toEqual([
        first.json.data.id,
        ack.message.id,
        bobs.json.data.id,
      ]);
      await waitFor('bob to see the three messages', () => bobSaw.length >= 3);
      const marker = nextEvent(bobSocket, 'message:new', (p: any) => p.content === 'marker');
      await sendText(alice, chatId, 'marker');
      await marker;
      expect(bobSaw.map((m: any) => m.id)).toEqual([
        first.json.data.id,
        ack.message.id,
        bobs.json.data.id,
        expect.any(String),
      ]);
    });

    it('stores one message when the same key is sent many times at once', async () => {
      const aliceSocket = await socketOf(alice);
      const before = await history(chatId);
      const answers = await Promise.all([
        ...Array.from({ length: 6 }, () => sendWithKey('racing-key', 'raced')),
        ...Array.from({ length: 6 }, () =>
          emitWithAck(aliceSocket, 'message:send', { chatId, content: 'raced', idempotencyKey: 'racing-key' }),
        ),
      ]);
      const ids = new Set(answers.map((answer: any) => ('status' in answer ? answer.json.data.id : answer.message.id)));
      expect(ids.size).toBe(1);
      expect((await history(chatId)).slice(before.length).map((m) => m.content)).toEqual(['raced']);
    });

    it('refuses keys that are empty, too long or not text, over HTTP and the socket', async () => {
      const aliceSocket = await socketOf(alice);
      const before = await history(chatId);
      const error = 'The idempotency key must be 1 to 128 printable ASCII characters';
      for (const [name, key] of [
        ['empty', ''],
        ['too long', 'k'.repeat(129)],
      ]) {
        const answer = await sendWithKey(key, 'keyed');
        expect([answer.status, answer.json.error], name).toEqual([400, error]);
        expect(
          await emitWithAck(aliceSocket, 'message:send', { chatId, content: 'keyed', idempotencyKey: key }),
          name,
        ).toEqual({ success: false, error });
      }
      expect(await emitWithAck(aliceSocket, 'message:send', { chatId, content: 'keyed', idempotencyKey: 42 })).toEqual({
        success: false,
        error: 'idempotencyKey must be a string',
      });
      expect((await sendWithKey('k'.repeat(128), 'longest key')).status).toBe(201);
      expect((await history(chatId)).slice(before.length).map((m) => m.content)).toEqual(['longest key']);
    });
  });

  it('stores image addresses only as web addresses or own uploads, normalised', async () => {
    const refused = 'An image message must carry an http(s) address or the path of an uploaded image';
    for (const [name, content] of [
      ['quote breaking out of an attribute', 'http://x/a.png"onerror="alert(1)'],
      ['single quote', "https://x/a.png'onerror='alert(1)"],
      ['angle brackets', 'https://x/<img>.png'],
      ['data address', 'data:image/svg+xml,<svg onload=alert(1)>'],
      ['protocol-relative', '//evil.example/a.png'],
      ['user name in the address', 'https://evil.example@cdn.example/a.png'],
      ['upload path climbing out', '/uploads/images/../../zelta.db'],
      ['upload path with a query', '/uploads/images/0123456789abcdef0123456789abcdef.png?x="><b>'],
      ['some other path', '/uploads/zelta.db'],
    ]) {
      const answer = await send(alice, chatId, { content, type: 'image' });
      expect([answer.status, answer.json.error], name).toEqual([400, refused]);
    }
    const stored = await send(alice, chatId, { content: 'HTTPS://CDN.Example.com/a/../b.png', type: 'image' });
    expect(stored.status).toBe(201);
    expect(stored.json.data.content).toBe('https://cdn.example.com/b.png');
  });
});

describe('socket sends waiting on a busy database', () => {
  let service: ServiceRun;
  const sockets = new SocketPool(() => service);

  beforeAll(async () => {
    // One network thread: anything that blocks it stalls every connection.
    service = await startService(['--quiet', '--threads', '1']);
  });

  afterEach(() => sockets.closeAll());

  afterAll(async () => {
    expect(await service?.stop()).toBe(0);
  });

  it('leaves the network threads serving others while a send waits for the lock', async () => {
    const [alice, bob] = await Promise.all(['alice', 'bob'].map((name) => registerUser(service, name)));
    const chat = (await api(service, `/direct-chat/${bob.id}`, { body: {}, token: alice.token })).json.data.id;
    const socket = await sockets.connect(alice);

    const lock = await holdWriteLock(service.database);
    const sent = emitWithAck(socket, 'message:send', {
      chatId: chat,
      content: 'waits for the lock',
      idempotencyKey: 'busy-1',
    });
    // Let the send reach the service and start waiting before anyone else asks for anything.
    await new Promise((resolve) => setTimeout(resolve, 200));
    // Answered while the send still waits: the lock is released only once this is in.
    const health = await fetch(`${service.url}/health`);
    expect(health.status).toBe(200);
    await lock.release();

    const ack = await sent;
    expect(ack).toMatchObject({ success: true, message: { content: 'waits for the lock' } });
    const history = (await api(service, `/chats/${chat}/messages`, { token: bob.token })).json.data;
    expect(history.map((m: any) => m.content)).toEqual(['waits for the lock']);
  });
});
