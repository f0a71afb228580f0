// Workers are built as one script each: a chunk loaded later by a worker
// imports the helpers it shares from the worker's own script, and the web view
// then runs that script a second time (the office worker answered every
// request twice). A worker whose lazily loaded modules import nothing may
// still have them as chunks of their own: this plugin lets the named workers
// keep their chunks. scripts/check-start-chunks.mjs checks the built chunks
// import nothing.
import type { Plugin } from 'vite';

/** For the worker bundles whose entry file is named in `entries`, lazily loaded modules become chunks. */
export function workerChunks(entries: readonly string[]): Plugin {
  let split = false;
  return {
    name: 'tovrin-worker-chunks',
    options(options) {
      const input = options.input;
      const files = typeof input === 'string' ? [input] : Array.isArray(input) ? input : Object.values(input ?? {});
      split = files.some((file) => entries.some((entry) => file.replaceAll('\\', '/').endsWith('/' + entry)));
      return null;
    },
    outputOptions(output) {
      return split ? { ...output, codeSplitting: true } : null;
    },
  };
}
