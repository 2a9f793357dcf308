// End-to-end encryption of direct chats: the one place message content
// passes through on its way out to an encrypted chat and on its way in from
// the service or a peer.
//
// The sender derives an AES-GCM key by static ECDH from its own private key
// and the recipient device's public key, and seals the text; the envelope in
// the metadata names both devices and carries the IV and the sender's public
// key. There is no forward secrecy: a key is derived per message from the
// same two pairs. A device cannot open what it sealed for another device, so
// the plaintext of messages sent in this run is kept in memory (never stored)
// for the author to read them back.
import { isChatFlagEnabled } from '../../foundation/config';
import type { Chat, MessageMetadata } from '../types';
import { fromBase64Url, toBase64Url } from './base64url';
import { forgetLoadedIdentity, importPublicKey, randomBytes, subtleCrypto } from './deviceIdentity';
import { consumePreKeyOnService, fetchKeyBundles } from './e2eeApi';
import { E2EE_ALGORITHM, E2EE_ENVELOPE_VERSION, envelopeOf, senderPublicKeyOf, type E2eeEnvelope } from './envelope';
import { forgetRegistrations, readyDevice, signedInUserId } from './localDevice';

export { prepareLocalDevice } from './localDevice';
export type { E2eeEnvelope } from './envelope';

export const ENCRYPTED_FALLBACK_TEXT = 'Encrypted message';
export const WEBCRYPTO_UNAVAILABLE = 'WebCrypto is unavailable in this environment';
export const NO_RECIPIENT_DEVICE = 'Recipient has no registered E2EE device';
export const NO_DIRECT_RECIPIENT = 'Failed to resolve direct chat recipient for E2EE';
export const E2EE_TEXT_ONLY_FAILURE = 'E2EE chat currently supports text messages only';

const IV_BYTES = 12;
const SESSION_ID_BYTES = 10;
const TAG_BITS = 128;

/** Whether messages of `chat` are sent and edited sealed: the feature is on and the direct chat has switched it on. */
export function isEncryptedChat(chat: Pick<Chat, 'type' | 'e2eeEnabled'> | null | undefined): boolean {
  return isChatFlagEnabled('chat_e2ee_mvp') && chat?.type === 'direct' && chat.e2eeEnabled === true;
}

// --- plaintext memory -------------------------------------------------------

const plaintexts = new Map<string, string>();

const memoryKey = (chatId: string, envelope: E2eeEnvelope): string =>
  `${chatId}:${envelope.senderDeviceId}:${envelope.sessionId}:${envelope.messageIndex}`;

// --- per-chat counter ---------------------------------------------------------

export const messageIndexKey = (chatId: string): string => `chat:e2ee:msg-index:${chatId}`;

// Where web storage is refused the counters live for the run only.
const countersInMemory = new Map<string, string>();

function webStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

// Writing web storage costs the engine about 0.1 ms a call, as much as the
// rest of a seal, so counters are written a second after the last send into
// their chat, and at once when the page is hidden. Until then the counter
// waits here; reads take the larger of it and the stored value, so a value
// another page stored meanwhile is never handed out again.
const COUNTER_WRITE_DELAY_MS = 1000;
const unwrittenCounters = new Map<string, number>();
let counterWrite: ReturnType<typeof setTimeout> | null = null;

function writeCounters(): void {
  if (counterWrite !== null) clearTimeout(counterWrite);
  counterWrite = null;
  const storage = webStorage();
  for (const [key, value] of unwrittenCounters) {
    try {
      storage?.setItem(key, String(value));
    } catch {
      countersInMemory.set(key, String(value));
    }
  }
  unwrittenCounters.clear();
}

globalThis.addEventListener?.('pagehide', writeCounters);

function storedCounter(storage: Storage | null, key: string): number {
  const stored = Number(storage ? storage.getItem(key) : countersInMemory.get(key));
  return Number.isFinite(stored) ? Math.trunc(stored) : 0;
}

/**
 * The chat's counter incremented. Read and increment are one synchronous step
 * (no other task runs between them), so no two sends of this page share an
 * index.
 */
function nextMessageIndex(chatId: string): number {
  const key = messageIndexKey(chatId);
  const storage = webStorage();
  const next = Math.max(storedCounter(storage, key), unwrittenCounters.get(key) ?? 0) + 1;
  if (!storage) {
    countersInMemory.set(key, String(next));
    return next;
  }
  unwrittenCounters.set(key, next);
  if (counterWrite !== null) clearTimeout(counterWrite);
  counterWrite = setTimeout(writeCounters, COUNTER_WRITE_DELAY_MS);
  return next;
}

// --- sealing ----------------------------------------------------------------

/** The AES-GCM key two devices share: the raw ECDH secret (x-coordinate), no further derivation. */
async function deriveMessageKey(ownPrivate: CryptoKey, peerPublic: JsonWebKey): Promise<CryptoKey> {
  const subtle = subtleCrypto();
  if (!subtle) throw new Error(WEBCRYPTO_UNAVAILABLE);
  return subtle.deriveKey(
    { name: 'ECDH', public: await importPublicKey(peerPublic) },
    ownPrivate,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

/** Seals `plaintext` for the holder of `peerPublic`; answers the base64url ciphertext with its tag. */
export async function sealText(
  ownPrivate: CryptoKey,
  peerPublic: JsonWebKey,
  iv: Uint8Array<ArrayBuffer>,
  plaintext: string,
): Promise<string> {
  const key = await deriveMessageKey(ownPrivate, peerPublic);
  const sealed = await crypto.subtle.encrypt(
    { name: 'AES-GCM', iv, tagLength: TAG_BITS },
    key,
    new TextEncoder().encode(plaintext),
  );
  return toBase64Url(new Uint8Array(sealed));
}

/** Opens what `sealText` made; rejects when the key, IV or text do not match. */
export async function openText(
  ownPrivate: CryptoKey,
  peerPublic: JsonWebKey,
  nonce: string,
  ciphertext: string,
): Promise<string> {
  const key = await deriveMessageKey(ownPrivate, peerPublic);
  const opened = await crypto.subtle.decrypt(
    { name: 'AES-GCM', iv: fromBase64Url(nonce), tagLength: TAG_BITS },
    key,
    fromBase64Url(ciphertext),
  );
  return new TextDecoder('utf-8', { fatal: true }).decode(opened);
}

export interface SealedMessage {
  /** The ciphertext, base64url: the message's content on the wire. */
  content: string;
  /** The metadata's `e2ee` entry. */
  envelope: E2eeEnvelope;
}

/**
 * Seals `plaintext` for the recipient's first registered device. Fails with
 * "WebCrypto is unavailable in this environment" or "Recipient has no
 * registered E2EE device", or with the failure of registering this device or
 * fetching the recipient's keys.
 */
export async function encryptForChat(
  chatId: string,
  recipientUserId: string,
  plaintext: string,
): Promise<SealedMessage> {
  if (!subtleCrypto()) throw new Error(WEBCRYPTO_UNAVAILABLE);
  const userId = signedInUserId();
  if (!userId) throw new Error('No signed-in user to register the E2EE device for');
  const identity = await readyDevice(userId);
  const [bundle] = await fetchKeyBundles(recipientUserId);
  if (!bundle) throw new Error(NO_RECIPIENT_DEVICE);
  const recipientKey: unknown = JSON.parse(bundle.identityKey);
  if (recipientKey === null || typeof recipientKey !== 'object') throw new Error(NO_RECIPIENT_DEVICE);

  const iv = randomBytes(IV_BYTES);
  const content = await sealText(identity.privateKey, recipientKey as JsonWebKey, iv, plaintext);
  const envelope: E2eeEnvelope = {
    version: E2EE_ENVELOPE_VERSION,
    algorithm: E2EE_ALGORITHM,
    senderDeviceId: identity.deviceId,
    recipientDeviceId: bundle.deviceId,
    sessionId: toBase64Url(randomBytes(SESSION_ID_BYTES)),
    messageIndex: nextMessageIndex(chatId),
    nonce: toBase64Url(iv),
    aad: JSON.stringify({ senderPub: identity.publicJwk }),
  };
  const preKey = bundle.oneTimePreKey;
  if (preKey) {
    consumePreKeyOnService(recipientUserId, bundle.deviceId, preKey.keyId).catch(() => undefined);
  }
  plaintexts.set(memoryKey(chatId, envelope), plaintext);
  return { content, envelope };
}

// --- opening ----------------------------------------------------------------

/** What decryption reads of a message. */
export interface SealedCandidate {
  chatId: string;
  /** The author; empty or absent when unknown. */
  userId?: string | null;
  content: string;
  metadata?: MessageMetadata | null;
}

/**
 * The plaintext of an encrypted message for `userId`, or null when there is
 * none to give: no Web Cryptography API, no usable envelope or another
 * algorithm, the author's own message sealed in another run or on another
 * device, a message sealed for another device, or no sender key. Rejects
 * when registering this device fails or the ciphertext does not open.
 */
export async function decryptMessage(message: SealedCandidate, userId: string | null): Promise<string | null> {
  if (!subtleCrypto()) return null;
  const envelope = envelopeOf(message.metadata);
  if (!envelope || envelope.algorithm !== E2EE_ALGORITHM) return null;
  if (!userId) return null;
  if (message.userId === userId) return plaintexts.get(memoryKey(message.chatId, envelope)) ?? null;
  const identity = await readyDevice(userId);
  if (envelope.recipientDeviceId !== identity.deviceId) return null;
  const senderPub = senderPublicKeyOf(envelope);
  if (!senderPub) return null;
  return openText(identity.privateKey, senderPub, envelope.nonce, message.content);
}

/**
 * The text to show for a message: its content when it carries no usable
 * envelope, else its plaintext, else `fallback`. Never rejects.
 */
export async function decryptForDisplay(
  message: SealedCandidate,
  userId: string | null,
  fallback: string = ENCRYPTED_FALLBACK_TEXT,
): Promise<string> {
  if (!envelopeOf(message.metadata)) return message.content;
  try {
    return (await decryptMessage(message, userId)) || fallback;
  } catch {
    return fallback;
  }
}

/**
 * True for a message this device cannot read: it carries an envelope and its
 * content is the fallback. Screens show the fallback in the reader's language.
 */
export function isUnreadableSealed(message: { content: string; metadata?: { e2ee?: unknown } | null }): boolean {
  return message.content === ENCRYPTED_FALLBACK_TEXT && envelopeOf(message.metadata) !== null;
}

/** Forgets the plaintexts, the loaded identity and the registrations this page knows (sign-out, tests). */
export function resetMessageCrypto(): void {
  plaintexts.clear();
  writeCounters();
  countersInMemory.clear();
  forgetLoadedIdentity();
  forgetRegistrations();
}
