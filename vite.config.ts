/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { highlightLanguages } from './tools/vite/highlightLanguages.ts';
import { workerChunks } from './tools/vite/workerChunks.ts';

export default defineConfig({
  root: 'web',
  base: '/',
  plugins: [react(), highlightLanguages()],
  build: {
    outDir: '../web-dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
  },
  worker: {
    format: 'es',
    // Each worker is one script: a lazily loaded chunk of a worker imports the
    // helpers it shares from the worker's own script, and the web view then
    // runs that script a second time (the office worker answered every
    // request twice). The render worker's lazily loaded modules are the
    // highlighter's languages, which import nothing: they stay chunks of their
    // own, loaded when a document needs them.
    plugins: () => [highlightLanguages(), workerChunks(['worker/render.worker.ts'])],
    rolldownOptions: { output: { codeSplitting: false } },
  },
  test: {
    root: '.',
    include: ['web/**/*.test.ts', 'web/**/*.test.tsx', 'scripts/**/*.test.mjs'],
    environment: 'jsdom',
    setupFiles: ['web/worker/testSetup.ts'],
    // Some cases build tables at the row and column limits (60,000 cells parsed by
    // jsdom): seconds alone, more beside the other suites on a busy machine.
    testTimeout: 30_000,
  },
});
