// The desktop workspace's start with a full pane: the main window of the real
// host (under Xvfb) loaded with one pane holding 40 tabs — the chat list active
// and 39 other documents of registered routes (every other page with a fixed
// route and 16 chat threads of the signed-in reader) — against the same pane
// holding the chat list alone.
//
// One host process, signed in once through its form, serves every load: before
// each, the page's localStorage gets the arm's layout under
// "workspace-layout-v1" (the client writes it only when the layout changes), then
// the main window loads /chats, a new document from its navigation start. A
// script added before the page's own (Page.addScriptToEvaluateOnNewDocument)
// times, on the page's clock (performance.now(), 0 at navigation start):
// - the chat list's screen in the active pane (its "Start Conversation"
//   button, label read from client/locales/*/messaging.json), in the DOM;
// - the end of the frame that paints it (requestAnimationFrame, then a task
//   posted from it);
// - the first chat row of the list in the pane, in the DOM.
// The arms alternate (the order swaps every round) after one unmeasured load
// of each; medians over the rounds. `ZELTA_BENCH_PROFILE=<folder>` traces and
// profiles one more load of each arm (workspace-*.trace.json, .cpuprofile) and
// prints where the renderer's main thread spent it. The built client calls the service on
// 127.0.0.1:8787: its calls are re-addressed to a service of the bench's own on
// a free port (support.mjs, redirectBuiltService).
import { createRequire } from 'node:module';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import {
  clientModules, hostNavigate, launchHost, median, pageValue, pageWait, redirectBuiltService, serviceApi,
  profileSelfTimes, signInOnHost, sleep, startBenchService, startVirtualDisplay, traceSelfTimes,
} from './support.mjs';

const root = resolve(new URL('.', import.meta.url).pathname, '..');
const build = process.argv[2] ?? join(root, 'build');
const CDP = createRequire(join(root, 'e2e', 'package.json'))('chrome-remote-interface');
const rounds = Number(process.env.ZELTA_BENCH_ROUNDS ?? 9);
// A folder for a Chromium trace and a CPU profile of one more load of each arm.
const profileDir = process.env.ZELTA_BENCH_PROFILE;
const STORAGE_KEY = 'workspace-layout-v1';
const chatThreads = 16;
const tabsFull = 40;

const localesDir = join(root, 'client', 'locales');
const startLabels = readdirSync(localesDir)
  .filter((lang) => existsSync(join(localesDir, lang, 'messaging.json')))
  .map((lang) => JSON.parse(readFileSync(join(localesDir, lang, 'messaging.json'), 'utf8')).chat?.startConversation)
  .filter((label) => typeof label === 'string');
if (startLabels.length === 0) throw new Error('chat.startConversation is missing from the locales');

const { documentForRoute, DOCUMENT_KINDS, sanitizeLayout } = await clientModules(root, `
  export { documentForRoute, DOCUMENT_KINDS } from './messaging/workspace/documentRegistry';
  export { sanitizeLayout } from './messaging/workspace/layoutSanitize';
`);

// Runs before the page's scripts. Resolves `__benchWorkspaceStart` with the
// page's clock when the chat list shows in a pane, after the frame that paints
// it, and when its first row is in the DOM.
const probe = (labels) => {
  const times = { pane: null, mount: null, paint: null, row: null, me: null };
  window.__benchWorkspaceStart = new Promise((resolve) => {
    const done = () => {
      if (times.paint === null || times.row === null) return;
      // When the session check (GET /api/auth/me) had its answer, on the same clock.
      const me = performance.getEntriesByType('resource').find((e) => new URL(e.name).pathname === '/api/auth/me');
      times.me = me ? me.responseEnd : null;
      resolve(times);
    };
    const observer = new MutationObserver(() => {
      if (times.pane === null && document.querySelector('[data-pane-id]')) times.pane = performance.now();
      if (times.mount === null) {
        const panes = document.querySelectorAll('[data-pane-id]');
        let found = false;
        for (const pane of panes) {
          if (labels.some((label) => pane.querySelector(`button[aria-label="${label}"]`))) found = true;
        }
        if (!found) return;
        times.mount = performance.now();
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => {
            times.paint = performance.now();
            done();
          };
          channel.port2.postMessage(null);
        });
      }
      if (times.row === null && document.querySelector('[data-pane-id] section ul > li')) {
        times.row = performance.now();
        observer.disconnect();
        done();
      }
    });
    observer.observe(document, { childList: true, subtree: true });
  });
};

// JSON text with every object's keys sorted, to compare values.
const canonical = (value) =>
  JSON.stringify(value, (key, v) => (v && typeof v === 'object' && !Array.isArray(v) ? Object.fromEntries(Object.entries(v).sort(([a], [b]) => (a < b ? -1 : 1))) : v));

const group = (id, documentIds) => ({ id, type: 'group', documentIds, activeDocumentId: documentIds[0], pinnedDocumentIds: [] });

function layoutWith(documents) {
  const root = group('group:benchtab', documents.map((d) => d.id));
  return { root, documents: Object.fromEntries(documents.map((d) => [d.id, d])), activeGroupId: root.id, version: 1 };
}

const { display, busAddress, stop: stopDisplay } = await startVirtualDisplay();
const service = await startBenchService(build);
let host;
try {
  const api = (token, method, path, body) => serviceApi(service.url, token, method, path, body);
  const register = (name) =>
    api(null, 'POST', '/auth/register', { email: `${name}@example.com`, username: name, password: 'bench-secret', tosAccepted: true });
  const reader = await register('reader');
  const chats = [];
  for (let i = 0; i < chatThreads; i++) {
    const peer = await register(`peer${String(i).padStart(2, '0')}`);
    const chat = await api(reader.token, 'POST', `/direct-chat/${peer.id}`, {});
    await api(peer.token, 'POST', `/chats/${chat.id}/messages`, { content: `hello from peer ${i}` });
    chats.push({ id: chat.id, title: peer.username ?? `peer${i}` });
  }

  // The documents: the chat list first (active), every other fixed route, then the chat threads.
  const chatList = documentForRoute('/chats');
  const fixedRoutes = DOCUMENT_KINDS.filter((kind) => kind.singleton && kind.pattern !== '/chats').map((kind) => kind.pattern);
  const others = [
    ...fixedRoutes.map((route) => documentForRoute(route)),
    ...chats.map((chat) => ({ ...documentForRoute(`/chats/thread/${chat.id}`), title: chat.title })),
  ].slice(0, tabsFull - 1);
  if (others.length !== tabsFull - 1 || others.some((d) => !d)) throw new Error(`only ${others.length} other documents`);
  const arms = {
    full: { tabs: tabsFull, layout: layoutWith([chatList, ...others]) },
    single: { tabs: 1, layout: layoutWith([chatList]) },
  };
  for (const arm of Object.values(arms)) {
    // The layout must come through the client's own sanitising unchanged.
    if (canonical(sanitizeLayout(JSON.parse(JSON.stringify(arm.layout)))) !== canonical(arm.layout)) {
      throw new Error('the client would rewrite the seeded layout');
    }
  }

  host = await launchHost(CDP, build, { display, busAddress });
  const page = host.page;
  await page.Page.enable();
  await redirectBuiltService(page, service.url);
  await page.Page.addScriptToEvaluateOnNewDocument({ source: `(${probe})(${JSON.stringify(startLabels)});` });
  await signInOnHost(page, 'reader', 'bench-secret', '/chats');

  async function start(arm) {
    await pageValue(page, `localStorage.setItem(${JSON.stringify(STORAGE_KEY)}, ${JSON.stringify(JSON.stringify(arm.layout))})`);
    await hostNavigate(page, '/chats');
    const times = await pageWait(page, 'the chat list in the pane', 'window.__benchWorkspaceStart', 60_000);
    const shown = await pageValue(page, `(() => {
      const panes = document.querySelectorAll('[data-pane-id]');
      const active = panes[0]?.querySelector('[role=tab][aria-selected=true]');
      return { panes: panes.length, tabs: panes[0]?.querySelectorAll('[role=tab]').length ?? 0,
        active: active?.dataset.documentId ?? null, path: location.pathname };
    })()`);
    if (shown.panes !== 1 || shown.tabs !== arm.tabs || shown.active !== chatList.id || shown.path !== '/chats') {
      throw new Error(`the window does not show the seeded pane: ${JSON.stringify(shown)}`);
    }
    // Let the page finish its start (list answer, idle preloads) before the next load.
    await sleep(1500);
    return times;
  }

  // One unmeasured load of each first.
  await start(arms.full);
  await start(arms.single);
  const results = { full: [], single: [] };
  for (let round = 0; round < rounds; round++) {
    const order = round % 2 === 0 ? ['full', 'single'] : ['single', 'full'];
    for (const name of order) results[name].push(await start(arms[name]));
  }

  if (profileDir) {
    // One more load of each arm, traced and profiled, to see where the time goes.
    mkdirSync(profileDir, { recursive: true });
    for (const name of ['full', 'single']) {
      const events = [];
      const onData = ({ value }) => events.push(...value);
      page.on('Tracing.dataCollected', onData);
      const complete = new Promise((r) => page.once('Tracing.tracingComplete', r));
      await page.Tracing.start({
        transferMode: 'ReportEvents',
        traceConfig: { includedCategories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute', 'blink.user_timing', 'loading'] },
      });
      await page.Profiler.enable();
      await page.Profiler.setSamplingInterval({ interval: 200 });
      await page.Profiler.start();
      const times = await start(arms[name]);
      const { profile } = await page.Profiler.stop();
      await page.Tracing.end();
      await complete;
      page.removeListener('Tracing.dataCollected', onData);
      writeFileSync(join(profileDir, `workspace-${name}.trace.json`), JSON.stringify({ traceEvents: events }));
      writeFileSync(join(profileDir, `workspace-${name}.cpuprofile`), JSON.stringify(profile));
      const top = traceSelfTimes(events).slice(0, 10);
      const js = profileSelfTimes(profile).filter(([fn]) => !fn.startsWith('(')).slice(0, 10);
      console.log(
        `  profile, ${arms[name].tabs} tab(s) (chat list in the DOM at ${times.mount.toFixed(0)} ms; the profile runs to the list's first row and 1.5 s after): ` +
          `renderer main-thread self time, ms: ${top.map(([n, ms]) => `${n} ${ms.toFixed(0)}`).join(', ')}; ` +
          `JavaScript self time, ms: ${js.map(([fn, ms]) => `${fn} ${ms.toFixed(0)}`).join(', ')}`,
      );
    }
  }

  const sample = (t) => [t.mount, t.me].map((v) => (v === null ? '-' : v.toFixed(0))).join('/');
  const med = (name, field) => median(results[name].map((t) => t[field]));
  const ratio = (field) => med('full', field) / med('single', field);
  console.log(
    `workspace start, chat list in the active pane (DOM): ${tabsFull} tabs ${med('full', 'mount').toFixed(1)} ms, ` +
      `1 tab ${med('single', 'mount').toFixed(1)} ms, ratio ${ratio('mount').toFixed(2)} ` +
      `(target ≤ 1.1; from navigation start; median of ${rounds}; load ${loadavg()[0].toFixed(2)}, ${cpus().length} cores)`,
  );
  console.log(
    `  frame painted: ${med('full', 'paint').toFixed(1)} ms vs ${med('single', 'paint').toFixed(1)} ms, ratio ${ratio('paint').toFixed(2)}; ` +
      `first chat row in the DOM: ${med('full', 'row').toFixed(1)} ms vs ${med('single', 'row').toFixed(1)} ms, ratio ${ratio('row').toFixed(2)}`,
  );
  console.log(
    `  the pane in the DOM: ${med('full', 'pane').toFixed(1)} ms vs ${med('single', 'pane').toFixed(1)} ms; ` +
      `the session check answered: ${med('full', 'me').toFixed(1)} ms vs ${med('single', 'me').toFixed(1)} ms`,
  );
  console.log(
    `  samples (chat list in the DOM / session check answered, ms): ` +
      `${tabsFull} tabs ${results.full.map(sample).join(' ')}; 1 tab ${results.single.map(sample).join(' ')}`,
  );
} finally {
  await host?.stop();
  await service.stop();
  await stopDisplay();
}
