// Crowds benchmark, Node side of bench/crowds.sh (which starts it under Xvfb
// and a private session bus). Each case runs in a fresh program with a fresh
// home, under WebKitWebDriver:
//   handover  HANDOVER (20,000) small Markdown files handed over by one second
//             launch, until the last one's document is shown;
//   restore   a stored workspace of each count in RESTORE (1, 20,000 and 50,000
//             tabs) brought back by a reload of the page, until the active
//             tab's document is shown;
//   flood     a folder open in the tree, holding the shown document, that
//             receives FLOOD (100,000) new files, until the last is written.
// Beside them, one file handed over is the floor. For each: the time to the
// document shown (ms), the page's longest block (bench/program.mjs's probe,
// from when it could be started until SETTLE_MS after the end; after a
// reload, from when the page answers again), the slowest round trip of a
// script call through the driver made every 50 ms throughout (a reload is
// timed as one: it waits for the page too), and the web process's peak
// resident memory. A run whose web process passes STOP_MIB (4608) MiB is
// stopped and reported.
//   node bench/crowds.mjs BUILD_DIR     (through bench/run-in-program.sh, which sets BENCH_WORK)
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { checkArgs } from '../scripts/cli.mjs';

checkArgs(import.meta.url, { min: 1, max: 1 });
const build = resolve(process.argv[2]);
if (!process.env.BENCH_WORK) throw new Error('BENCH_WORK names no folder: run me through bench/run-in-program.sh');
const work = resolve(process.env.BENCH_WORK);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const HANDOVER = Number(process.env.HANDOVER ?? 20_000);
const RESTORE = (process.env.RESTORE ?? '1,20000,50000').split(',').map(Number);
const FLOOD = Number(process.env.FLOOD ?? 100_000);
const ONLY = process.env.ONLY ?? '';
const SETTLE_MS = Number(process.env.SETTLE_MS ?? 3000);
const STOP_MIB = Number(process.env.STOP_MIB ?? 4608);
const TIMEOUT_MS = Number(process.env.TIMEOUT_MS ?? 240_000);
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
const { handOver, installBlockProbe, memoryMiB, programOf, roundTrips, webProcessOf } = await import('./program.mjs');
const { spawn } = await import('node:child_process');

const doc = (n) => `# Doc ${n}\n\nText of document ${n}.\n`;

function makeFiles(folder, count, from = 1) {
  mkdirSync(folder, { recursive: true });
  const paths = [];
  for (let n = from; n < from + count; n++) {
    const path = join(folder, `doc-${String(n).padStart(6, '0')}.md`);
    writeFileSync(path, doc(n));
    paths.push(path);
  }
  return paths;
}

const shownHeading = () => document.querySelector('.viewer-content h1')?.textContent ?? null;

/**
 * Runs one case in a fresh program: `prepare(s, sandbox)` before measuring,
 * then `act(s, sandbox)`, which resolves once the case's work is done (its
 * document shown), while round trips, the probe and memory are watched.
 */
async function measure(label, prepare, act) {
  const sandbox = makeSandbox('tovrin-crowds-bench-');
  const driver = await Driver.start(sandbox.env);
  const out = { label };
  try {
    const s = await driver.newSession();
    await s.waitFor(() => !!document.querySelector('.app'));
    const program = programOf(driver.child.pid);
    await prepare(s, sandbox);
    let web = webProcessOf(driver.child.pid);
    let peak = 0;
    let stopped = null;
    const sampler = setInterval(() => {
      try {
        web = webProcessOf(driver.child.pid) ?? web;
        const { rss } = memoryMiB(web);
        peak = Math.max(peak, rss);
        if (rss > STOP_MIB && stopped === null) {
          stopped = `the web process passed ${STOP_MIB} MiB (${rss.toFixed(0)} MiB)`;
          process.kill(program, 'SIGKILL');
        }
      } catch {
        /* gone */
      }
    }, 100);
    // Script calls through the driver, one after the other; none is sent
    // while the page reloads (it would never be answered): the reload itself
    // is timed as one (`reloading`).
    let trips = roundTrips(s);
    let slowestReload = 0;
    const reloading = async (reload) => {
      const before = trips.stop();
      const sent = Date.now();
      await reload();
      slowestReload = Math.max(slowestReload, Date.now() - sent);
      await installBlockProbe(s);
      const again = roundTrips(s);
      trips = { stop: () => ({ worst: Math.max(before.worst, again.stop().worst) }) };
    };
    await installBlockProbe(s);
    const started = Date.now();
    try {
      await act(s, sandbox, () => stopped, reloading);
      out.done = Date.now() - started;
      await sleep(SETTLE_MS);
      out.block = (await s.run(() => window.__blockProbe.read())).worst;
      out.tabs = await s.run(() => JSON.parse(localStorage.getItem('tovrin.recent') ?? '{}').tabs?.length ?? 0);
    } catch (error) {
      out.failed = String(error.message ?? error).split('\n')[0];
    }
    out.trip = Math.max(trips.stop().worst, slowestReload);
    clearInterval(sampler);
    out.webPeak = peak;
    try {
      out.webHwm = memoryMiB(web).hwm;
    } catch {
      /* gone */
    }
    if (stopped !== null) out.stopped = stopped;
    await s.close().catch(() => {});
  } finally {
    await driver.stop();
    sandbox.remove();
  }
  return out;
}

/** Polls the page until `fn` gives `want`, failing once the case's time is up or the run was stopped. */
async function until(s, fn, want, stopped) {
  const end = Date.now() + TIMEOUT_MS;
  for (;;) {
    if (stopped()) throw new Error(stopped());
    if ((await s.run(fn).catch(() => null)) === want) return;
    if (Date.now() > end) throw new Error(`not seen within ${TIMEOUT_MS} ms`);
    await sleep(25);
  }
}

const nothing = async () => {};

function handoverCase(label, paths) {
  return measure(label, nothing, async (s, sandbox, stopped) => {
    const launched = handOver(process.env.TOVRIN_BINARY, sandbox.env, paths);
    await until(s, shownHeading, `Doc ${paths.length}`, stopped);
    await launched;
  });
}

function restoreCase(count) {
  const folder = join(work, `restore-${count}`);
  // Only the active document needs to be on disk: the others are read when shown.
  const [active] = makeFiles(folder, 1, count);
  const tabs = Array.from({ length: count }, (_, i) => join(folder, `doc-${String(i + 1).padStart(6, '0')}.md`));
  return measure(
    `restore of ${count} tabs`,
    async (s) => {
      await s.run(
        (record) => localStorage.setItem('tovrin.recent', record),
        JSON.stringify({ folder: null, tabs, activeFile: active }),
      );
      const stored = await s.run(() => localStorage.getItem('tovrin.recent')?.length ?? 0);
      if (stored === 0) throw new Error('the record could not be stored');
    },
    async (s, _sandbox, stopped, reloading) => {
      // The driver's refresh answers once the page has loaded again.
      await reloading(() => s.cmd('POST', '/refresh', {}));
      await until(s, shownHeading, `Doc ${count}`, stopped);
    },
  );
}

const FLOOD_WRITER = `
const { writeFileSync } = require('node:fs');
const [folder, count] = process.argv.slice(1);
for (let n = 1; n <= Number(count); n++) {
  writeFileSync(folder + '/new-' + String(n).padStart(6, '0') + '.md', '# New ' + n + '\\n');
}`;

function floodCase(count) {
  const folder = join(work, 'flood');
  const [shown] = makeFiles(folder, 1, 0);
  return measure(
    `folder receiving ${count} files`,
    async (s) => {
      await s.run(
        (record) => {
          localStorage.setItem('tovrin.recent', record);
          location.reload();
        },
        JSON.stringify({ folder, tabs: [shown], activeFile: shown }),
      );
      await sleep(500);
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Doc 0' && !!document.querySelector('.tree-row'), {
        timeout: 30000,
      });
    },
    async (s, _sandbox, stopped) => {
      // Written by a process of its own, so that the round trips measured
      // here never wait for the writing.
      const writer = spawn(process.execPath, ['-e', FLOOD_WRITER, folder, String(count)], { stdio: 'inherit' });
      const code = await new Promise((done) => writer.once('exit', done));
      if (code !== 0) throw new Error(`the writer ended with ${code}`);
      await until(s, shownHeading, 'Doc 0', stopped);
    },
  );
}

const results = [await handoverCase('1 file handed over (floor)', makeFiles(join(work, 'one'), 1))];
if (ONLY === '' || ONLY === 'handover') {
  results.push(await handoverCase(`${HANDOVER} files handed over`, makeFiles(join(work, 'many'), HANDOVER)));
}
if (ONLY === '' || ONLY === 'restore') for (const count of RESTORE) results.push(await restoreCase(count));
if (ONLY === '' || ONLY === 'flood') results.push(await floodCase(FLOOD));

const cell = (value, digits = 0) => (value === undefined || value === null ? '-' : value.toFixed(digits)).padStart(10);
console.log('Each case in a fresh program with a fresh home.');
console.log('done   = to the document shown (hand-over, restore) or the last file written (flood), ms');
console.log(`block  = the page's longest block (the shared probe), until ${SETTLE_MS} ms after done, ms`);
console.log('trip   = slowest round trip through the driver (a script call every 50 ms throughout; the reload of a restore), ms');
console.log('tabs   = tabs in the stored workspace afterwards');
console.log('web    = peak resident memory (VmHWM) of the web process, MiB');
console.log();
console.log('case'.padEnd(34) + ['done', 'block', 'trip', 'tabs', 'web'].map((t) => t.padStart(10)).join(''));
for (const r of results) {
  console.log(r.label.padEnd(34) + cell(r.done) + cell(r.block) + cell(r.trip) + cell(r.tabs) + cell(r.webHwm ?? r.webPeak));
  if (r.stopped) console.log(`  stopped: ${r.stopped}`);
  if (r.failed) console.log(`  failed: ${r.failed}`);
}
const [floor, ...rest] = results;
const ratio = (a, b) => (a === undefined || b === undefined || !b ? '-' : (a / b).toFixed(2));
console.log();
console.log('ratios to the floor (block, trip, web memory):');
for (const r of rest) {
  console.log(`  ${r.label}: ${ratio(r.block, floor.block)}, ${ratio(r.trip, floor.trip)}, ${ratio(r.webHwm, floor.webHwm)}`);
}
