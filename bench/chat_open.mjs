// Chat opening in the client, headless Debian Chromium, against the service
// on 127.0.0.1:8787 serving the built client. A direct chat holds 10,000
// messages. Measured: (a) opening the chat (a click on its row in the chat
// list) until the newest message's text is in the DOM, (b) a message POSTed by the other user
// until its text is in the DOM, (c) the JS heap after "Load older messages"
// has brought ~1,000 older messages. The floor, in the same run and browser:
// a plain unstyled page on the same origin that fetches the same newest 50
// messages with the same token and renders them as a list; its heap after
// appending 1,000 more plain rows fetched the same way.
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { median, serviceApi, sleep, startBenchService } from './support.mjs';

const root = resolve(new URL('.', import.meta.url).pathname, '..');
const build = process.argv[2] ?? join(root, 'build');
const require = createRequire(join(root, 'e2e', 'package.json'));
const { chromium } = require('playwright-core');
const origin = 'http://127.0.0.1:8787';
const total = Number(process.env.ZELTA_BENCH_MESSAGES ?? 10000);
const rounds = Number(process.env.ZELTA_BENCH_ROUNDS ?? 5);
const liveSamples = 20;
const olderTarget = 1000;
const olderLabel = JSON.parse(readFileSync(join(root, 'client', 'locales', 'ru', 'messaging.json'), 'utf8')).chat.loadOlderMessages;
const text = (i) => `bench message ${String(i).padStart(5, '0')}`;

const portTaken = () =>
  new Promise((r) => {
    const s = createServer().once('error', () => r(true));
    s.listen(8787, '127.0.0.1', () => s.close(() => r(false)));
  });

const api = (token, method, path, body) => serviceApi(origin, token, method, path, body);

// In the page: resolves with the milliseconds from `start()` until `wanted`
// is part of the text of the element `where` selects, watched by a
// MutationObserver. (The chat list shows the newest message too, so the whole
// page's text would match before the chat is open.)
async function timeUntilText(page, where, wanted, start) {
  return page.evaluate(
    ([where, wanted, start]) =>
      new Promise((resolve) => {
        const t0 = performance.now();
        const observer = new MutationObserver(() => {
          if ((document.querySelector(where)?.textContent ?? '').includes(wanted)) {
            observer.disconnect();
            resolve(performance.now() - t0);
          }
        });
        observer.observe(document.body, { childList: true, subtree: true, characterData: true });
        new Function(start)();
      }),
    [where, wanted, start],
  );
}

async function heapMB(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('Performance.enable');
  const { metrics } = await cdp.send('Performance.getMetrics');
  await cdp.detach();
  return metrics.find((m) => m.name === 'JSHeapUsedSize').value / 1048576;
}

async function signIn(browser) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${origin}/login`);
  await page.fill('#auth-login', 'reader');
  await page.fill('#auth-password', 'bench-secret');
  await page.click('button[type=submit]');
  await page.waitForFunction(() => !document.querySelector('#auth-login'), null, { timeout: 30_000 });
  await page.waitForFunction(`Boolean(${rowOf('writer')})`, null, { timeout: 30_000 });
  await sleep(500);
  return page;
}

// The chat list names the direct chat after the other user.
const rowOf = (title) => `[...document.querySelectorAll('button')].find((b) => b.textContent.includes(${JSON.stringify(title)}))`;
const messageList = '[data-testid=message-list]';
const openScript = (title) => `${rowOf(title)}.click();`;

// The floor: a plain page with one list, served on the same origin.
const floorHtml = (chatId, token) => `<!doctype html><html><body><ul id="list"></ul><script>
const get = (offset) => fetch('/api/chats/${chatId}/messages?limit=50&offset=' + offset, { headers: { Authorization: 'Bearer ${token}' } })
  .then((r) => r.json()).then((j) => (Array.isArray(j.data) ? j.data : j.data.messages));
const add = (messages) => { for (const m of messages) { const li = document.createElement('li'); li.textContent = m.content; list.append(li); } };
window.openChat = () => get(0).then(add);
window.loadOlder = async () => { for (let offset = 50; offset < 50 + ${olderTarget}; offset += 50) add(await get(offset)); };
</script></body></html>`;

if (await portTaken()) {
  console.error('chat open: 127.0.0.1:8787 is taken; the built client calls the service there. Stop whatever listens and retry.');
  process.exit(1);
}
const service = await startBenchService(build, { port: 8787, extraArgs: ['--web-root', join(root, 'client', 'dist')] });
let browser;
try {
  const reader = await api(null, 'POST', '/auth/register', { email: 'reader@example.com', username: 'reader', password: 'bench-secret', tosAccepted: true });
  const writer = await api(null, 'POST', '/auth/register', { email: 'writer@example.com', username: 'writer', password: 'bench-secret', tosAccepted: true });
  const chat = await api(reader.token, 'POST', `/direct-chat/${writer.id}`, {});
  let next = 0;
  const lane = async () => {
    while (next < total) {
      const i = next++;
      await api(i % 2 ? writer.token : reader.token, 'POST', `/chats/${chat.id}/messages`, { content: text(i) });
    }
  };
  const filling = Date.now();
  await Promise.all(Array.from({ length: 16 }, lane));
  const fillSeconds = (Date.now() - filling) / 1000;
  // Every lane has finished, but the last index may not be the last stored: the newest is what the API answers.
  const [newest] = await api(reader.token, 'GET', `/chats/${chat.id}/messages?limit=1&offset=0`).then((d) => (Array.isArray(d) ? d : d.messages));

  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  const ours = [];
  const floor = [];
  let page;
  for (let round = 0; round < rounds; round++) {
    page = await signIn(browser);
    ours.push(await timeUntilText(page, messageList, newest.content, openScript('writer')));
    if (round < rounds - 1) await page.context().close();

    const floorContext = await browser.newContext();
    const floorPage = await floorContext.newPage();
    await floorPage.route(`${origin}/bench-floor`, (route) => route.fulfill({ contentType: 'text/html', body: floorHtml(chat.id, reader.token) }));
    await floorPage.goto(`${origin}/bench-floor`);
    floor.push(await timeUntilText(floorPage, '#list', newest.content, 'openChat()'));
    if (round === rounds - 1) {
      await floorPage.evaluate(() => window.loadOlder());
      floor.heap = await heapMB(floorPage);
    }
    await floorContext.close();
  }

  // Live messages into the open chat, posted from the page with the writer's token.
  const live = [];
  for (let i = 0; i < liveSamples; i++) {
    const content = `live message ${i}`;
    const post = `fetch('/api/chats/${chat.id}/messages', { method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ${writer.token}' }, body: JSON.stringify({ content: '${content}' }) });`;
    live.push(await timeUntilText(page, messageList, content, post));
    await sleep(100);
  }

  const openHeap = await heapMB(page);
  // Older history through the button: how far back the client's fetches have reached.
  let older = 0;
  let fetched = 0;
  page.on('response', async (res) => {
    const url = new URL(res.url());
    if (!url.pathname.endsWith(`/chats/${chat.id}/messages`) || Number(url.searchParams.get('offset') ?? 0) === 0) return;
    const { data } = await res.json();
    const count = (Array.isArray(data) ? data : data.messages).length;
    fetched += count;
    older = Math.max(older, Number(url.searchParams.get('offset')) + count - 50);
  });
  const button = page.getByRole('button', { name: olderLabel });
  for (let clicks = 0; older < olderTarget && clicks < 200; clicks++) {
    const before = fetched;
    await button.click({ timeout: 10_000 });
    for (let w = 0; w < 1000 && fetched === before; w++) await sleep(10);
  }
  await sleep(500);
  const oursHeap = await heapMB(page);

  const o = median(ours);
  const f = median(floor);
  const l = median(live);
  console.log(
    `chat open (${total} messages, filled at ${(total / fillSeconds).toFixed(0)} msg/s): ours ${o.toFixed(1)} ms, ` +
      `plain page ${f.toFixed(1)} ms, ratio ${(o / f).toFixed(2)} (median of ${rounds}; target under 2×)\n` +
      `  samples: ours ${ours.map((v) => v.toFixed(0)).join(' ')}; plain page ${floor.map((v) => v.toFixed(0)).join(' ')}`,
  );
  console.log(`live message to DOM: ${l.toFixed(1)} ms median, max ${Math.max(...live).toFixed(1)} ms of ${liveSamples} (target under 50 ms)`);
  console.log(
    `heap after loading ${older} messages back (${fetched} fetched): ours ${oursHeap.toFixed(1)} MB ` +
      `(${openHeap.toFixed(1)} MB with the chat just open), plain page with ${olderTarget + 50} rows ` +
      `${floor.heap.toFixed(1)} MB, ratio ${(oursHeap / floor.heap).toFixed(2)}`,
  );
} finally {
  await browser?.close();
  await service.stop();
}
