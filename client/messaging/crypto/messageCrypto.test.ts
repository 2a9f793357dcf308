import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { browserKeyVault, resetBrowserKeyVault } from '../../foundation/host';
import { useAuthStore } from '../../foundation/session';
import type { Chat } from '../types';
import { DEVICE_ID_KEY, IDENTITY_PRIVATE_KEY, IDENTITY_PUBLIC_KEY, VAULT_IDENTITY_KEY } from './deviceIdentity';
import type { KeyBundle } from './e2eeApi';
import type { E2eeEnvelope } from './envelope';
import {
  decryptForDisplay,
  encryptForChat,
  isEncryptedChat,
  prepareLocalDevice,
  resetMessageCrypto,
  type SealedCandidate,
} from './messageCrypto';

const setup = vi.hoisted(() => ({ keysAsText: false, flags: { chat_e2ee_mvp: true } as Record<string, boolean> }));
const api = vi.hoisted(() => ({
  registerDeviceOnService: vi.fn(),
  fetchKeyBundles: vi.fn(),
  consumePreKeyOnService: vi.fn(),
  enableChatE2eeOnService: vi.fn(),
}));

vi.mock('../../foundation/host', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  keepsDeviceKeysAsText: () => setup.keysAsText,
}));
vi.mock('../../foundation/config', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  isChatFlagEnabled: (name: string) => setup.flags[name] ?? true,
}));
vi.mock('./e2eeApi', () => api);

// Two fixed P-256 identities. The vector below was computed apart from this
// code: AES-256-GCM keyed by the ECDH x-coordinate of Alice's secret and
// Bob's point, IV 01..0c, over the UTF-8 text.
const ALICE = {
  deviceId: 'AliceDevice00001',
  publicJwk: {
    kty: 'EC',
    crv: 'P-256',
    x: 'nIvpN4l1YhfTA2oX4aMRAlpXeMHiz0L4q3iqYjSJe8M',
    y: '3UJCcIXMOmHVyAe2K4zcA5h_dmGAxD_FXtIrUtYF5yM',
  },
  d: 'g8Rg9o_FdN3dii7R7kyh2GebeIY2GqYGh03JA00TSgk',
};
const BOB = {
  deviceId: 'BobDevice0000001',
  publicJwk: {
    kty: 'EC',
    crv: 'P-256',
    x: 'J4wbZtl5wNpBwgVJk_H_MwEh5ai11fjkKHkRQhPkpGc',
    y: 'azKMc5h60o229SlxDKw4MP8pVHT7avvJwEgOZQgvm-U',
  },
  d: 'K6M2VMrpd_isp1r-jwHul1uzhUsE56q9Qrb9miH3yCQ',
};
const VECTOR_TEXT = 'Привет, Bob! 👋';
const VECTOR_CIPHERTEXT = 'jQj4gKQzdFpwcrtbhr_GL1YQjoWpTIQBzkBglPuwqOz_8s_83MuH';
const VECTOR_ENVELOPE: E2eeEnvelope = {
  version: 1,
  algorithm: 'p256-ecdh-aes-gcm-v1',
  senderDeviceId: ALICE.deviceId,
  recipientDeviceId: BOB.deviceId,
  sessionId: 'FRYXGBkaGxwdHg',
  messageIndex: 1,
  nonce: 'AQIDBAUGBwgJCgsM',
  aad: JSON.stringify({ senderPub: ALICE.publicJwk }),
};

type Identity = typeof ALICE;

/** A device that already holds `identity` as the three texts an older version kept. */
function holdIdentityAsText(identity: Identity): void {
  localStorage.setItem(DEVICE_ID_KEY, identity.deviceId);
  localStorage.setItem(IDENTITY_PUBLIC_KEY, JSON.stringify(identity.publicJwk));
  localStorage.setItem(IDENTITY_PRIVATE_KEY, JSON.stringify({ ...identity.publicJwk, d: identity.d }));
}

function signIn(userId: string): void {
  useAuthStore.setState({ user: { id: userId, email: `${userId}@x`, username: userId, role: 'user' } });
}

/** Another installation: empty storage, a new run. */
function freshDevice(): void {
  resetMessageCrypto();
  localStorage.clear();
  globalThis.indexedDB = new IDBFactory();
  resetBrowserKeyVault();
}

const bundleOf = (identity: Identity, extra: Partial<KeyBundle> = {}): KeyBundle => ({
  deviceId: identity.deviceId,
  identityKey: JSON.stringify(identity.publicJwk),
  ...extra,
});

const vectorMessage = (overrides: Partial<SealedCandidate> = {}): SealedCandidate => ({
  chatId: 'c1',
  userId: 'alice',
  content: VECTOR_CIPHERTEXT,
  metadata: { e2ee: VECTOR_ENVELOPE },
  ...overrides,
});

/** Fixed random bytes: 01..0c for a 12-byte draw (the IV), 15..1e for a 10-byte one (the session). */
function fixRandomness() {
  vi.spyOn(crypto, 'getRandomValues').mockImplementation(<T extends ArrayBufferView | null>(array: T): T => {
    const bytes = array as unknown as Uint8Array;
    const first = bytes.length === 12 ? 1 : 21;
    bytes.forEach((_, index) => (bytes[index] = first + index));
    return array;
  });
}

const flip = (text: string, at: number): string =>
  text.slice(0, at) + (text[at] === 'A' ? 'B' : 'A') + text.slice(at + 1);

beforeEach(() => {
  setup.keysAsText = false;
  setup.flags.chat_e2ee_mvp = true;
  freshDevice();
  signIn('alice');
  api.registerDeviceOnService.mockResolvedValue(undefined);
  api.consumePreKeyOnService.mockResolvedValue(undefined);
  api.fetchKeyBundles.mockResolvedValue([bundleOf(BOB)]);
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.clearAllMocks();
  vi.unstubAllGlobals();
});

describe('the wire format', () => {
  it('seals a fixed text with fixed keys and IV into the known ciphertext and envelope', async () => {
    holdIdentityAsText(ALICE);
    fixRandomness();
    const sealed = await encryptForChat('c1', 'bob', VECTOR_TEXT);
    expect(sealed).toEqual({ content: VECTOR_CIPHERTEXT, envelope: VECTOR_ENVELOPE });
    expect(api.fetchKeyBundles).toHaveBeenCalledWith('bob');
  });

  it('opens the known ciphertext on the recipient device', async () => {
    holdIdentityAsText(BOB);
    signIn('bob');
    expect(await decryptForDisplay(vectorMessage(), 'bob')).toBe(VECTOR_TEXT);
  });

  it('round-trips between two devices with fresh keys', async () => {
    const aliceDevice = await prepareLocalDevice();
    api.fetchKeyBundles.mockResolvedValue([bundleOf(BOB)]);
    const sealed = await encryptForChat('c1', 'bob', 'hello Bob');
    expect(sealed.envelope.senderDeviceId).toBe(aliceDevice);
    expect(sealed.envelope.sessionId).toMatch(/^[A-Za-z0-9_-]{14}$/);
    expect(sealed.envelope.nonce).toMatch(/^[A-Za-z0-9_-]{16}$/);

    freshDevice();
    holdIdentityAsText(BOB);
    signIn('bob');
    const message = { chatId: 'c1', userId: 'alice', content: sealed.content, metadata: { e2ee: sealed.envelope } };
    expect(await decryptForDisplay(message, 'bob')).toBe('hello Bob');
  });
});

describe('decryptForDisplay on the recipient device', () => {
  beforeEach(() => {
    holdIdentityAsText(BOB);
    signIn('bob');
  });

  const withEnvelope = (change: Partial<E2eeEnvelope> | ((envelope: E2eeEnvelope) => object)) => ({
    e2ee: typeof change === 'function' ? change(VECTOR_ENVELOPE) : { ...VECTOR_ENVELOPE, ...change },
  });

  it.each<[string, Partial<SealedCandidate>, string]>([
    ['an intact message opens', {}, VECTOR_TEXT],
    [
      'an envelope without nonce is not encryption: the content stays',
      { metadata: withEnvelope(({ nonce: _nonce, ...rest }) => rest) },
      VECTOR_CIPHERTEXT,
    ],
    ['no metadata at all: the content stays', { metadata: undefined }, VECTOR_CIPHERTEXT],
    ['another algorithm', { metadata: withEnvelope({ algorithm: 'p384-ecdh-aes-gcm-v2' }) }, 'Encrypted message'],
    ['an aad that is not JSON', { metadata: withEnvelope({ aad: 'senderPub' }) }, 'Encrypted message'],
    ['an aad without senderPub', { metadata: withEnvelope({ aad: '{"other":1}' }) }, 'Encrypted message'],
    [
      'sealed for another device of the user',
      { metadata: withEnvelope({ recipientDeviceId: 'BobLaptop0000001' }) },
      'Encrypted message',
    ],
    ['tampered ciphertext', { content: flip(VECTOR_CIPHERTEXT, 10) }, 'Encrypted message'],
    ['ciphertext outside the alphabet', { content: `${VECTOR_CIPHERTEXT}$` }, 'Encrypted message'],
    ['tampered nonce', { metadata: withEnvelope({ nonce: flip(VECTOR_ENVELOPE.nonce, 3) }) }, 'Encrypted message'],
  ])('%s', async (_name, overrides, shown) => {
    expect(await decryptForDisplay(vectorMessage(overrides), 'bob')).toBe(shown);
  });

  it('shows the fallback when this device cannot be registered', async () => {
    api.registerDeviceOnService.mockRejectedValue(new Error('offline'));
    expect(await decryptForDisplay(vectorMessage(), 'bob')).toBe('Encrypted message');
  });

  it('shows the given fallback text', async () => {
    const message = vectorMessage({ metadata: withEnvelope({ recipientDeviceId: 'elsewhere' }) });
    expect(await decryptForDisplay(message, 'bob', 'Зашифрованное сообщение')).toBe('Зашифрованное сообщение');
  });
});

describe('the author reads back own messages', () => {
  it('from this run’s memory only', async () => {
    const sealed = await encryptForChat('c1', 'bob', 'note to Bob');
    const own = { chatId: 'c1', userId: 'alice', content: sealed.content, metadata: { e2ee: sealed.envelope } };
    expect(await decryptForDisplay(own, 'alice')).toBe('note to Bob');
    // Another chat with the same envelope is another message.
    expect(await decryptForDisplay({ ...own, chatId: 'c2' }, 'alice')).toBe('Encrypted message');

    resetMessageCrypto(); // a restart
    expect(await decryptForDisplay(own, 'alice')).toBe('Encrypted message');
  });
});

describe('encryptForChat', () => {
  const indices = async (chatId: string, count: number): Promise<number[]> => {
    const sealed = await Promise.all(Array.from({ length: count }, () => encryptForChat(chatId, 'bob', 'x')));
    return sealed.map(({ envelope }) => envelope.messageIndex).sort((a, b) => a - b);
  };

  it('counts messages per chat from 1, concurrent sends included, and stores the counter', async () => {
    expect((await encryptForChat('c1', 'bob', 'first')).envelope.messageIndex).toBe(1);
    expect((await encryptForChat('c1', 'bob', 'second')).envelope.messageIndex).toBe(2);
    expect(await indices('c1', 3)).toEqual([3, 4, 5]);
    expect(await indices('c2', 2)).toEqual([1, 2]);
    // Stored once the page is hidden (or a second after the last send).
    window.dispatchEvent(new Event('pagehide'));
    expect(localStorage.getItem('chat:e2ee:msg-index:c1')).toBe('5');
    expect(localStorage.getItem('chat:e2ee:msg-index:c2')).toBe('2');
  });

  it('never hands out again an index another page stored meanwhile', async () => {
    expect((await encryptForChat('c1', 'bob', 'x')).envelope.messageIndex).toBe(1);
    localStorage.setItem('chat:e2ee:msg-index:c1', '10');
    expect((await encryptForChat('c1', 'bob', 'y')).envelope.messageIndex).toBe(11);
  });

  it('reads a counter that is not a number as 0', async () => {
    localStorage.setItem('chat:e2ee:msg-index:c1', 'garbage');
    expect((await encryptForChat('c1', 'bob', 'x')).envelope.messageIndex).toBe(1);
  });

  it.each<[string, KeyBundle, unknown[] | null]>([
    ['a bundle without a one-time prekey consumes nothing', bundleOf(BOB), null],
    ['a bundle with one reports it consumed', bundleOf(BOB, { oneTimePreKey: { keyId: 7 } }), ['bob', BOB.deviceId, 7]],
  ])('%s', async (_name, bundle, consumed) => {
    api.fetchKeyBundles.mockResolvedValue([bundle, bundleOf(ALICE, { oneTimePreKey: { keyId: 9 } })]);
    const sealed = await encryptForChat('c1', 'bob', 'x');
    expect(sealed.envelope.recipientDeviceId).toBe(BOB.deviceId);
    if (consumed) expect(api.consumePreKeyOnService).toHaveBeenCalledWith(...consumed);
    else expect(api.consumePreKeyOnService).not.toHaveBeenCalled();
  });

  it('neither waits for nor minds a failed consumption', async () => {
    api.fetchKeyBundles.mockResolvedValue([bundleOf(BOB, { oneTimePreKey: { keyId: 3 } })]);
    api.consumePreKeyOnService.mockReturnValue(new Promise(() => undefined));
    await expect(encryptForChat('c1', 'bob', 'x')).resolves.toBeDefined();
    api.consumePreKeyOnService.mockRejectedValue(new Error('gone'));
    await expect(encryptForChat('c1', 'bob', 'y')).resolves.toBeDefined();
  });

  it.each<[string, () => void, string]>([
    [
      'no device of the recipient',
      () => api.fetchKeyBundles.mockResolvedValue([]),
      'Recipient has no registered E2EE device',
    ],
    [
      'no Web Cryptography API',
      () => vi.stubGlobal('crypto', { getRandomValues: crypto.getRandomValues.bind(crypto) }),
      'WebCrypto is unavailable in this environment',
    ],
    ['a refused registration', () => api.registerDeviceOnService.mockRejectedValue(new Error('refused')), 'refused'],
  ])('fails with %s', async (_name, arrange, text) => {
    arrange();
    await expect(encryptForChat('c1', 'bob', 'x')).rejects.toThrow(text);
  });

  it('tries the registration again at the next call after a failure', async () => {
    api.registerDeviceOnService.mockRejectedValueOnce(new Error('offline'));
    await expect(encryptForChat('c1', 'bob', 'x')).rejects.toThrow('offline');
    await expect(encryptForChat('c1', 'bob', 'x')).resolves.toBeDefined();
    expect(api.registerDeviceOnService).toHaveBeenCalledTimes(2);
  });
});

describe('the device identity', () => {
  it.each([
    ['kept as text in the protected store', true],
    ['kept in the browser key vault', false],
  ])('concurrent first uses end with one identity when %s', async (_name, keysAsText) => {
    setup.keysAsText = keysAsText;
    const generate = vi.spyOn(crypto.subtle, 'generateKey');
    const devices = await Promise.all([
      prepareLocalDevice(),
      prepareLocalDevice(),
      encryptForChat('c1', 'bob', 'x').then((sealed) => sealed.envelope.senderDeviceId),
      encryptForChat('c2', 'bob', 'y').then((sealed) => sealed.envelope.senderDeviceId),
    ]);
    expect(new Set(devices).size).toBe(1);
    expect(devices[0]).toMatch(/^[A-Za-z0-9_-]{16}$/);
    expect(generate).toHaveBeenCalledTimes(1);

    resetMessageCrypto(); // a new run finds the same identity
    expect(await prepareLocalDevice()).toBe(devices[0]);
  });

  it('registers the device with its public key', async () => {
    vi.stubGlobal('navigator', { ...navigator, userAgent: `Agent/${'x'.repeat(200)}` });
    const deviceId = await prepareLocalDevice();
    const registration = api.registerDeviceOnService.mock.calls[0][0];
    expect(registration).toEqual({
      deviceId,
      platform: `Agent/${'x'.repeat(114)}`,
      identityKey: registration.identityKey,
      signedPreKey: { keyId: 1, key: registration.identityKey, signature: 'mvp-unsigned' },
      oneTimePreKeys: [],
    });
    expect(JSON.parse(registration.identityKey)).toMatchObject({ kty: 'EC', crv: 'P-256' });
    expect(JSON.parse(registration.identityKey)).not.toHaveProperty('d');
  });

  it('keeps the registration mark per device and account', async () => {
    holdIdentityAsText(ALICE);
    localStorage.setItem(`chat:e2ee:registered:v1:${ALICE.deviceId}`, '1'); // an older mark, without the account
    await prepareLocalDevice();
    expect(api.registerDeviceOnService).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(`chat:e2ee:registered:v1:${ALICE.deviceId}:alice`)).toBe('1');

    resetMessageCrypto();
    await prepareLocalDevice();
    expect(api.registerDeviceOnService).toHaveBeenCalledTimes(1);

    signIn('carol'); // a second account on this installation
    await prepareLocalDevice();
    expect(api.registerDeviceOnService).toHaveBeenCalledTimes(2);
    expect(localStorage.getItem(`chat:e2ee:registered:v1:${ALICE.deviceId}:carol`)).toBe('1');
  });

  it('keeps the three texts where the runtime has a protected store', async () => {
    setup.keysAsText = true;
    const deviceId = await prepareLocalDevice();
    expect(localStorage.getItem(DEVICE_ID_KEY)).toBe(deviceId);
    expect(JSON.parse(localStorage.getItem(IDENTITY_PRIVATE_KEY) ?? '{}')).toHaveProperty('d');
    expect(JSON.parse(localStorage.getItem(IDENTITY_PUBLIC_KEY) ?? '{}')).not.toHaveProperty('d');
  });

  const privateKeyTexts = (): string[] =>
    Object.keys(localStorage).filter((name) => (localStorage.getItem(name) ?? '').includes('"d"'));

  it.each([
    ['a new identity', () => undefined, null],
    ['an identity an older version left in web storage', () => holdIdentityAsText(ALICE), ALICE.deviceId],
  ])('in a browser, %s is a non-extractable key in the vault and no text', async (_name, arrange, expected) => {
    arrange();
    const deviceId = await prepareLocalDevice();
    if (expected) expect(deviceId).toBe(expected);

    expect(privateKeyTexts()).toEqual([]);
    for (const name of [DEVICE_ID_KEY, IDENTITY_PUBLIC_KEY, IDENTITY_PRIVATE_KEY]) {
      expect(localStorage.getItem(name)).toBeNull();
    }
    const stored = await browserKeyVault.get<{ deviceId: string; privateKey: CryptoKey }>(VAULT_IDENTITY_KEY);
    expect(stored?.deviceId).toBe(deviceId);
    expect(stored?.privateKey.extractable).toBe(false);
    await expect(crypto.subtle.exportKey('jwk', stored!.privateKey)).rejects.toThrow();
  });

  it('in a browser, a moved identity still opens what was sealed for it', async () => {
    holdIdentityAsText(BOB);
    signIn('bob');
    await prepareLocalDevice();
    resetMessageCrypto();
    expect(await decryptForDisplay(vectorMessage(), 'bob')).toBe(VECTOR_TEXT);
  });
});

describe('isEncryptedChat', () => {
  const chat = (type: string, e2eeEnabled?: boolean): Pick<Chat, 'type' | 'e2eeEnabled'> => ({ type, e2eeEnabled });

  it.each<[string, boolean, Pick<Chat, 'type' | 'e2eeEnabled'> | undefined, boolean]>([
    ['a switched-on direct chat', true, chat('direct', true), true],
    ['the same chat with the feature off', false, chat('direct', true), false],
    ['a direct chat not switched on', true, chat('direct', false), false],
    ['a group that claims the switch', true, chat('group', true), false],
    ['an unknown chat', true, undefined, false],
  ])('%s', (_name, flag, target, expected) => {
    setup.flags.chat_e2ee_mvp = flag;
    expect(isEncryptedChat(target)).toBe(expected);
  });
});

describe('a sealed edit arriving as "message:updated"', () => {
  it('reads back for its author, whom the event does not name', async () => {
    const { useMessageStore } = await import('../messages/messageStore');
    const { handleMessageUpdated } = await import('../realtime/incomingChat');
    useMessageStore.getState().reset();
    const first = await encryptForChat('c1', 'bob', 'first words');
    useMessageStore.getState().addMessage({
      id: 'm1',
      chatId: 'c1',
      userId: 'alice',
      content: 'first words',
      metadata: { e2ee: first.envelope },
      createdAt: '2026-01-01T00:00:00Z',
    });

    const edit = await encryptForChat('c1', 'bob', 'better words');
    await handleMessageUpdated({ id: 'm1', content: edit.content, metadata: { e2ee: edit.envelope } });
    expect(useMessageStore.getState().getMessagesForChat('c1')[0]).toMatchObject({
      content: 'better words',
      metadata: { e2ee: edit.envelope },
    });
  });
});
