// End-to-end encryption of direct-chat messages, in headless Debian
// Chromium: 1,000 messages (`ZELTA_BENCH_MESSAGES`) sealed one after another
// by one identity with the client's encryptForChat, then opened one after
// another by another identity, in another browser context (its own storage and
// key vault), with decryptForDisplay. The service's end of it (registration,
// key bundles, one-time prekey consumption) is answered from memory, so what
// is measured is the client's own work: identity and registration checks,
// bundle parsing, the per-chat counter, key derivation,
// AES-GCM and the envelope.
//
// The reference, in the same two pages: the raw Web Crypto calls per message,
// each side holding its own P-256 private key as a CryptoKey as the client
// does: import the peer's public JWK, deriveKey ECDH → AES-GCM 256, encrypt
// the UTF-8 text; on the other side import, derive, decrypt and decode.
// `ZELTA_BENCH_ROUNDS` rounds (default 5), ours and raw interleaved; figures
// are per message (seal + open), medians over the rounds.
import { writeFileSync } from 'node:fs';
import { cpus } from 'node:os';
import { join } from 'node:path';
import { median } from './support.mjs';
import { bundleForPage, launchChromium, openBundlePage } from './page_bundle.mjs';

const rounds = Number(process.env.ZELTA_BENCH_ROUNDS ?? 5);
const messages = Number(process.env.ZELTA_BENCH_MESSAGES ?? 1000);
const chatId = 'c-5e0f7a12-direct';
// A folder to write CPU profiles of one more round of ours to (sealing page and opening page).
const profileDir = process.env.ZELTA_BENCH_PROFILE;
const sender = { id: 'u-sender', username: 'sender' };
const reader = { id: 'u-reader', username: 'reader' };

// The service wrappers, answered from memory. Bundles are put in place by the bench.
const e2eeApiStub = `
export async function registerDeviceOnService(_registration: unknown): Promise<void> {}
export async function fetchKeyBundles(userId: string) {
  return ((globalThis as any).__benchBundles?.[userId] ?? []) as { deviceId: string; identityKey: string; oneTimePreKey?: { keyId: number } }[];
}
export async function consumePreKeyOnService(_owner: string, _deviceId: string, _keyId: string | number): Promise<void> {}
export async function enableChatE2eeOnService(_chatId: string): Promise<void> {}
`;

const entry = `
import { useAuthStore } from './foundation/session/authStore';
import { ensureDeviceIdentity } from './messaging/crypto/deviceIdentity';
import { decryptForDisplay, encryptForChat, ENCRYPTED_FALLBACK_TEXT } from './messaging/crypto/messageCrypto';
import { prepareLocalDevice } from './messaging/crypto/localDevice';

const ECDH = { name: 'ECDH', namedCurve: 'P-256' } as const;
const words = 'sure see you at the station around seven and bring the keys please'.split(' ');
const textOf = (i: number) => Array.from({ length: 3 + (i % 25) }, (_, w) => words[(i + w * 3) % words.length]).join(' ') + ' #' + i;

const toB64 = (bytes: Uint8Array) => { let s = ''; for (const b of bytes) s += String.fromCharCode(b); return btoa(s); };
const fromB64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

let raw: { pair: CryptoKeyPair; publicJwk: JsonWebKey };

async function rawKey(peer: JsonWebKey): Promise<CryptoKey> {
  const { kty, crv, x, y } = peer;
  const peerKey = await crypto.subtle.importKey('jwk', { kty, crv, x, y }, ECDH, true, []);
  return crypto.subtle.deriveKey({ name: 'ECDH', public: peerKey }, raw.pair.privateKey, { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
}

(window as any).bench = {
  async setUp(user: { id: string; username: string }) {
    useAuthStore.setState({ user: { ...user, email: user.username + '@example.com' } as any, isAuthenticated: true });
    const deviceId = await prepareLocalDevice(user.id);
    const identity = await ensureDeviceIdentity();
    const pair = await crypto.subtle.generateKey(ECDH, false, ['deriveKey']);
    raw = { pair, publicJwk: await crypto.subtle.exportKey('jwk', pair.publicKey) };
    return { deviceId, publicJwk: identity.publicJwk, rawPublicJwk: raw.publicJwk };
  },
  setBundles(bundles: unknown) {
    (globalThis as any).__benchBundles = bundles;
  },
  async seal(chatId: string, recipientId: string, from: number, count: number) {
    const out = [];
    const t0 = performance.now();
    for (let i = from; i < from + count; i += 1) out.push(await encryptForChat(chatId, recipientId, textOf(i)));
    return { ms: performance.now() - t0, sealed: out };
  },
  async open(chatId: string, authorId: string, readerId: string, sealed: { content: string; envelope: unknown }[], from: number) {
    const t0 = performance.now();
    const texts = [];
    for (const { content, envelope } of sealed) {
      texts.push(await decryptForDisplay({ chatId, userId: authorId, content, metadata: { e2ee: envelope } as any }, readerId));
    }
    const ms = performance.now() - t0;
    const wrong = texts.filter((text, i) => text !== textOf(from + i)).length;
    return { ms, wrong, fallback: texts.filter((text) => text === ENCRYPTED_FALLBACK_TEXT).length };
  },
  async rawSeal(peer: JsonWebKey, from: number, count: number) {
    const out: { iv: Uint8Array; sealed: ArrayBuffer }[] = [];
    const t0 = performance.now();
    for (let i = from; i < from + count; i += 1) {
      const key = await rawKey(peer);
      const iv = crypto.getRandomValues(new Uint8Array(12));
      out.push({ iv, sealed: await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(textOf(i))) });
    }
    const ms = performance.now() - t0;
    return { ms, sealed: out.map(({ iv, sealed }) => ({ iv: toB64(iv), sealed: toB64(new Uint8Array(sealed)) })) };
  },
  async rawOpen(peer: JsonWebKey, sealed: { iv: string; sealed: string }[], from: number) {
    const input = sealed.map(({ iv, sealed }) => ({ iv: fromB64(iv), sealed: fromB64(sealed) }));
    const texts = [];
    const t0 = performance.now();
    for (const { iv, sealed } of input) {
      const key = await rawKey(peer);
      texts.push(new TextDecoder().decode(await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, key, sealed)));
    }
    const ms = performance.now() - t0;
    return { ms, wrong: texts.filter((text, i) => text !== textOf(from + i)).length };
  },
};
`;

const script = await bundleForPage(entry, { stubs: { '/e2eeApi': e2eeApiStub } });
const browser = await launchChromium();
try {
  const sending = await openBundlePage(browser, script);
  const reading = await openBundlePage(browser, script);
  const senderSide = await sending.evaluate((user) => window.bench.setUp(user), sender);
  const readerSide = await reading.evaluate((user) => window.bench.setUp(user), reader);
  const bundle = (side) => [{ deviceId: side.deviceId, identityKey: JSON.stringify(side.publicJwk), oneTimePreKey: { keyId: 1 } }];
  await sending.evaluate((b) => window.bench.setBundles(b), { [reader.id]: bundle(readerSide) });
  await reading.evaluate((b) => window.bench.setBundles(b), { [sender.id]: bundle(senderSide) });

  let next = 0;
  const oursRound = async (count) => {
    const from = next;
    next += count;
    const seal = await sending.evaluate(([c, r, f, n]) => window.bench.seal(c, r, f, n), [chatId, reader.id, from, count]);
    const open = await reading.evaluate(([c, a, r, s, f]) => window.bench.open(c, a, r, s, f), [chatId, sender.id, reader.id, seal.sealed, from]);
    if (open.wrong) throw new Error(`${open.wrong} of ${count} messages did not read back (${open.fallback} as the fallback)`);
    return { seal: seal.ms / count, open: open.ms / count };
  };
  const rawRound = async (count) => {
    const from = next;
    next += count;
    const seal = await sending.evaluate(([p, f, n]) => window.bench.rawSeal(p, f, n), [readerSide.rawPublicJwk, from, count]);
    const open = await reading.evaluate(([p, s, f]) => window.bench.rawOpen(p, s, f), [senderSide.rawPublicJwk, seal.sealed, from]);
    if (open.wrong) throw new Error(`${open.wrong} of ${count} raw messages did not read back`);
    return { seal: seal.ms / count, open: open.ms / count };
  };

  await oursRound(50); // warm-up
  await rawRound(50);
  const ours = [];
  const raw = [];
  for (let round = 0; round < rounds; round++) {
    ours.push(await oursRound(messages));
    raw.push(await rawRound(messages));
  }
  if (profileDir) {
    const profilers = [];
    for (const page of [sending, reading]) {
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
      await cdp.send('Profiler.start');
      profilers.push(cdp);
    }
    await oursRound(messages);
    for (const [cdp, name] of [[profilers[0], 'e2ee-seal'], [profilers[1], 'e2ee-open']]) {
      const { profile } = await cdp.send('Profiler.stop');
      writeFileSync(join(profileDir, `${name}.cpuprofile`), JSON.stringify(profile));
    }
  }
  const total = (s) => s.seal + s.open;
  const [o, r] = [median(ours.map(total)), median(raw.map(total))];
  const us = (v) => `${(v * 1000).toFixed(0)} us`;
  console.log(
    `E2EE ${messages} messages sealed by one identity and opened by another, Chromium ${browser.version()}: ` +
      `ours ${us(o)}/message, raw Web Crypto ${us(r)}/message, ratio ${(o / r).toFixed(2)} ` +
      `(target ≤ 1.3; median of ${rounds} rounds; ${cpus().length} cores)`,
  );
  console.log(
    `  seal: ours ${us(median(ours.map((s) => s.seal)))}, raw ${us(median(raw.map((s) => s.seal)))}; ` +
      `open: ours ${us(median(ours.map((s) => s.open)))}, raw ${us(median(raw.map((s) => s.open)))}; ` +
      `samples ours ${ours.map((s) => us(total(s))).join(' ')}; raw ${raw.map((s) => us(total(s))).join(' ')}`,
  );
} finally {
  await browser.close();
}
