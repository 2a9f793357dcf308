import { afterEach, describe, expect, it } from 'vitest';
import { base64ToBytes, bytesToBase64, fromBase64Url, toBase64Url } from './base64url';

// The plain definition, one byte at a time, as the reference.
function referenceBase64(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

function bytesOf(length: number): Uint8Array {
  return Uint8Array.from({ length }, (_, index) => (index * 131 + 7) & 0xff);
}

// Lengths around the padding cases and across the slice the fallback converts at a time.
const LENGTHS = [0, 1, 2, 3, 4, 0x8000 - 1, 0x8000, 0x8000 + 1, 100_003];

describe('Base64', () => {
  it.each(LENGTHS)('%i bytes: standard and url forms match a reference and round-trip', (length) => {
    const bytes = bytesOf(length);
    const reference = referenceBase64(bytes);
    expect(bytesToBase64(bytes)).toBe(reference);
    expect(toBase64Url(bytes)).toBe(reference.replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, ''));
    expect([...base64ToBytes(reference)]).toEqual([...bytes]);
    expect([...fromBase64Url(toBase64Url(bytes))]).toEqual([...bytes]);
  });

  it.each(['not base64!', 'ab=c'])('refuses %j', (text) => {
    expect(() => base64ToBytes(text)).toThrow();
  });
});

describe('native conversion where the engine has it', () => {
  const proto = Uint8Array.prototype as { toBase64?: unknown };
  const ctor = Uint8Array as { fromBase64?: unknown };
  afterEach(() => {
    delete proto.toBase64;
    delete ctor.fromBase64;
  });

  it('is used for both directions', () => {
    proto.toBase64 = function (this: Uint8Array) {
      return `native:${this.length}`;
    };
    ctor.fromBase64 = (text: string) => Uint8Array.of(text.length);
    expect(bytesToBase64(bytesOf(3))).toBe('native:3');
    expect([...base64ToBytes('abcd')]).toEqual([4]);
    expect(toBase64Url(bytesOf(3))).toBe('native:3');
  });
});
