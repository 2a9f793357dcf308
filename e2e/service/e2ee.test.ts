import { webcrypto } from 'node:crypto';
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

// A device's identity as a browser makes one: an ECDH P-256 key pair exported as JSON Web Keys.
async function identity(): Promise<{ publicJwk: JsonWebKey; privateJwk: JsonWebKey }> {
  const pair = await webcrypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits']);
  return {
    publicJwk: await webcrypto.subtle.exportKey('jwk', pair.publicKey),
    privateJwk: await webcrypto.subtle.exportKey('jwk', pair.privateKey),
  };
}

function registration(deviceId: string, publicJwk: JsonWebKey, oneTimePreKeys: { keyId: number; key: string }[] = []) {
  const identityKey = JSON.stringify(publicJwk);
  return {
    deviceId,
    platform: 'Mozilla/5.0 (X11; Linux x86_64) e2e',
    identityKey,
    signedPreKey: { keyId: 1, key: identityKey, signature: 'mvp-unsigned' },
    oneTimePreKeys,
  };
}

// An envelope as the client seals one; the content beside it is ciphertext in unpadded base64url.
function envelope(nonce = 'bm9uY2Utbm9uY2Ut') {
  return {
    version: 1,
    algorithm: 'p256-ecdh-aes-gcm-v1',
    senderDeviceId: 'AliceDevice00001',
    recipientDeviceId: 'BobDevice0000001',
    sessionId: 'c2Vzc2lvbi1pZA',
    messageIndex: 1,
    nonce,
    aad: '{"senderPub":{}}',
  };
}
const CIPHERTEXT = 'q83vEjRWeJASNFZ4kKvN7w-_';

describe('end-to-end encryption on the service', () => {
  let service: ServiceRun;
  let alice: TestUser;
  let bob: TestUser;
  let carol: TestUser;
  let chatId: string;
  let groupId: string;
  let alicePublic: JsonWebKey;
  const sockets = new SocketPool(() => service);

  const register = (user: TestUser, body: unknown) =>
    api(service, '/e2ee/devices/register', { body, token: user.token });
  const bundlesOf = async (user: TestUser, ownerId: string) => {
    const answer = await api(service, `/e2ee/prekeys/${ownerId}`, { token: user.token });
    expect(answer.status, JSON.stringify(answer.json)).toBe(200);
    return answer.json.data.bundles as any[];
  };
  const consume = (user: TestUser, ownerUserId: string, deviceId: string, keyId: number) =>
    api(service, '/e2ee/prekeys/consume', { body: { ownerUserId, deviceId, keyId }, token: user.token });
  const enable = (user: TestUser, chat: string) =>
    api(service, `/e2ee/chats/${chat}/enable`, { body: {}, token: user.token });
  const send = (user: TestUser, chat: string, body: Record<string, unknown>) =>
    api(service, `/chats/${chat}/messages`, { body, token: user.token });
  const edit = (user: TestUser, messageId: string, body: Record<string, unknown>) =>
    api(service, `/messages/${messageId}`, { method: 'PATCH', body, token: user.token });

  beforeAll(async () => {
    service = await startService(['--quiet']);
    [alice, bob, carol] = await Promise.all(['alice', 'bob', 'carol'].map((name) => registerUser(service, name)));
    chatId = (await api(service, `/direct-chat/${bob.id}`, { body: {}, token: alice.token })).json.data.id;
    groupId = (
      await api(service, '/chats', { body: { type: 'group', name: 'Plain', memberIds: [bob.id] }, token: alice.token })
    ).json.data.id;
    alicePublic = (await identity()).publicJwk;
  });

  afterEach(() => sockets.closeAll());

  afterAll(async () => {
    expect(await service?.stop()).toBe(0);
  });

  it('answers 401 on every route without a session', async () => {
    const calls: [string, string, string, unknown][] = [
      ['register', 'POST', '/e2ee/devices/register', registration('NoSession', alicePublic)],
      ['bundles', 'GET', `/e2ee/prekeys/${alice.id}`, undefined],
      ['consume', 'POST', '/e2ee/prekeys/consume', { ownerUserId: alice.id, deviceId: 'd', keyId: 1 }],
      ['enable', 'POST', `/e2ee/chats/${chatId}/enable`, {}],
    ];
    for (const [name, method, path, body] of calls) {
      for (const token of [undefined, 'forged']) {
        const answer = await api(service, path, { method, body, token });
        expect(answer.status, `${name} with ${token ?? 'no token'}`).toBe(401);
      }
    }
    expect(await bundlesOf(bob, alice.id)).toEqual([]);
  });

  it('serves the newest registration first with one unused prekey, and consumes each prekey once', async () => {
    const laptop = registration('AliceLaptop', alicePublic, [
      { keyId: 2, key: 'two' },
      { keyId: 1, key: 'one' },
    ]);
    const registered = await register(alice, laptop);
    expect([registered.status, registered.json.data]).toEqual([200, { deviceId: 'AliceLaptop' }]);
    expect((await register(alice, registration('AlicePhone', alicePublic))).status).toBe(200);
    expect((await bundlesOf(bob, alice.id)).map((b) => [b.deviceId, b.oneTimePreKey ?? null])).toEqual([
      ['AlicePhone', null],
      ['AliceLaptop', { keyId: 1, key: 'one' }],
    ]);

    // The laptop lost its identity and registers again: new messages must go to its new key.
    const renewed = (await identity()).publicJwk;
    expect((await register(alice, registration('AliceLaptop', renewed, [{ keyId: 5, key: 'five' }]))).status).toBe(200);
    const [first, second] = await bundlesOf(bob, alice.id);
    expect(first).toMatchObject({
      deviceId: 'AliceLaptop',
      identityKey: JSON.stringify(renewed),
      oneTimePreKey: { keyId: 5, key: 'five' },
    });
    expect(second.deviceId).toBe('AlicePhone');

    const steps: [string, TestUser, number, string, number][] = [
      ['first use', bob, 200, 'AliceLaptop', 5],
      ['second use', bob, 404, 'AliceLaptop', 5],
      ['a key of the old identity', carol, 404, 'AliceLaptop', 1],
      ['unknown device', bob, 404, 'NoSuchDevice', 5],
    ];
    for (const [name, user, status, deviceId, keyId] of steps) {
      const answer = await consume(user, alice.id, deviceId, keyId);
      expect(answer.status, name).toBe(status);
      if (status === 404) {
        expect(answer.json.error, name).toBe('No such one-time prekey, or it has been used already');
      }
    }
    expect((await bundlesOf(bob, alice.id))[0].oneTimePreKey).toBeUndefined();

    // Two senders using the same key at once: exactly one of them gets it.
    expect((await register(carol, registration('CarolDevice', alicePublic, [{ keyId: 9, key: 'nine' }]))).status).toBe(
      200,
    );
    const raced = await Promise.all([
      consume(alice, carol.id, 'CarolDevice', 9),
      consume(bob, carol.id, 'CarolDevice', 9),
    ]);
    expect(raced.map((answer) => answer.status).sort()).toEqual([200, 404]);

    const unknown = await api(service, '/e2ee/prekeys/no-such-user', { token: bob.token });
    expect([unknown.status, unknown.json.error]).toEqual([404, 'User not found']);
  });

  it('refuses malformed registrations with a clear error and stores nothing', async () => {
    const { publicJwk, privateJwk } = await identity();
    const valid = registration('BobDevice', publicJwk);
    const withKey = (identityKey: unknown) => ({ ...valid, identityKey });
    const badDevice = 'deviceId must be 1 to 64 characters of A-Z, a-z, 0-9, - and _';
    const notP256 = 'identityKey must be an EC key on the P-256 curve (kty "EC", crv "P-256")';
    const badCoordinates = 'identityKey x and y must each be 32 bytes in unpadded base64url';
    const badSigned =
      'signedPreKey must be an object with keyId (a whole number of 0 or more), key (non-empty text) and ' +
      'signature (text), each text at most 4096 bytes';
    const badOneTime =
      'oneTimePreKeys must be a list of objects with keyId (a whole number of 0 or more) and key (non-empty text ' +
      'of at most 4096 bytes)';
    const cases: [string, unknown, string][] = [
      ['body a list', [valid], 'Request body must be a JSON object'],
      ['empty device id', { ...valid, deviceId: '' }, badDevice],
      ['device id of 65 characters', { ...valid, deviceId: 'a'.repeat(65) }, badDevice],
      ['device id with a plus', { ...valid, deviceId: 'Bob+Device' }, badDevice],
      ['no platform', { ...valid, platform: undefined }, 'platform must be text of at most 512 bytes'],
      [
        'private key',
        withKey(JSON.stringify(privateJwk)),
        'identityKey must be a public key: it must not carry the private part "d"',
      ],
      ['key object instead of text', withKey(publicJwk), 'identityKey must be the JSON text of a public JSON Web Key'],
      ['not JSON', withKey('EC P-256'), 'identityKey must be valid JSON text'],
      ['wrong curve', withKey(JSON.stringify({ ...publicJwk, crv: 'P-384' })), notP256],
      [
        'x of 31 bytes',
        withKey(
          JSON.stringify({
            ...publicJwk,
            x: Buffer.from(publicJwk.x!, 'base64url').subarray(0, 31).toString('base64url'),
          }),
        ),
        badCoordinates,
      ],
      [
        'x in standard base64',
        withKey(JSON.stringify({ ...publicJwk, x: Buffer.from(publicJwk.x!, 'base64url').toString('base64') })),
        badCoordinates,
      ],
      [
        'not on the curve',
        withKey(JSON.stringify({ ...publicJwk, y: publicJwk.x })),
        'identityKey is not a point on the P-256 curve',
      ],
      ['signed prekey missing', { ...valid, signedPreKey: undefined }, badSigned],
      ['signed prekey id negative', { ...valid, signedPreKey: { ...valid.signedPreKey, keyId: -1 } }, badSigned],
      ['one-time prekeys not a list', { ...valid, oneTimePreKeys: { keyId: 1, key: 'k' } }, badOneTime],
      ['one-time prekey id as text', { ...valid, oneTimePreKeys: [{ keyId: '1', key: 'k' }] }, badOneTime],
      [
        'repeated one-time prekey id',
        {
          ...valid,
          oneTimePreKeys: [
            { keyId: 1, key: 'a' },
            { keyId: 1, key: 'b' },
          ],
        },
        'oneTimePreKeys must not repeat a keyId',
      ],
      [
        'too many one-time prekeys',
        { ...valid, oneTimePreKeys: Array.from({ length: 101 }, (_, keyId) => ({ keyId, key: `k${keyId}` })) },
        'oneTimePreKeys may hold at most 100 keys',
      ],
    ];
    for (const [name, body, error] of cases) {
      const answer = await register(bob, body);
      expect([answer.status, answer.json.error], name).toEqual([400, error]);
    }
    const consumeCases: [string, unknown, string][] = [
      ['no owner', { deviceId: 'd', keyId: 1 }, 'ownerUserId is required'],
      [
        'key id a fraction',
        { ownerUserId: alice.id, deviceId: 'd', keyId: 1.5 },
        'keyId must be a whole number of 0 or more',
      ],
    ];
    for (const [name, body, error] of consumeCases) {
      const answer = await api(service, '/e2ee/prekeys/consume', { body, token: bob.token });
      expect([answer.status, answer.json.error], name).toEqual([400, error]);
    }
    expect(await bundlesOf(alice, bob.id)).toEqual([]);
  });

  it('switches a direct chat on for both members, once, and refuses others', async () => {
    const [aliceSocket, bobSocket] = await Promise.all([sockets.connect(alice), sockets.connect(bob)]);
    const aliceSaw = collectEvents(aliceSocket, 'chat:e2ee-enabled');
    const bobSaw = collectEvents(bobSocket, 'chat:e2ee-enabled');
    const refusals: [string, TestUser, string, number, string][] = [
      ['not a member', carol, chatId, 403, 'Only members of this chat can do this'],
      ['group chat', alice, groupId, 400, 'Only direct chats can be end-to-end encrypted'],
      ['unknown chat', alice, 'no-such-chat', 404, 'Chat not found'],
    ];
    for (const [name, user, chat, status, error] of refusals) {
      const answer = await enable(user, chat);
      expect([answer.status, answer.json.error], name).toEqual([status, error]);
    }

    const toBob = nextEvent(bobSocket, 'chat:e2ee-enabled');
    const enabled = await enable(alice, chatId);
    expect([enabled.status, enabled.json.data]).toEqual([200, { chatId, e2eeEnabled: true }]);
    expect(await toBob).toEqual({ chatId, e2eeEnabled: true });
    const again = await enable(bob, chatId);
    expect([again.status, again.json.data]).toEqual([200, { chatId, e2eeEnabled: true }]);
    expect((await api(service, `/chats/${chatId}`, { token: bob.token })).json.data.e2eeEnabled).toBe(true);
    expect((await api(service, `/chats/${groupId}`, { token: bob.token })).json.data.e2eeEnabled).toBe(false);

    // Both members of a new chat switching it on at once: each device hears of it once.
    const withCarol = (await api(service, `/direct-chat/${carol.id}`, { body: {}, token: bob.token })).json.data.id;
    const carolSaw = collectEvents(await sockets.connect(carol), 'chat:e2ee-enabled');
    const both = await Promise.all([enable(bob, withCarol), enable(carol, withCarol)]);
    expect(both.map((answer) => answer.status)).toEqual([200, 200]);
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(aliceSaw).toEqual([{ chatId, e2eeEnabled: true }]);
    expect(bobSaw).toEqual([
      { chatId, e2eeEnabled: true },
      { chatId: withCarol, e2eeEnabled: true },
    ]);
    expect(carolSaw).toEqual([{ chatId: withCarol, e2eeEnabled: true }]);
  });

  it('stores and relays enveloped messages over HTTP and the socket, and refuses malformed ones alike', async () => {
    const [aliceSocket, bobSocket] = await Promise.all([sockets.connect(alice), sockets.connect(bob)]);
    const overHttp = nextEvent(bobSocket, 'message:new', (m: any) => m.content === CIPHERTEXT);
    const sent = await send(alice, chatId, { content: CIPHERTEXT, metadata: { e2ee: envelope() } });
    expect(sent.status, JSON.stringify(sent.json)).toBe(201);
    expect(sent.json.data.metadata.e2ee).toEqual(envelope());
    expect((await overHttp).metadata.e2ee).toEqual(envelope());

    const overSocket = nextEvent(bobSocket, 'message:new', (m: any) => m.content === `${CIPHERTEXT}AA`);
    const ack = await emitWithAck(aliceSocket, 'message:send', {
      chatId,
      content: `${CIPHERTEXT}AA`,
      replyToId: null,
      idempotencyKey: 'e2ee-socket-1',
      metadata: { e2ee: envelope('c29ja2V0LW5vbmNl') },
    });
    expect(ack).toMatchObject({ success: true, message: { metadata: { e2ee: envelope('c29ja2V0LW5vbmNl') } } });
    expect(await overSocket).toEqual(ack.message);

    const withoutNonce: Record<string, unknown> = envelope();
    delete withoutNonce.nonce;
    const badCiphertext = "An encrypted message's content must be non-empty unpadded base64url text";
    const cases: [string, string, unknown, string][] = [
      ['envelope not an object', CIPHERTEXT, 'sealed', 'metadata.e2ee must be a JSON object'],
      ['envelope null', CIPHERTEXT, null, 'metadata.e2ee must be a JSON object'],
      ['no nonce', CIPHERTEXT, withoutNonce, 'metadata.e2ee.nonce must be non-empty text'],
      [
        'empty recipient device',
        CIPHERTEXT,
        { ...envelope(), recipientDeviceId: '' },
        'metadata.e2ee.recipientDeviceId must be non-empty text',
      ],
      [
        'algorithm a number',
        CIPHERTEXT,
        { ...envelope(), algorithm: 1 },
        'metadata.e2ee.algorithm must be non-empty text',
      ],
      ['plaintext content', 'hello bob', envelope(), badCiphertext],
      ['standard base64 content', 'q83vEjRWeJASNFZ4kKvN7w+/', envelope(), badCiphertext],
    ];
    const bobSaw = collectEvents(bobSocket, 'message:new');
    for (const [name, content, e2ee, error] of cases) {
      const http = await send(alice, chatId, { content, metadata: { e2ee } });
      expect([http.status, http.json.error], `${name} over HTTP`).toEqual([400, error]);
      const socket = await emitWithAck(aliceSocket, 'message:send', { chatId, content, metadata: { e2ee } });
      expect(socket, `${name} over the socket`).toEqual({ success: false, error });
    }
    const elsewhere: [string, string, Record<string, unknown>, string][] = [
      [
        'group chat',
        groupId,
        { content: CIPHERTEXT, metadata: { e2ee: envelope() } },
        'Encrypted messages can only be sent in direct chats',
      ],
      [
        'image',
        chatId,
        { content: CIPHERTEXT, type: 'image', metadata: { e2ee: envelope() } },
        'An image message must carry an http(s) address or the path of an uploaded image',
      ],
      [
        'file notice',
        chatId,
        { content: CIPHERTEXT, type: 'file', metadata: { e2ee: envelope() } },
        'Only text messages can be encrypted',
      ],
    ];
    for (const [name, chat, body, error] of elsewhere) {
      const http = await send(alice, chat, body);
      expect([http.status, http.json.error], name).toEqual([400, error]);
    }
    const assistant = (await api(service, '/assistant-chat', { body: {}, token: alice.token })).json.data.id;
    const toAssistant = await emitWithAck(aliceSocket, 'message:send', {
      chatId: assistant,
      content: CIPHERTEXT,
      metadata: { e2ee: envelope() },
    });
    expect(toAssistant).toEqual({ success: false, error: 'Encrypted messages can only be sent in direct chats' });
    // Over the socket only the envelope is taken from metadata, as before.
    const plain = await emitWithAck(aliceSocket, 'message:send', {
      chatId,
      content: 'plain words',
      metadata: { pinned: true },
    });
    expect(plain).toMatchObject({ success: true, message: { content: 'plain words' } });
    expect(plain.message.metadata).toEqual({});
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(bobSaw.map((m) => m.content)).toEqual(['plain words']);
  });

  it('edits an enveloped message only with a new envelope, and never translates it', async () => {
    const bobSocket = await sockets.connect(bob);
    const sealed = (await send(alice, chatId, { content: CIPHERTEXT, metadata: { e2ee: envelope() } })).json.data;
    const plain = (await send(alice, chatId, { content: 'plain' })).json.data;

    const refusals: [string, string, Record<string, unknown>, string][] = [
      [
        'new content without an envelope',
        sealed.id,
        { content: 'UmVzZWFsZWQ' },
        'An encrypted message can only be edited with new content sealed in a new metadata.e2ee',
      ],
      [
        'other metadata without an envelope',
        sealed.id,
        { content: 'UmVzZWFsZWQ', metadata: { pinned: true } },
        'An encrypted message can only be edited with new content sealed in a new metadata.e2ee',
      ],
      [
        'plaintext under a new envelope',
        sealed.id,
        { content: 'in the clear', metadata: { e2ee: envelope('bmV3LW5vbmNl') } },
        "An encrypted message's content must be non-empty unpadded base64url text",
      ],
      [
        'an envelope without a nonce',
        sealed.id,
        { content: 'UmVzZWFsZWQ', metadata: { e2ee: { ...envelope(), nonce: '' } } },
        'metadata.e2ee.nonce must be non-empty text',
      ],
      [
        'a plain message sealed afterwards',
        plain.id,
        { content: 'UmVzZWFsZWQ', metadata: { e2ee: envelope() } },
        'A message sent in plain text cannot be edited into an encrypted one',
      ],
      ['metadata not an object', plain.id, { content: 'x', metadata: 'e2ee' }, 'metadata must be a JSON object'],
    ];
    for (const [name, id, body, error] of refusals) {
      const answer = await edit(alice, id, body);
      expect([answer.status, answer.json.error], name).toEqual([400, error]);
    }

    const updated = nextEvent(bobSocket, 'message:updated', (m: any) => m.id === sealed.id);
    const resealed = await edit(alice, sealed.id, {
      content: 'UmVzZWFsZWQ',
      metadata: { e2ee: envelope('bmV3LW5vbmNl') },
    });
    expect(resealed.status, JSON.stringify(resealed.json)).toBe(200);
    expect(resealed.json.data).toMatchObject({ content: 'UmVzZWFsZWQ', metadata: { e2ee: envelope('bmV3LW5vbmNl') } });
    expect(resealed.json.data.editedAt).not.toBeNull();
    expect(await updated).toMatchObject({ content: 'UmVzZWFsZWQ', metadata: { e2ee: envelope('bmV3LW5vbmNl') } });
    const history = (await api(service, `/chats/${chatId}/messages?limit=200`, { token: bob.token })).json.data;
    expect(history.find((m: any) => m.id === sealed.id)).toMatchObject({
      content: 'UmVzZWFsZWQ',
      metadata: { e2ee: envelope('bmV3LW5vbmNl') },
    });

    const plainEdit = await edit(alice, plain.id, { content: 'plainer' });
    expect([plainEdit.status, plainEdit.json.data.content, plainEdit.json.data.metadata]).toEqual([200, 'plainer', {}]);

    const translate = (id: string) =>
      api(service, `/messages/${id}/translate`, { body: { targetLanguage: 'en' }, token: bob.token });
    const refused = await translate(sealed.id);
    expect([refused.status, refused.json.error]).toEqual([400, 'Encrypted messages cannot be translated']);
    expect((await translate(plain.id)).status).toBe(503);
  });
});
