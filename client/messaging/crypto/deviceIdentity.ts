// The installation's end-to-end identity: a device id and one ECDH P-256 key
// pair. Where the runtime has a protected store (desktop and mobile hosts)
// it is kept there as three texts, the private key as a JSON Web Key. In a
// browser the store would be web local storage, readable by any script of
// the origin, so there the identity is one record in the browser key vault
// whose private key is a non-extractable `CryptoKey`; a text identity left
// in web local storage by an older version moves into the vault on first use.
//
// Making an identity runs under one lock shared by the origin's pages and
// reads the storage again inside it, so concurrent first uses (several sends,
// two windows) all end with the identity the first of them stored.
import { PlatformStorage, browserKeyVault, keepsDeviceKeysAsText, withDeviceKeyLock } from '../../foundation/host';
import { toBase64Url } from './base64url';

export const DEVICE_ID_KEY = 'chat:e2ee:device-id:v1';
export const IDENTITY_PUBLIC_KEY = 'chat:e2ee:identity-pub:v1';
export const IDENTITY_PRIVATE_KEY = 'chat:e2ee:identity-priv:v1';
/** The browser key vault's record of the identity. */
export const VAULT_IDENTITY_KEY = 'chat:e2ee:identity:v1';
const IDENTITY_LOCK = 'chat:e2ee:identity';
const TEXT_NAMES = [DEVICE_ID_KEY, IDENTITY_PUBLIC_KEY, IDENTITY_PRIVATE_KEY] as const;

const ECDH_P256 = { name: 'ECDH', namedCurve: 'P-256' } as const;
const DEVICE_ID_BYTES = 12;

export interface DeviceIdentity {
  /** 12 random bytes, base64url (16 characters). */
  deviceId: string;
  publicJwk: JsonWebKey;
  /** Usable for key derivation only; never extractable. */
  privateKey: CryptoKey;
}

export function subtleCrypto(): SubtleCrypto | null {
  return globalThis.crypto?.subtle ?? null;
}

export function randomBytes(length: number): Uint8Array<ArrayBuffer> {
  return crypto.getRandomValues(new Uint8Array(length));
}

function requireSubtle(): SubtleCrypto {
  const subtle = subtleCrypto();
  if (!subtle) throw new Error('WebCrypto is unavailable in this environment');
  return subtle;
}

// Only the curve point (and the secret) are imported: a key written by
// another implementation may carry `ext` or `key_ops` that would refuse the
// flags asked for here.
export function importPublicKey(jwk: JsonWebKey): Promise<CryptoKey> {
  const { kty, crv, x, y } = jwk;
  return requireSubtle().importKey('jwk', { kty, crv, x, y }, ECDH_P256, true, []);
}

export function importPrivateKey(jwk: JsonWebKey): Promise<CryptoKey> {
  const { kty, crv, x, y, d } = jwk;
  return requireSubtle().importKey('jwk', { kty, crv, x, y, d }, ECDH_P256, false, ['deriveKey']);
}

function parseJwk(text: string): JsonWebKey | null {
  try {
    const parsed: unknown = JSON.parse(text);
    return parsed !== null && typeof parsed === 'object' ? (parsed as JsonWebKey) : null;
  } catch {
    return null;
  }
}

/** The identity the three texts describe, or null when one is missing or unusable. */
async function identityFromTexts(texts: readonly (string | null)[]): Promise<DeviceIdentity | null> {
  const [deviceId, publicText, privateText] = texts;
  if (!deviceId || !publicText || !privateText) return null;
  const publicJwk = parseJwk(publicText);
  const privateJwk = parseJwk(privateText);
  if (!publicJwk || !privateJwk) return null;
  try {
    return { deviceId, publicJwk, privateKey: await importPrivateKey(privateJwk) };
  } catch {
    return null;
  }
}

interface IdentityStore {
  load(): Promise<DeviceIdentity | null>;
  /** Called under the lock once `load` found nothing. */
  make(): Promise<DeviceIdentity>;
}

const protectedTextStore: IdentityStore = {
  async load() {
    return identityFromTexts(await Promise.all(TEXT_NAMES.map((name) => PlatformStorage.getItem(name))));
  },

  async make() {
    const subtle = requireSubtle();
    const pair = await subtle.generateKey(ECDH_P256, true, ['deriveKey']);
    const [publicJwk, privateJwk] = await Promise.all([
      subtle.exportKey('jwk', pair.publicKey),
      subtle.exportKey('jwk', pair.privateKey),
    ]);
    const deviceId = toBase64Url(randomBytes(DEVICE_ID_BYTES));
    await PlatformStorage.setItem(IDENTITY_PRIVATE_KEY, JSON.stringify(privateJwk));
    await PlatformStorage.setItem(IDENTITY_PUBLIC_KEY, JSON.stringify(publicJwk));
    await PlatformStorage.setItem(DEVICE_ID_KEY, deviceId);
    return { deviceId, publicJwk, privateKey: await importPrivateKey(privateJwk) };
  },
};

function webStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function isVaultIdentity(value: unknown): value is DeviceIdentity {
  if (value === null || typeof value !== 'object') return false;
  const record = value as Partial<DeviceIdentity>;
  return (
    typeof record.deviceId === 'string' &&
    record.deviceId !== '' &&
    record.publicJwk !== null &&
    typeof record.publicJwk === 'object' &&
    record.privateKey !== null &&
    typeof record.privateKey === 'object' &&
    record.privateKey.type === 'private'
  );
}

const browserVaultStore: IdentityStore = {
  async load() {
    const found = await browserKeyVault.get<unknown>(VAULT_IDENTITY_KEY);
    return isVaultIdentity(found) ? found : null;
  },

  async make() {
    const storage = webStorage();
    const legacy = await identityFromTexts(TEXT_NAMES.map((name) => storage?.getItem(name) ?? null));
    let identity = legacy;
    if (!identity) {
      // The public half of a pair is always extractable; only the private one is held back.
      const pair = await requireSubtle().generateKey(ECDH_P256, false, ['deriveKey']);
      const publicJwk = await requireSubtle().exportKey('jwk', pair.publicKey);
      identity = { deviceId: toBase64Url(randomBytes(DEVICE_ID_BYTES)), publicJwk, privateKey: pair.privateKey };
    }
    await browserKeyVault.put(VAULT_IDENTITY_KEY, identity);
    // Only once the vault holds the identity: a failed write keeps the old texts usable.
    for (const name of TEXT_NAMES) storage?.removeItem(name);
    return identity;
  },
};

let known: DeviceIdentity | null = null;

/**
 * This installation's identity, made and stored on first use. Rejects when
 * the Web Cryptography API is missing or the storage fails.
 */
export async function ensureDeviceIdentity(): Promise<DeviceIdentity> {
  if (known) return known;
  const store = keepsDeviceKeysAsText() ? protectedTextStore : browserVaultStore;
  const identity =
    (await store.load()) ?? (await withDeviceKeyLock(IDENTITY_LOCK, async () => (await store.load()) ?? store.make()));
  known = identity;
  return identity;
}

/** Forgets the identity this page has loaded (a new run, in tests). */
export function forgetLoadedIdentity(): void {
  known = null;
}
