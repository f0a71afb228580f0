// Code view benchmark, Node side of bench/codeview.sh (run under Xvfb and a
// private session bus). A generated 100,000-line TypeScript file is opened in
// the real program; then, again and again, the pane is scrolled to its end,
// which brings the next batch of lines, and the time from the scroll to the
// first frame drawn with the batch in is taken in the page. Printed against
// the lines already in, with the ratio to the first batch: a cost that grows
// with the lines in shows as a growing ratio. Stops at the file's end, after
// BATCHES batches, or after a batch slower than LIMIT_MS.
//   node bench/codeview.mjs BUILD_DIR
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { checkArgs } from '../scripts/cli.mjs';

checkArgs(import.meta.url, { min: 1, max: 1 });
const build = resolve(process.argv[2]);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');

const LINES = 100_000;
const batches = Number(process.env.BATCHES) || 90;
const limit = Number(process.env.LIMIT_MS) || 15_000;

const work = mkdtempSync(join(tmpdir(), 'tovrin-codeview-bench-'));
const file = join(work, 'long.ts');
writeFileSync(
  file,
  Array.from({ length: LINES }, (_, i) => `const value${i} = compute(${i}, "text of line ${i}"); // note ${i}`).join('\n') + '\n',
);

// In the page: scrolls the pane to its end and resolves, once the lines in
// grew, with the lines in before and the time to the next frame drawn.
function nextBatch(timeout) {
  return new Promise((done) => {
    const pane = document.querySelector('.viewer-scroll');
    const count = () => document.getElementsByClassName('code-line').length;
    const before = count();
    const started = performance.now();
    pane.scrollTop = pane.scrollHeight;
    const check = () => {
      if (count() > before) {
        // A message posted in a frame's callback arrives once it is drawn.
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => done({ before, after: count(), ms: performance.now() - started });
          channel.port2.postMessage(0);
        });
      } else if (performance.now() - started > timeout) done({ before, after: before, ms: null });
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
}

const sandbox = makeSandbox('tovrin-codeview-bench-');
const driver = await Driver.start(sandbox.env);
try {
  const s = await driver.newSession([file]);
  await s.waitFor(() => document.getElementsByClassName('code-line').length > 0, { timeout: 60_000 });
  console.log(`code view of ${LINES.toLocaleString('en')} lines: each batch from the scroll to the pane's end to the frame drawn with it`);
  console.log('lines in   batch   ms to drawn   ratio to first');
  let first = null;
  for (let i = 0; i < batches; i++) {
    const r = await s.runAsync(nextBatch, 5_000);
    if (!r.ok) throw new Error(String(r.reason));
    const { before, after, ms } = r.value;
    if (ms === null) break;
    first ??= ms;
    console.log(`${String(before).padStart(8)} ${String(after - before).padStart(7)} ${ms.toFixed(0).padStart(13)} ${(ms / first).toFixed(2).padStart(16)}`);
    if (after >= LINES || ms > limit) break;
  }
} finally {
  await driver.stop();
  sandbox.remove();
  rmSync(work, { recursive: true, force: true });
}
