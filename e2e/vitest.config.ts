import { defineConfig } from 'vitest/config';

// Each suite starts real programs (a virtual display, the host); run the
// files one after another so they do not compete for the two cores.
export default defineConfig({
  test: {
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 90_000,
  },
});
