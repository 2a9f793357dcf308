// Lists kept encrypted at rest: AES-GCM over the UTF-8 JSON text of the list,
// with a fresh 12-byte IV per record. The 16-byte tag travels at the end of
// the ciphertext, as Web Crypto produces it.

import { base64ToBytes, bytesToBase64 } from '../crypto/base64url';

export { base64ToBytes, bytesToBase64 };

export interface EncryptedPayload {
  version: 1;
  algorithm: 'AES-GCM';
  /** Standard Base64 with padding. */
  iv: string;
  ciphertext: string;
}

const IV_BYTES = 12;

/** True where encryption at rest can work at all: Web Crypto and the Base64 functions. */
export function canEncryptAtRest(): boolean {
  return (
    typeof globalThis.crypto?.subtle?.encrypt === 'function' &&
    typeof globalThis.crypto.getRandomValues === 'function' &&
    typeof globalThis.btoa === 'function' &&
    typeof globalThis.atob === 'function'
  );
}

export async function sealList(key: CryptoKey, list: readonly unknown[]): Promise<EncryptedPayload> {
  const iv = crypto.getRandomValues(new Uint8Array(IV_BYTES));
  const plaintext = new TextEncoder().encode(JSON.stringify(list));
  const ciphertext = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, plaintext));
  return { version: 1, algorithm: 'AES-GCM', iv: bytesToBase64(iv), ciphertext: bytesToBase64(ciphertext) };
}

/**
 * The list a payload holds, or null when it cannot be opened: another
 * version or algorithm, no key, a wrong key or altered bytes, or a text that
 * is not the JSON of a list.
 */
export async function openList(key: CryptoKey | null, payload: unknown): Promise<unknown[] | null> {
  if (!key || typeof payload !== 'object' || payload === null) return null;
  const { version, algorithm, iv, ciphertext } = payload as Partial<Record<keyof EncryptedPayload, unknown>>;
  if (version !== 1 || algorithm !== 'AES-GCM' || typeof iv !== 'string' || typeof ciphertext !== 'string') {
    return null;
  }
  try {
    const plaintext = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: base64ToBytes(iv) },
      key,
      base64ToBytes(ciphertext),
    );
    const list: unknown = JSON.parse(new TextDecoder().decode(plaintext));
    return Array.isArray(list) ? list : null;
  } catch {
    return null;
  }
}
