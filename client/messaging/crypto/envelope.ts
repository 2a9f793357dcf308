// The end-to-end envelope: the `e2ee` entry of an encrypted message's
// metadata, naming the devices, the per-message session and the AES-GCM
// initialisation vector. The message's content is the ciphertext.

export const E2EE_ALGORITHM = 'p256-ecdh-aes-gcm-v1';
export const E2EE_ENVELOPE_VERSION = 1;

export interface E2eeEnvelope {
  version: number;
  algorithm: string;
  senderDeviceId: string;
  recipientDeviceId: string;
  /** 10 random bytes, base64url; new for every message. */
  sessionId: string;
  /** The sender device's counter for the chat after increment, from 1. */
  messageIndex: number;
  /** The 12-byte AES-GCM initialisation vector, base64url. */
  nonce: string;
  /** JSON text of `{ senderPub }`, the sender's public JSON Web Key. */
  aad: string;
}

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

/**
 * The envelope of a message's metadata when it is usable (algorithm, both
 * device ids and the nonce present); null otherwise, and such a message is
 * not treated as encrypted. Missing optional fields take their defaults:
 * version 1, session "", index 0, aad "".
 */
export function envelopeOf(metadata: { e2ee?: unknown } | null | undefined): E2eeEnvelope | null {
  const entry = metadata?.e2ee;
  if (entry === null || typeof entry !== 'object') return null;
  const fields = entry as Record<string, unknown>;
  const algorithm = text(fields.algorithm);
  const senderDeviceId = text(fields.senderDeviceId);
  const recipientDeviceId = text(fields.recipientDeviceId);
  const nonce = text(fields.nonce);
  if (!algorithm || !senderDeviceId || !recipientDeviceId || !nonce) return null;
  return {
    version: typeof fields.version === 'number' ? fields.version : E2EE_ENVELOPE_VERSION,
    algorithm,
    senderDeviceId,
    recipientDeviceId,
    sessionId: typeof fields.sessionId === 'string' ? fields.sessionId : '',
    messageIndex: typeof fields.messageIndex === 'number' ? fields.messageIndex : 0,
    nonce,
    aad: typeof fields.aad === 'string' ? fields.aad : '',
  };
}

/** The sender's public key named by the envelope's `aad`, or null when it is missing or unreadable. */
export function senderPublicKeyOf(envelope: E2eeEnvelope): JsonWebKey | null {
  try {
    const parsed: unknown = JSON.parse(envelope.aad);
    const senderPub = (parsed as { senderPub?: unknown } | null)?.senderPub;
    return senderPub !== null && typeof senderPub === 'object' ? (senderPub as JsonWebKey) : null;
  } catch {
    return null;
  }
}
