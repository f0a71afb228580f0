// Code view benchmark, Node side of bench/codeview.sh (run under Xvfb and a
// private session bus). A generated 100,000-line TypeScript file is opened in
// the real program; then, again and again, the pane is scrolled to its end,
// which brings the next batch of lines, and the time from the scroll to the
// first frame drawn with the batch in is taken in the page. Printed against
// the lines already in, with the ratio to the first batch: a cost that grows
// with the lines in shows as a growing ratio. Stops at the file's end, after
// BATCHES batches, or after a batch slower than LIMIT_MS.
// Then, in a fresh program, go to line 100,000 with the keys: Enter to the
// first frame drawn with that line in place, the longest time the page could
// not answer meanwhile (a setTimeout(0) loop's longest delay) and the longest
// script call through the driver (a round trip that waits for the page), the
// lines the page then holds and the web process's memory, beside the first
// batch above (ratio).
//   node bench/codeview.mjs BUILD_DIR
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { checkArgs } from '../scripts/cli.mjs';
import { installBlockProbe, memoryMiB, roundTrips, webProcessOf } from './program.mjs';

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

// In the page: the Enter of the go-to-line bar, which starts the block
// probe (installed first) anew, and when a frame is drawn with the line flashed.
function watchGoTo() {
  const watch = (window.__goto = {});
  document.addEventListener(
    'keydown',
    (event) => {
      if (event.key !== 'Enter' || !event.target.matches('.goto-line-input')) return;
      watch.asked = performance.now();
      window.__blockProbe.reset();
    },
    true,
  );
  const look = () => {
    if (watch.asked !== undefined && watch.drawn === undefined && document.querySelector('.code-line-flash')) {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (watch.drawn = performance.now());
      channel.port2.postMessage(0);
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
  return true;
}

const keys = (...values) => [
  { type: 'key', id: 'keyboard', actions: values.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]) },
];
const CONTROL = '\uE009';
const ENTER = '\uE007';

async function goToFarLine(firstBatchMs) {
  const sandbox = makeSandbox('tovrin-codeview-bench-');
  const driver = await Driver.start(sandbox.env);
  try {
    const s = await driver.newSession([file]);
    await s.waitFor(() => document.getElementsByClassName('code-line').length > 0, { timeout: 60_000 });
    await installBlockProbe(s);
    await s.run(watchGoTo);
    // The whole render in first: the page has answered without a pause for a second.
    for (let tries = 0; tries < 60; tries++) {
      await s.run(() => window.__blockProbe.reset());
      await sleep(1000);
      if ((await s.run(() => window.__blockProbe.read().worst)) < 60) break;
    }
    const trips = roundTrips(s);
    const web = webProcessOf(driver.child.pid);
    const before = web ? memoryMiB(web) : null;
    console.log('');
    console.log('go to line, in a fresh program: Enter to the first frame drawn with the line in place');
    console.log('line       Enter to drawn   longest block   round trip   lines in page   ratio to first batch');
    // The first waits for the render's last lines if they are still to come.
    for (const [line, note] of [[LINES, ' (the render may still be under way)'], [LINES / 2, ''], [LINES - 1000, '']]) {
      await s.run(() => {
        window.__goto.asked = undefined;
        window.__goto.drawn = undefined;
        document.querySelector('.code-line-flash')?.classList.remove('code-line-flash');
      });
      await s.actions([
        { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: 'l' }, { type: 'keyUp', value: 'l' }, { type: 'keyUp', value: CONTROL }] },
      ]);
      await s.waitFor(() => document.activeElement?.matches('.goto-line-input'));
      await s.actions(keys(...String(line)));
      trips.reset();
      await s.actions(keys(ENTER));
      const r = await s.waitFor(
        () => {
          const watch = window.__goto;
          if (watch.drawn === undefined) return null;
          return { ms: watch.drawn - watch.asked, worst: window.__blockProbe.read().worst, inPage: document.getElementsByClassName('code-line').length };
        },
        { timeout: 600_000 },
      );
      const trip = trips.read().worst;
      const ratio = firstBatchMs ? (r.ms / firstBatchMs).toFixed(2) : '—';
      console.log(`${String(line).padEnd(10)} ${r.ms.toFixed(0).padStart(14)} ${r.worst.toFixed(0).padStart(15)} ${trip.toFixed(0).padStart(12)} ${String(r.inPage).padStart(15)} ${ratio.padStart(22)}${note}`);
      await sleep(1500);
    }
    trips.stop();
    const after = web ? memoryMiB(web) : null;
    if (before && after) {
      console.log(`web process: ${before.rss.toFixed(0)} MiB before, ${after.rss.toFixed(0)} MiB after, ${after.hwm.toFixed(0)} MiB at its highest`);
    }
    await s.close();
  } finally {
    await driver.stop();
    sandbox.remove();
  }
}

const sandbox = makeSandbox('tovrin-codeview-bench-');
const driver = await Driver.start(sandbox.env);
let firstBatch = null;
let s = null;
try {
  s = await driver.newSession([file]);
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
    firstBatch = first;
    console.log(`${String(before).padStart(8)} ${String(after - before).padStart(7)} ${ms.toFixed(0).padStart(13)} ${(ms / first).toFixed(2).padStart(16)}`);
    if (after >= LINES || ms > limit) break;
  }
} finally {
  // The program ends with its session, so that the next one is not handed to it.
  await s?.close();
  await driver.stop();
  sandbox.remove();
}
try {
  await goToFarLine(firstBatch);
} finally {
  rmSync(work, { recursive: true, force: true });
}
