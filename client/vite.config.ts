/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// Qt 6.4's web engine is Chromium 102: the bundle and its CSS must run there.
export default defineConfig({
  plugins: [react()],
  build: {
    target: 'chrome102',
    cssTarget: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
  },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**'],
  },
});
