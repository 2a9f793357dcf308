// Encryption at rest of the local chat cache, in headless Debian Chromium:
// one 200-message history window sealed and opened again by the cache's own
// code (cachePayload: JSON text, AES-GCM, Base64 record fields) against the
// same work with raw Web Crypto calls and the key already imported: JSON text
// of the same list, UTF-8, AES-GCM encrypt, decrypt, decode, JSON parse.
// Both run in the same page, interleaved, `ZELTA_BENCH_ROUNDS` rounds (default
// 9) of `ZELTA_BENCH_REPEATS` seal + open pairs each (default 40); the
// figures are per pair, medians over the rounds. Printed apart, to show where
// the time goes: the bare AES-GCM pair on the already encoded bytes, and the
// Base64 round trip of the ciphertext that the record format adds.
import { cpus } from 'node:os';
import { median } from './support.mjs';
import { bundleForPage, launchChromium, openBundlePage } from './page_bundle.mjs';

const rounds = Number(process.env.ZELTA_BENCH_ROUNDS ?? 9);
const repeats = Number(process.env.ZELTA_BENCH_REPEATS ?? 40);
const windowSize = 200;

const entry = `
import { base64ToBytes, bytesToBase64, openList, sealList } from './messaging/cache/cachePayload';

// A window as the message store holds it: service records with times as Date.
function windowOf(count: number) {
  const words = 'hello there the meeting moved to thursday please bring the contract draft and two copies of the invoice'.split(' ');
  const start = Date.UTC(2026, 0, 5, 9);
  return Array.from({ length: count }, (_, i) => {
    const author = i % 3 === 0 ? 'u-4f1c2a9e-reader' : 'u-9b7d3e21-writer';
    const length = 4 + ((i * 7) % 30);
    const content = Array.from({ length }, (_, w) => words[(i + w * 5) % words.length]).join(' ');
    const at = new Date(start + i * 61_000);
    return {
      id: 'm-' + (100000 + i).toString(16) + '-7c2e-4d1b-9a55-' + (i * 7919).toString(16).padStart(12, '0'),
      chatId: 'c-1d2e3f40-5a6b-4c7d-8e9f-a0b1c2d3e4f5',
      userId: author,
      content,
      type: 'text',
      metadata: i % 10 === 0 ? { reactions: { '👍': [author] } } : {},
      replyToId: i % 17 === 0 && i > 0 ? 'm-' + (100000 + i - 1).toString(16) : null,
      createdAt: at,
      updatedAt: at,
      editedAt: null,
      deletedAt: null,
      user: { id: author, username: author.slice(11), displayName: author.slice(11), avatar: null },
    };
  });
}

const list = windowOf(${windowSize});
let key: CryptoKey;

async function timed(repeats: number, once: () => Promise<void>): Promise<number> {
  const t0 = performance.now();
  for (let i = 0; i < repeats; i += 1) await once();
  return (performance.now() - t0) / repeats;
}

const check = (back: unknown[] | null) => {
  if (!back || back.length !== list.length) throw new Error('the window did not come back whole');
};

const ours = () => async () => check(await openList(key, await sealList(key, list)));

const reference = () => async () => {
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const plaintext = new TextEncoder().encode(JSON.stringify(list));
  const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, plaintext);
  const opened = await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, key, sealed);
  check(JSON.parse(new TextDecoder().decode(opened)));
};

const encoded = () => new TextEncoder().encode(JSON.stringify(list));

(window as any).bench = {
  async setUp() {
    key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
    const bytes = encoded();
    return { plaintextBytes: bytes.length };
  },
  async round(repeats: number) {
    const bytes = encoded();
    const sealed = new Uint8Array(bytes.length + 16);
    const bare = async () => {
      const iv = crypto.getRandomValues(new Uint8Array(12));
      const out = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, bytes);
      await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, key, out);
    };
    const base64 = async () => {
      base64ToBytes(bytesToBase64(sealed));
    };
    return {
      ours: await timed(repeats, ours()),
      reference: await timed(repeats, reference()),
      bare: await timed(repeats, bare),
      base64: await timed(repeats, base64),
    };
  },
};
`;

const script = await bundleForPage(entry);
const browser = await launchChromium();
try {
  const page = await openBundlePage(browser, script);
  const { plaintextBytes } = await page.evaluate(() => window.bench.setUp());
  await page.evaluate((n) => window.bench.round(n), Math.max(5, repeats >> 2)); // warm-up
  const samples = [];
  for (let round = 0; round < rounds; round++) samples.push(await page.evaluate((n) => window.bench.round(n), repeats));
  const pick = (name) => samples.map((s) => s[name]);
  const [o, r, b, b64] = ['ours', 'reference', 'bare', 'base64'].map((name) => median(pick(name)));
  const ms = (v) => `${v.toFixed(3)} ms`;
  console.log(
    `cache encrypt + decrypt of a ${windowSize}-message window (${(plaintextBytes / 1024).toFixed(0)} KiB of JSON), Chromium ${browser.version()}: ` +
      `ours ${ms(o)}, raw Web Crypto ${ms(r)}, ratio ${(o / r).toFixed(2)} ` +
      `(target ≤ 1.5; median of ${rounds} rounds × ${repeats}; ${cpus().length} cores)`,
  );
  console.log(
    `  of which: AES-GCM alone on the encoded bytes ${ms(b)}, Base64 round trip of the ciphertext ${ms(b64)}; ` +
      `samples ours ${pick('ours').map((v) => v.toFixed(2)).join(' ')}; raw ${pick('reference').map((v) => v.toFixed(2)).join(' ')}`,
  );
} finally {
  await browser.close();
}
