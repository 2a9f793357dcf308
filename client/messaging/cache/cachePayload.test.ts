import { describe, expect, it } from 'vitest';
import { base64ToBytes, bytesToBase64, openList, sealList, type EncryptedPayload } from './cachePayload';

const newKey = () => crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
const LIST = [
  { id: 'm1', content: 'Привет, мир' },
  { id: 'm2', content: 'second' },
];

describe('sealList and openList', () => {
  it('seal the JSON of the list with a fresh IV and open it back', async () => {
    const key = await newKey();
    const first = await sealList(key, LIST);
    const second = await sealList(key, LIST);

    expect(first).toMatchObject({ version: 1, algorithm: 'AES-GCM' });
    expect(base64ToBytes(first.iv)).toHaveLength(12);
    // UTF-8 JSON plus the 16-byte tag.
    expect(base64ToBytes(first.ciphertext)).toHaveLength(new TextEncoder().encode(JSON.stringify(LIST)).length + 16);
    expect(first.iv).not.toBe(second.iv);
    expect(first.ciphertext).not.toContain('second');
    expect(await openList(key, first)).toEqual(LIST);
  });

  const flipLastByte = (text: string) => {
    const bytes = base64ToBytes(text);
    bytes[bytes.length - 1] ^= 1;
    return bytesToBase64(bytes);
  };

  it.each<[string, (key: CryptoKey, sealed: EncryptedPayload) => Promise<[CryptoKey | null, unknown]>]>([
    ['another version', async (key, sealed) => [key, { ...sealed, version: 2 }]],
    ['another algorithm', async (key, sealed) => [key, { ...sealed, algorithm: 'AES-CBC' }]],
    ['no key', async (_key, sealed) => [null, sealed]],
    ['another key', async (_key, sealed) => [await newKey(), sealed]],
    ['altered bytes', async (key, sealed) => [key, { ...sealed, ciphertext: flipLastByte(sealed.ciphertext) }]],
    ['an IV that is not Base64', async (key, sealed) => [key, { ...sealed, iv: '%%%' }]],
    ['JSON that is not a list', async (key) => [key, await sealList(key, { not: 'a list' } as unknown as unknown[])]],
    ['no payload', async (key) => [key, null]],
  ])('open nothing for %s', async (_name, spoil) => {
    const key = await newKey();
    const [openKey, payload] = await spoil(key, await sealList(key, LIST));
    expect(await openList(openKey, payload)).toBeNull();
  });
});
