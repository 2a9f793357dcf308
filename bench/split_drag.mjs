// Dragging a split handle of the desktop workspace: the main window of the
// real host (under Xvfb), signed in, shows four panes side by side, each with
// an open chat of 40 messages (four direct chats made through the service's
// API). Frame intervals are recorded in the page (requestAnimationFrame
// timestamps) while the first handle (between the first two panes) is dragged
// back and forth by synthetic mouse input (CDP Input.dispatchMouseEvent: press
// on the handle, one move every 16.7 ms, ±200 px, release), against the same
// number of intervals of the same page left idle. Each of `ZELTA_BENCH_ROUNDS` rounds (default 3) records
// idle, then a drag of `ZELTA_BENCH_MOVES` moves (default 300); printed: the
// p95 (and median) interval of each, medians over the rounds, and the p95
// ratio drag / idle. `ZELTA_BENCH_PROFILE=<folder>` writes a Chromium trace
// of one more drag (split-drag.trace.json, for the DevTools Performance panel,
// and split-drag.cpuprofile) and a summary of where its main-thread time went.
//
// The layout is seeded in the page's localStorage under "workspace-layout-v1"
// before the window loads the first pane's chat. The built client calls the
// service on 127.0.0.1:8787: its calls are re-addressed to a service of the
// bench's own on a free port (support.mjs, redirectBuiltService).
import { createRequire } from 'node:module';
import { mkdirSync, writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import {
  clientModules, hostNavigate, launchHost, median, pageValue, pageWait, redirectBuiltService, serviceApi,
  signInOnHost, sleep, startBenchService, startVirtualDisplay, profileSelfTimes, traceSelfTimes,
} from './support.mjs';

const root = resolve(new URL('.', import.meta.url).pathname, '..');
const build = process.argv[2] ?? join(root, 'build');
const CDP = createRequire(join(root, 'e2e', 'package.json'))('chrome-remote-interface');
const rounds = Number(process.env.ZELTA_BENCH_ROUNDS ?? 3);
const moves = Number(process.env.ZELTA_BENCH_MOVES ?? 300);
const profileDir = process.env.ZELTA_BENCH_PROFILE;
const STORAGE_KEY = 'workspace-layout-v1';
const messagesPerChat = 40;
const amplitude = 200;
const frameMs = 1000 / 60;

const { documentForRoute } = await clientModules(root, `export { documentForRoute } from './messaging/workspace/documentRegistry';`);

// The share of intervals longer than one and a half frames (a frame missed), in per cent.
const longShare = (xs) => (100 * xs.filter((x) => x > 1.5 * frameMs).length) / xs.length;

const percentile = (xs, p) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};

// Installed in the page: records requestAnimationFrame intervals between start() and stop().
const frameRecorder = () => {
  let intervals = [];
  let running = false;
  let last = null;
  const step = (time) => {
    if (!running) return;
    if (last !== null) intervals.push(time - last);
    last = time;
    requestAnimationFrame(step);
  };
  window.__benchFrames = {
    start() {
      intervals = [];
      last = null;
      running = true;
      requestAnimationFrame(step);
    },
    count: () => intervals.length,
    stop() {
      running = false;
      return intervals;
    },
  };
};

// Offset of move `i` from the press: a triangle wave, 0 → +amplitude → −amplitude → 0, every 120 moves.
const offsetAt = (i) => {
  const period = 120;
  const phase = (i % period) / period;
  const tri = phase < 0.25 ? phase * 4 : phase < 0.75 ? 2 - phase * 4 : phase * 4 - 4;
  return Math.round(tri * amplitude);
};

const { display, busAddress, stop: stopDisplay } = await startVirtualDisplay();
const service = await startBenchService(build);
let host;
try {
  const api = (token, method, path, body) => serviceApi(service.url, token, method, path, body);
  const register = (name) =>
    api(null, 'POST', '/auth/register', { email: `${name}@example.com`, username: name, password: 'bench-secret', tosAccepted: true });
  const reader = await register('reader');
  const chats = [];
  for (let i = 0; i < 4; i++) {
    const peer = await register(`peer${i}`);
    const chat = await api(reader.token, 'POST', `/direct-chat/${peer.id}`, {});
    for (let m = 0; m < messagesPerChat; m++) {
      const [from, who] = m % 3 === 0 ? [reader, 'reader'] : [peer, `peer ${i}`];
      await api(from.token, 'POST', `/chats/${chat.id}/messages`, {
        content: `chat ${i} message ${m} from ${who}: the split handle moves and this line wraps again as the pane narrows`,
      });
    }
    chats.push(chat.id);
  }
  const lastText = (i) => `chat ${i} message ${messagesPerChat - 1} from`;

  // Four panes in a row, one chat each; the first active.
  const documents = chats.map((id) => documentForRoute(`/chats/thread/${id}`));
  const groups = documents.map((d, i) => ({ id: `group:benchp0${i}`, type: 'group', documentIds: [d.id], activeDocumentId: d.id, pinnedDocumentIds: [] }));
  const layout = {
    root: { id: 'split:benchrow', type: 'split', direction: 'row', sizes: [1, 1, 1, 1], children: groups },
    documents: Object.fromEntries(documents.map((d) => [d.id, d])),
    activeGroupId: groups[0].id,
    version: 1,
  };

  host = await launchHost(CDP, build, { display, busAddress });
  const page = host.page;
  await page.Page.enable();
  await redirectBuiltService(page, service.url);
  await signInOnHost(page, 'reader', 'bench-secret', '/chats');
  await pageValue(page, `localStorage.setItem(${JSON.stringify(STORAGE_KEY)}, ${JSON.stringify(JSON.stringify(layout))})`);
  await hostNavigate(page, documents[0].route);
  const panes = await pageWait(
    page,
    'the four chats in their panes',
    `(() => {
      const panes = [...document.querySelectorAll('[data-pane-id]')];
      const texts = ${JSON.stringify(chats.map((_, i) => lastText(i)))};
      return panes.length === 4 && texts.every((text, i) => panes[i].innerText.includes(text)) && panes.length;
    })()`,
    60_000,
  );
  await sleep(2000);
  await pageValue(page, `(${frameRecorder})()`);
  const handle = await pageValue(page, `(() => {
    const el = document.querySelector('[data-split-handle="split:benchrow:0"]');
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`);
  const widths = () => pageValue(page, `[...document.querySelectorAll('[data-pane-id]')].map((p) => Math.round(p.getBoundingClientRect().width))`);
  const widthsBefore = await widths();
  // Whether the row of panes fits the workspace at the window's own size.
  const fit = await pageValue(page, `(() => ({
    row: Math.round(document.querySelector('[data-split-id="split:benchrow"]').getBoundingClientRect().width),
    area: Math.round(document.querySelector('[data-workspace]').getBoundingClientRect().width),
  }))()`);

  async function idle(count) {
    await pageValue(page, '__benchFrames.start()');
    await pageWait(page, 'idle frames', `__benchFrames.count() >= ${count}`, 60_000);
    return (await pageValue(page, '__benchFrames.stop()')).slice(0, count);
  }

  // The moves are sent at the mouse's pace, one every frame (16.7 ms), without waiting for
  // the page to take each one in, as a real mouse's are; they are awaited at the release.
  async function drag() {
    const mouse = (type, x) =>
      page.Input.dispatchMouseEvent({ type, x, y: handle.y, button: 'left', buttons: type === 'mouseReleased' ? 0 : 1, clickCount: 1 });
    await page.Input.dispatchMouseEvent({ type: 'mouseMoved', x: handle.x, y: handle.y, button: 'none', buttons: 0 });
    await pageValue(page, '__benchFrames.start()');
    await mouse('mousePressed', handle.x);
    const t0 = performance.now();
    const sent = [];
    for (let i = 1; i <= moves; i++) {
      const wait = t0 + i * frameMs - performance.now();
      if (wait > 0) await sleep(wait);
      sent.push(mouse('mouseMoved', handle.x + offsetAt(i)));
    }
    await Promise.all(sent);
    await mouse('mouseReleased', handle.x + offsetAt(moves));
    const elapsed = performance.now() - t0;
    await sleep(50);
    return { intervals: await pageValue(page, '__benchFrames.stop()'), elapsed };
  }

  // The drag must move the panes: the handle pressed and moved right widens the pane on its left.
  {
    await page.Input.dispatchMouseEvent({ type: 'mouseMoved', x: handle.x, y: handle.y, button: 'none', buttons: 0 });
    await page.Input.dispatchMouseEvent({ type: 'mousePressed', x: handle.x, y: handle.y, button: 'left', buttons: 1, clickCount: 1 });
    await page.Input.dispatchMouseEvent({ type: 'mouseMoved', x: handle.x + 120, y: handle.y, button: 'left', buttons: 1 });
    await sleep(200);
    const dragged = await widths();
    await page.Input.dispatchMouseEvent({ type: 'mouseMoved', x: handle.x, y: handle.y, button: 'left', buttons: 1 });
    await page.Input.dispatchMouseEvent({ type: 'mouseReleased', x: handle.x, y: handle.y, button: 'left', buttons: 0, clickCount: 1 });
    if (!(dragged[0] > widthsBefore[0] + 60)) throw new Error(`the handle did not move the panes: ${widthsBefore} → ${dragged}`);
    await drag();
  }
  const results = [];
  for (let round = 0; round < rounds; round++) {
    await sleep(500);
    const idleIntervals = await idle(moves);
    await sleep(500);
    const moved = await drag();
    results.push({
      idle: { p95: percentile(idleIntervals, 95), p50: median(idleIntervals), n: idleIntervals.length, long: longShare(idleIntervals) },
      drag: {
        p95: percentile(moved.intervals, 95), p50: median(moved.intervals), n: moved.intervals.length, elapsed: moved.elapsed,
        long: longShare(moved.intervals),
      },
    });
  }
  const widthsAfter = await widths();

  if (profileDir) {
    mkdirSync(profileDir, { recursive: true });
    const events = [];
    page.on('Tracing.dataCollected', ({ value }) => events.push(...value));
    const complete = new Promise((r) => page.once('Tracing.tracingComplete', r));
    await page.Tracing.start({
      transferMode: 'ReportEvents',
      traceConfig: {
        includedCategories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'disabled-by-default-devtools.timeline.frame', 'v8.execute', 'blink.user_timing', 'disabled-by-default-v8.cpu_profiler'],
      },
    });
    await page.Profiler.enable();
    await page.Profiler.setSamplingInterval({ interval: 200 });
    await page.Profiler.start();
    await drag();
    const { profile } = await page.Profiler.stop();
    await page.Tracing.end();
    await complete;
    writeFileSync(join(profileDir, 'split-drag.cpuprofile'), JSON.stringify(profile));
    const js = profileSelfTimes(profile).filter(([name]) => !name.startsWith('(')).slice(0, 10);
    writeFileSync(join(profileDir, 'split-drag.trace.json'), JSON.stringify({ traceEvents: events }));
    const top = traceSelfTimes(events).slice(0, 12);
    console.log(`  trace of one drag (${moves} moves) in ${profileDir}: renderer main-thread self time, ms by event: ${top.map(([n, ms]) => `${n} ${ms.toFixed(0)}`).join(', ')}; ` +
      `JavaScript self time, ms: ${js.map(([n, ms]) => `${n} ${ms.toFixed(0)}`).join(', ')}`);
  }

  const med = (side, field) => median(results.map((r) => r[side][field]));
  console.log(
    `split handle drag, four panes of open chats (${messagesPerChat} messages each): frame interval p95 while dragging ${med('drag', 'p95').toFixed(1)} ms, ` +
      `idle ${med('idle', 'p95').toFixed(1)} ms, ratio ${(med('drag', 'p95') / med('idle', 'p95')).toFixed(2)} ` +
      `(target ≤ 1.5; median of ${rounds} rounds of ${moves} moves / intervals; load ${loadavg()[0].toFixed(2)}, ${cpus().length} cores)`,
  );
  console.log(
    `  median interval: drag ${med('drag', 'p50').toFixed(1)} ms, idle ${med('idle', 'p50').toFixed(1)} ms; ` +
      `intervals over 25 ms: drag ${med('drag', 'long').toFixed(1)} %, idle ${med('idle', 'long').toFixed(1)} %; ` +
      `frames per drag ${results.map((r) => r.drag.n).join(' ')} over ${results.map((r) => (r.drag.elapsed / 1000).toFixed(1)).join(' ')} s; ` +
      `p95 per round: drag ${results.map((r) => r.drag.p95.toFixed(1)).join(' ')}, idle ${results.map((r) => r.idle.p95.toFixed(1)).join(' ')}; ` +
      `pane widths ${widthsBefore.join('/')} px at rest, ${widthsAfter.join('/')} after (${panes} panes)`,
  );
  if (fit.row > fit.area + 1) {
    console.log(`  note: the row of panes is ${fit.row} px wide in a ${fit.area} px workspace; the panes overflow the window`);
  }
} finally {
  await host?.stop();
  await service.stop();
  await stopDisplay();
}
