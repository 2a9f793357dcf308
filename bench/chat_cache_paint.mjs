// The chat list painted from the local chat cache, headless Debian Chromium,
// against the service on 127.0.0.1:8787 serving the built client (the build
// calls the service there). The reader has 200 chats (20 direct, 180 groups,
// each with a message). Each round, in a fresh browser context:
//
// - the reference: the reader signs in on an empty profile, so the list comes
//   from the service over loopback (the cache is read first and misses);
// - ours: once that page has written the chat summaries to the cache, a second
//   page of the same context signs in with GET /api/chats held by interception
//   (never answered), so the rows can only come from the cache.
//
// Both times run from the chat list's mount (its header's "Start
// Conversation" button enters the DOM) to the first chat row painted: a
// MutationObserver sees the first row element, then the frame that shows it
// (requestAnimationFrame, then a task posted from it, which runs after that
// frame's paint). The observer is added by the bench before the page's own
// scripts; the client is not changed.
import { createServer } from 'node:net';
import { readFileSync, writeFileSync } from 'node:fs';
import { cpus } from 'node:os';
import { join } from 'node:path';
import { median, serviceApi, sleep, startBenchService } from './support.mjs';
import { launchChromium, root } from './page_bundle.mjs';

const build = process.argv[2] ?? join(root, 'build');
const clientDist = process.env.ZELTA_BENCH_CLIENT_DIST ?? join(root, 'client', 'dist');
const origin = 'http://127.0.0.1:8787';
const rounds = Number(process.env.ZELTA_BENCH_ROUNDS ?? 9);
// A folder to write CPU profiles of the last round's two sign-ins to (from the click to the paint).
const profileDir = process.env.ZELTA_BENCH_PROFILE;
const directChats = 20;
const groupChats = 180;
const startLabels = ['en', 'ru'].map(
  (lang) => JSON.parse(readFileSync(join(root, 'client', 'locales', lang, 'messaging.json'), 'utf8')).chat.startConversation,
);
if (startLabels.some((label) => typeof label !== 'string')) throw new Error('chat.startConversation is missing from the locales');

const portTaken = () =>
  new Promise((r) => {
    const s = createServer().once('error', () => r(true));
    s.listen(8787, '127.0.0.1', () => s.close(() => r(false)));
  });

const api = (token, method, path, body) => serviceApi(origin, token, method, path, body);
const register = (name) =>
  api(null, 'POST', '/auth/register', { email: `${name}@example.com`, username: name, password: 'bench-secret', tosAccepted: true });

// Runs before the page's scripts. Resolves `__benchChatListPaint` with the
// page's clock at the list's mount, at the first row's insertion and after
// the frame that paints it.
const paintProbe = (labels) => {
  const times = { mount: null, row: null, paint: null };
  window.__benchChatListPaint = new Promise((resolve) => {
    let list = null;
    const observer = new MutationObserver(() => {
      if (!list) {
        if (!location.pathname.startsWith('/chats')) return;
        const start = labels.map((label) => document.querySelector(`button[aria-label="${label}"]`)).find(Boolean);
        if (!start) return;
        times.mount = performance.now();
        // The list's root holds its header, which holds the button.
        list = start.parentElement.parentElement;
      }
      if (!list.querySelector('section ul > li')) return;
      times.row = performance.now();
      observer.disconnect();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          times.paint = performance.now();
          resolve(times);
        };
        channel.port2.postMessage(null);
      });
    });
    observer.observe(document, { childList: true, subtree: true });
  });
};

const cacheCounts = (page) => page.evaluate(() => window.__ZELTA_CHAT_CACHE_DEBUG__?.getSnapshot().counts ?? null);

// Signs the reader in on a new page of `context` and answers the paint times.
async function paintOnSignIn(context, { holdChatList, profile }) {
  const page = await context.newPage();
  await page.addInitScript(paintProbe, startLabels);
  // The handler never answers: the request stays pending for the page's life.
  if (holdChatList) await page.route((url) => url.pathname === '/api/chats', () => undefined);
  await page.goto(`${origin}/login`);
  await page.fill('#auth-login', 'reader');
  await page.fill('#auth-password', 'bench-secret');
  const cdp = profile ? await context.newCDPSession(page) : null;
  if (cdp) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
  }
  await page.click('button[type=submit]');
  const times = await page.evaluate(() => window.__benchChatListPaint);
  if (cdp) {
    const { profile: cpu } = await cdp.send('Profiler.stop');
    writeFileSync(profile, JSON.stringify(cpu));
    await cdp.detach();
  }
  // When the list's answer had arrived, on the same clock (the service side only; held otherwise).
  const answered = await page.evaluate(
    () => performance.getEntriesByType('resource').find((e) => new URL(e.name).pathname === '/api/chats')?.responseEnd ?? null,
  );
  return { page, ms: times.paint - times.mount, toRow: times.row - times.mount, answered: answered && answered - times.mount };
}

if (await portTaken()) {
  console.error('chat cache paint: 127.0.0.1:8787 is taken; the built client calls the service there. Stop whatever listens and retry.');
  process.exit(1);
}
const service = await startBenchService(build, { port: 8787, extraArgs: ['--web-root', clientDist] });
let browser;
try {
  const reader = await register('reader');
  const writer = await register('writer');
  const peers = [];
  for (let i = 0; i < directChats; i++) peers.push(await register(`peer${String(i).padStart(2, '0')}`));
  const jobs = [
    ...peers.map((peer, i) => async () => {
      const chat = await api(reader.token, 'POST', `/direct-chat/${peer.id}`, {});
      await api(peer.token, 'POST', `/chats/${chat.id}/messages`, { content: `hello from peer ${i}` });
    }),
    ...Array.from({ length: groupChats }, (_, i) => async () => {
      const chat = await api(reader.token, 'POST', '/chats', { type: 'group', name: `Bench group ${i}`, memberIds: [writer.id] });
      await api(writer.token, 'POST', `/chats/${chat.id}/messages`, { content: `group ${i}: the draft is ready for review` });
    }),
  ];
  await Promise.all(Array.from({ length: 8 }, async () => {
    while (jobs.length) await jobs.shift()();
  }));
  const listed = await api(reader.token, 'GET', '/chats');
  if (listed.length !== directChats + groupChats) throw new Error(`the reader has ${listed.length} chats`);

  browser = await launchChromium();
  const ours = [];
  const reference = [];
  let summary = { bytes: 0, ms: 0 };
  for (let round = 0; round < rounds; round++) {
    const context = await browser.newContext();
    const last = round === rounds - 1 && profileDir;
    const cold = await paintOnSignIn(context, { holdChatList: false, profile: last && join(profileDir, 'chat-list-service.cpuprofile') });
    reference.push(cold.ms);
    reference.toRow = [...(reference.toRow ?? []), cold.toRow];
    reference.answered = [...(reference.answered ?? []), cold.answered];
    const coldCounts = await cacheCounts(cold.page);
    if (!coldCounts || coldCounts.summaryReadHits !== 0) throw new Error(`the reference did not start from an empty cache: ${JSON.stringify(coldCounts)}`);
    // The list is written to the cache after the service answered; the write is not awaited by the client.
    for (let w = 0; w < 200 && !((await cacheCounts(cold.page))?.summaryWrites > 0); w++) await sleep(25);
    if (round === 0) {
      // The record's size, and what opening the database and reading it costs on its own.
      summary = await cold.page.evaluate(
        () =>
          new Promise((resolve) => {
            const t0 = performance.now();
            const open = indexedDB.open('zelta-chat-cache');
            open.onsuccess = () => {
              const get = open.result.transaction('chats').objectStore('chats').get('chat_summaries');
              get.onsuccess = () => {
                const ms = performance.now() - t0;
                resolve({ bytes: JSON.stringify(get.result ?? null).length, ms });
                open.result.close();
              };
            };
          }),
      );
    }
    await cold.page.close();

    const warm = await paintOnSignIn(context, { holdChatList: true, profile: last && join(profileDir, 'chat-list-cache.cpuprofile') });
    const warmCounts = await cacheCounts(warm.page);
    if (!warmCounts || warmCounts.summaryReadHits < 1) throw new Error(`the warm page did not read the cache: ${JSON.stringify(warmCounts)}`);
    ours.push(warm.ms);
    ours.toRow = [...(ours.toRow ?? []), warm.toRow];
    await context.close();
  }

  const flags = await (async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${origin}/login`);
    const snapshot = await page.evaluate(() => window.__ZELTA_CHAT_FLAGS__?.getSnapshot() ?? null);
    await context.close();
    return snapshot;
  })();
  const o = median(ours);
  const r = median(reference);
  console.log(
    `chat list first row painted (${directChats + groupChats} chats, summary record ${(summary.bytes / 1024).toFixed(0)} KiB, ` +
      `encrypted cache ${flags?.chat_encrypted_cache_pilot ? 'on' : 'off'}), Chromium ${browser.version()}: ` +
      `from the warm cache with GET /api/chats held ${o.toFixed(1)} ms, from the service with an empty cache ${r.toFixed(1)} ms, ` +
      `ratio ${(o / r).toFixed(2)} (target ≤ 1.0; median of ${rounds}; ${cpus().length} cores)`,
  );
  console.log(
    `  samples: cache ${ours.map((v) => v.toFixed(0)).join(' ')}; service ${reference.map((v) => v.toFixed(0)).join(' ')}; ` +
      `mount to the row in the DOM (before its frame): cache ${median(ours.toRow).toFixed(1)} ms, service ${median(reference.toRow).toFixed(1)} ms; ` +
      `the service's answer was in ${median(reference.answered).toFixed(1)} ms after the mount; ` +
      `opening the cache and reading the summary record alone, on a quiet page: ${summary.ms.toFixed(1)} ms`,
  );
} finally {
  await browser?.close();
  await service.stop();
}
