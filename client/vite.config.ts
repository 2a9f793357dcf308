/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// Qt 6.4's web engine is Chromium 102: the bundle and its CSS must run there.
export default defineConfig({
  plugins: [react()],
  // Build-time settings, read by name from the environment of the build; a
  // local build points at the local service. foundation/config reads them.
  define: {
    __ZELTA_BUILD_SETTINGS__: JSON.stringify(
      ((env: Record<string, string | undefined>) => {
        const localDefaults: Record<string, string | undefined> = {
          API_URL: 'http://127.0.0.1:8787',
          WS_URL: 'ws://127.0.0.1:8787',
          PUBLIC_WEB_URL: 'http://127.0.0.1:8787',
          STUN_URLS: undefined,
          TURN_URL: undefined,
          TURN_URLS: undefined,
          TURN_USERNAME: '',
          TURN_CREDENTIAL: '',
          USE_MOCK_API: 'false',
          DISABLE_SOCKET: 'false',
          CHAT_DELTA_SYNC: 'true',
          CHAT_WINDOWED_PAGINATION: 'true',
          CHAT_INDEXEDDB_CACHE: 'true',
          CHAT_ENCRYPTED_CACHE_PILOT: 'false',
          CHAT_WS_BATCHING: 'true',
          CHAT_E2EE_MVP: 'true',
          CHAT_P2P_FILE_TRANSFER: undefined,
        };
        return Object.fromEntries(
          Object.entries(localDefaults).map(([name, fallback]) => [name, env[name] ?? fallback]),
        );
      })((globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {}),
    ),
  },
  build: {
    target: 'chrome102',
    cssTarget: 'chrome102',
    outDir: 'dist',
    // Every engine the bundle targets (Chromium 102 and later) preloads modules itself.
    modulePreload: { polyfill: false },
    emptyOutDir: true,
  },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**'],
  },
});
