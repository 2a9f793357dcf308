// Client modules measured on a page of headless Debian Chromium, where the
// product runs: an entry script is bundled with the client's esbuild and
// served, with an empty page, on an intercepted loopback origin (a secure
// context, so Web Crypto, Web Locks and IndexedDB are all there).
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';

export const root = resolve(new URL('.', import.meta.url).pathname, '..');
const clientDir = join(root, 'client');
const requireFromClient = createRequire(join(clientDir, 'package.json'));
const requireFromE2e = createRequire(join(root, 'e2e', 'package.json'));

export const benchOrigin = 'http://127.0.0.1:9';

/**
 * Bundles `source` (TypeScript, imports relative to client/) into one
 * script. `stubs` maps a module path ending (matched on the import
 * specifier, e.g. "/e2eeApi") to the TypeScript put in its place.
 */
export async function bundleForPage(source, { stubs = {}, settings = {} } = {}) {
  const esbuild = requireFromClient('esbuild');
  const stubPlugin = {
    name: 'bench-stubs',
    setup(build) {
      for (const [ending, contents] of Object.entries(stubs)) {
        const filter = new RegExp(`${ending.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}$`);
        build.onResolve({ filter }, (args) => ({ path: args.path, namespace: `stub${ending}` }));
        build.onLoad({ filter: /.*/, namespace: `stub${ending}` }, () => ({ contents, loader: 'ts', resolveDir: clientDir }));
      }
    },
  };
  const result = await esbuild.build({
    stdin: { contents: source, resolveDir: clientDir, loader: 'ts', sourcefile: 'bench-entry.ts' },
    bundle: true,
    write: false,
    format: 'iife',
    target: 'chrome102',
    minify: true,
    // Function names stay for CPU profiles.
    keepNames: true,
    logLevel: 'error',
    define: { __ZELTA_BUILD_SETTINGS__: JSON.stringify(settings), 'process.env.NODE_ENV': '"production"' },
    plugins: [stubPlugin],
  });
  return result.outputFiles[0].text;
}

export function launchChromium() {
  const { chromium } = requireFromE2e('playwright-core');
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
}

/** A page in a browser context of its own (own storage) with `script` loaded. */
export async function openBundlePage(browser, script) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.route(`${benchOrigin}/**`, (route) => {
    const { pathname } = new URL(route.request().url());
    if (pathname === '/bench.js') return route.fulfill({ contentType: 'text/javascript', body: script });
    return route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>bench</title><script src="/bench.js"></script>' });
  });
  await page.goto(`${benchOrigin}/`);
  return page;
}
