import { defineConfig } from 'vite';

// Qt 6.4's web engine is Chromium 102: the bundle must run there.
export default defineConfig({
  build: {
    target: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
  },
});
