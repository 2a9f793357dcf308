// The host killed with SIGKILL in the middle of a burst of key-value store writes from the page:
// after each kill the store files on disk parse and hold only sealed values, no token is in
// clear anywhere under the app's data folder, and after a restart on the same folder every key
// holds the value it had before the burst or one the burst gave it.
import { randomBytes } from 'node:crypto';
import { watch } from 'node:fs';
import type CDP from 'chrome-remote-interface';
import { isDeepStrictEqual } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  evaluate,
  filesUnder,
  invoke,
  launchHost,
  makeUserFolders,
  waitFor,
  type HostRun,
  type UserFolders,
} from '../support/host';
import { startVirtualDisplay, type VirtualDisplay } from '../support/xvfb';

const isMainPage = (url: string) => url.startsWith('zelta://app/') && !url.includes('/desktop/detached');

const SEALED_PREFIX = 'zelta-protected:v1:';

interface BurstStore {
  path: string;
  autoSave: boolean;
  /** Saved explicitly after every step of the burst; otherwise left to the host's auto-save. */
  saveEachStep: boolean;
  keys: string[];
}

// The session tokens' store and keys, written the way the client's protected storage writes
// them (set, then save at once); a store of large values left to auto-save, which the burst's
// pauses let fire; and a store that is only written when asked to.
const STORES: BurstStore[] = [
  {
    path: 'zelta-auth.store.json',
    autoSave: true,
    saveEachStep: true,
    keys: ['zelta.mobile.auth.token', 'zelta.native.auth.refresh.token'],
  },
  { path: 'kv-crash-bulk.json', autoSave: true, saveEachStep: false, keys: ['blob', 'profile', 'step'] },
  { path: 'kv-crash-manual.json', autoSave: false, saveEachStep: true, keys: ['theme', 'draft'] },
];

/**
 * What `key` of `store` is given at `step` of burst `round`. Runs in the page as well (it is sent
 * as source), so it uses nothing from outside. Token values carry `stem`, which appears nowhere
 * else: finding it in a file means a token on disk in clear. Lengths change from step to step, so
 * a file written over a longer one cannot pass for whole.
 */
function burstValue(stem: string, round: number, store: string, key: string, step: number): unknown {
  const padding = '~'.repeat((step * 97) % 640);
  if (key === 'blob') return `${store}/${key}/r${round}/` + 'B'.repeat(1_500_000 + round * 4_099);
  const mark = `${store}/${key}/r${round}/s${step}`;
  if (key.includes('token')) return `eyJ${stem}.${step}.${btoa(mark)}.${padding}`;
  if (key === 'profile') return { mark, tags: [round, step, padding.length], nested: { padding } };
  return `${mark}|${padding}`;
}

/** Starts the burst in the page; it runs until the host dies. */
function startBurst(page: CDP.Client, stem: string, round: number): Promise<unknown> {
  return evaluate(
    page,
    `(() => {
      const value = ${burstValue.toString()};
      const stores = ${JSON.stringify(STORES)};
      const call = (command, args) => window.__ZELTA_HOST__.invoke(command, args);
      // Quiet spells longer than the auto-save delay, now and then.
      const pauses = [0, 0, 0, 130, 0, 40];
      window.__kvBurst = { step: -1, error: null };
      (async () => {
        for (let step = 0; ; step++) {
          const sets = [];
          for (const store of stores) {
            for (const key of store.keys) {
              // The large value once per burst; a copy per step would only time the channel.
              if (key === 'blob' && step > 0) continue;
              sets.push(call('plugin:store|set', { path: store.path, key, value: value(${JSON.stringify(stem)}, ${round}, store.path, key, step) }));
            }
          }
          await Promise.all(sets);
          await Promise.all(stores.filter((s) => s.saveEachStep).map((s) => call('plugin:store|save', { path: s.path })));
          window.__kvBurst.step = step;
          await new Promise((resolve) => setTimeout(resolve, pauses[step % pauses.length]));
        }
      })().catch((error) => { window.__kvBurst.error = String(error); });
    })()`,
  );
}

type Contents = Map<string, Map<string, unknown>>; // store → key → value

/** What a key may hold after a kill during burst `round`: its value before, or one the burst gave it. */
function isOldOrNew(stem: string, round: number, store: string, key: string, value: unknown, before: unknown): boolean {
  if (isDeepStrictEqual(value, before)) return true;
  if (value === undefined) return false;
  // The step is one of the numbers in the value's text.
  const candidates = [0, ...[...JSON.stringify(value).matchAll(/\d+/g)].map((m) => Number(m[0]))];
  return candidates.some((step) => isDeepStrictEqual(value, burstValue(stem, round, store, key, step)));
}

/** The files under `dir` that hold `text` in clear, as UTF-8 or as UTF-16 (as web storage may keep it). */
function filesContaining(dir: string, text: string): string[] {
  const forms = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  return filesUnder(dir)
    .filter((file) => forms.some((form) => file.bytes.includes(form)))
    .map((file) => file.path);
}

describe('the key-value stores when the host is killed in the middle of writing', () => {
  let display: VirtualDisplay;
  let folders: UserFolders;
  let host: HostRun | undefined;
  let page: CDP.Client | undefined;
  // Unique to this run: part of every token value written.
  const stem = randomBytes(12).toString('hex');
  let before: Contents = new Map(STORES.map((s) => [s.path, new Map()]));
  let round = 0;

  async function startHost(): Promise<CDP.Client> {
    host = await launchHost(display, folders);
    page = await host.page(isMainPage);
    await waitFor('the bridge', () => evaluate<boolean>(page!, 'typeof window.__ZELTA_HOST__ === "object"'));
    for (const store of STORES) {
      const loaded = await invoke(page, 'plugin:store|load', { path: store.path, autoSave: store.autoSave });
      expect(loaded, `loading ${store.path}`).toEqual({ ok: true, value: null });
    }
    return page;
  }

  async function readStores(client: CDP.Client): Promise<Contents> {
    const contents: Contents = new Map();
    for (const store of STORES) {
      const entries = await invoke(client, 'plugin:store|entries', { path: store.path });
      expect(entries.ok, `entries of ${store.path}`).toBe(true);
      contents.set(store.path, new Map((entries as { value: [string, unknown][] }).value));
    }
    return contents;
  }

  /** Waits `delayMs` into the burst, then kills the host at once or at the next change to `file`. */
  async function killDuringBurst(delayMs: number, file: string | null): Promise<void> {
    const run = host!;
    await new Promise((resolve) => setTimeout(resolve, delayMs));
    if (file !== null) {
      await new Promise<void>((resolve, reject) => {
        const timer = setTimeout(() => {
          watcher.close();
          reject(new Error(`no change to ${file} within 10 s`));
        }, 10_000);
        const watcher = watch(folders.appData, (_event, name) => {
          if (!name?.startsWith(file)) return;
          // Killed inside the watcher's callback: as close to the file's change as we can get.
          void run.kill();
          watcher.close();
          clearTimeout(timer);
          resolve();
        });
      });
    }
    await run.kill();
    await page?.close().catch(() => undefined);
    page = undefined;
  }

  beforeAll(async () => {
    display = await startVirtualDisplay();
    folders = makeUserFolders();
  });

  afterAll(async () => {
    await page?.close().catch(() => undefined);
    await host?.stop();
    await display?.stop();
  });

  const jitter = (from: number, to: number) => Math.round(from + Math.random() * (to - from));

  // Rounds follow each other on the same data folder: each starts from what the last one left.
  it.each([
    { moment: 'early in the burst', delayMs: jitter(20, 200), file: null },
    { moment: 'while the large store is replaced', delayMs: jitter(100, 600), file: 'kv-crash-bulk.json' },
    { moment: 'while the token store is replaced', delayMs: jitter(100, 600), file: 'zelta-auth.store.json' },
    { moment: 'late in the burst', delayMs: jitter(400, 1_500), file: null },
    { moment: 'while the manual store is replaced', delayMs: jitter(100, 600), file: 'kv-crash-manual.json' },
  ])(
    'keeps every store whole when killed $moment',
    async ({ delayMs, file }) => {
      round += 1;
      // The first round starts the host; later ones go on with the one that checked the last.
      const client = page ?? (await startHost());
      expect(await readStores(client)).toEqual(before);

      await startBurst(client, stem, round);
      // At least one whole step, so that every key has been given a new value.
      await waitFor('the first step of the burst', () =>
        evaluate<boolean>(client, 'window.__kvBurst.step >= 0 || Boolean(window.__kvBurst.error)'),
      );
      expect(await evaluate(client, 'window.__kvBurst.error')).toBeNull();
      await killDuringBurst(delayMs, file);
      const where = `killed ${delayMs} ms into the burst${file ? ` at a change to ${file}` : ''}`;

      // On disk, as the kill left it: every store file (and any copy left beside it) parses and
      // holds sealed values only.
      const storeFiles = filesUnder(folders.appData).filter((f) => STORES.some((s) => f.name.startsWith(s.path)));
      expect(storeFiles.length, where).toBeGreaterThan(0);
      for (const f of storeFiles) {
        const text = f.bytes.toString('utf8');
        expect(() => JSON.parse(text), `${f.path} (${f.bytes.length} bytes), ${where}`).not.toThrow();
        const parsed: unknown = JSON.parse(text);
        expect(parsed?.constructor, `${f.path}, ${where}`).toBe(Object);
        for (const value of Object.values(parsed as Record<string, unknown>)) {
          expect(String(value).startsWith(SEALED_PREFIX), `${f.path}, ${where}`).toBe(true);
        }
      }
      expect(filesContaining(folders.appData, stem), where).toEqual([]);

      // From the page after a restart: each key holds its old value or one of the burst's.
      const after = await readStores(await startHost());
      for (const store of STORES) {
        const stored = after.get(store.path)!;
        expect(
          [...stored.keys()].filter((k) => !store.keys.includes(k)),
          `${store.path}, ${where}`,
        ).toEqual([]);
        for (const key of store.keys) {
          const value = stored.get(key);
          const previous = before.get(store.path)!.get(key);
          expect(
            isOldOrNew(stem, round, store.path, key, value, previous),
            `${store.path} ${key} = ${JSON.stringify(value)?.slice(0, 120)}, ${where}`,
          ).toBe(true);
        }
      }
      expect(filesContaining(folders.appData, stem), where).toEqual([]);
      // Copies an interrupted save left beside a store are gone once it is loaded again.
      const beside = filesUnder(folders.appData).filter((f) => STORES.some((s) => f.name.startsWith(`${s.path}.`)));
      expect(
        beside.map((f) => f.name),
        where,
      ).toEqual([]);
      before = after;
    },
    180_000,
  );
});
