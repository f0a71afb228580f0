// Hand-over benchmark, Node side of bench/handover.sh (which starts it under
// Xvfb and a private session bus). Files are handed to the running program the
// way a second launch does (one launch carrying every path): one Markdown
// file, COUNT (2,000) small Markdown files, and LARGE (40) text files of
// LARGE_MB (25) MiB each. For each, in the real program under WebKitWebDriver:
// the time from the hand-over to the last path's document shown, the longest
// time the page could not answer (a setTimeout(0) loop's longest delay, until
// SETTLE_MS after the document is shown), the longest script call through the
// driver meanwhile (a round trip that waits for the page), the time a click on the language
// button made about a second after the hand-over took to show its effect,
// the number of tabs, and the peak resident memory of the web process and of
// the program's own process. The single file is the floor the others are set
// beside (ratios). ONLY=many (or large) measures that case beside the floor
// alone. A run whose web process passes STOP_MIB (4608) MiB is
// stopped and reported with how far it got.
//   node bench/handover.mjs BUILD_DIR     (through bench/run-in-program.sh, which sets BENCH_WORK)
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { checkArgs } from '../scripts/cli.mjs';

checkArgs(import.meta.url, { min: 1, max: 1 });
const build = resolve(process.argv[2]);
if (!process.env.BENCH_WORK) throw new Error('BENCH_WORK names no folder: run me through bench/run-in-program.sh');
const work = resolve(process.env.BENCH_WORK);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const COUNT = Number(process.env.COUNT ?? 2000);
const LARGE = Number(process.env.LARGE ?? 40);
const LARGE_MB = Number(process.env.LARGE_MB ?? 25);
const SETTLE_MS = Number(process.env.SETTLE_MS ?? 3000);
const STOP_MIB = Number(process.env.STOP_MIB ?? 4608);
const TIMEOUT_MS = Number(process.env.TIMEOUT_MS ?? 240_000);
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
const { handOver, installBlockProbe, memoryMiB, programOf, roundTrips, webProcessOf } = await import('./program.mjs');

// A small document with a heading naming it, some prose, a list and code.
function smallDoc(n) {
  const lines = [`# Doc ${n}`, ''];
  for (let i = 0; i < 20; i++) {
    lines.push(`Paragraph ${i} of document ${n}: some *text* with \`code\` and a [link](#doc-${n}).`, '');
  }
  lines.push('```js', `const n = ${n};`, 'console.log(n * 2);', '```', '');
  return lines.join('\n');
}

// A large text document: a heading, then lines of prose up to `mib` MiB.
function largeDoc(n, mib) {
  const line = `Line of the large document ${n}, long enough to look like prose in a log or a book.\n`;
  const head = `# Large ${n}\n\n`;
  return head + line.repeat(Math.ceil((mib * 1024 * 1024) / line.length));
}

function makeFiles(folder, count, make) {
  mkdirSync(folder, { recursive: true });
  const paths = [];
  for (let n = 1; n <= count; n++) {
    const path = join(folder, `doc-${String(n).padStart(5, '0')}.md`);
    writeFileSync(path, make(n));
    paths.push(path);
  }
  return paths;
}

function shownHeading() {
  return document.querySelector('.viewer-content h1')?.textContent ?? null;
}

/** One case: hands `paths` over to a fresh program and measures until `want` is the shown heading. */
async function measure(label, paths, want) {
  const sandbox = makeSandbox('tovrin-handover-bench-');
  const driver = await Driver.start(sandbox.env);
  const out = { label, paths: paths.length };
  try {
    const s = await driver.newSession();
    await s.waitFor(() => !!document.querySelector('.app'));
    const program = programOf(driver.child.pid);
    const web = webProcessOf(driver.child.pid);
    await installBlockProbe(s);
    await sleep(500);
    let peak = 0;
    let stopped = null;
    const sampler = setInterval(() => {
      try {
        const { rss } = memoryMiB(web);
        peak = Math.max(peak, rss);
        if (rss > STOP_MIB && stopped === null) {
          stopped = `the web process passed ${STOP_MIB} MiB (${rss.toFixed(0)} MiB)`;
          try {
            process.kill(program, 'SIGKILL');
          } catch {
            /* gone */
          }
        }
      } catch {
        /* gone */
      }
    }, 100);
    await s.run(() => window.__blockProbe.reset());
    const trips = roundTrips(s);
    const started = Date.now();
    const launched = handOver(process.env.TOVRIN_BINARY, sandbox.env, paths);
    // The language button, pressed about a second after the hand-over.
    const click = (async () => {
      await sleep(1000);
      if (stopped !== null) return null;
      const before = await s.run(() => document.querySelector('.lang-btn-text')?.textContent);
      const pressed = Date.now();
      await s.click(await s.find('.lang-btn-text'));
      await s.waitFor((was) => document.querySelector('.lang-btn-text')?.textContent !== was, {
        args: [before],
        timeout: TIMEOUT_MS,
      });
      return Date.now() - pressed;
    })().catch(() => null);
    try {
      while (stopped === null) {
        // A page that does not answer makes the driver give up on the call
        // (after 90 s): ask again until the case's own time is up.
        const heading = await s.run(shownHeading).catch(() => null);
        if (heading === want) break;
        if (Date.now() - started > TIMEOUT_MS) throw new Error(`not shown within ${TIMEOUT_MS} ms`);
        await sleep(25);
      }
      if (stopped === null) {
        out.shown = Date.now() - started;
        await sleep(SETTLE_MS);
        out.click = await click;
        out.worst = (await s.run(() => window.__blockProbe.read())).worst;
        out.trip = trips.stop().worst;
        // Counted in the stored workspace: a long strip draws only the tabs in view.
        out.tabs = await s.run(() => JSON.parse(localStorage.getItem('tovrin.recent') ?? '{}').tabs?.length ?? 0);
      }
    } catch (error) {
      out.failed = String(error.message ?? error).split('\n')[0];
    }
    clearInterval(sampler);
    out.trip ??= trips.stop().worst;
    await launched;
    out.webPeak = peak;
    try {
      out.webHwm = memoryMiB(web).hwm;
      out.uiHwm = memoryMiB(program).hwm;
    } catch {
      /* gone */
    }
    if (stopped !== null) out.stopped = `${stopped} after ${((Date.now() - started) / 1000).toFixed(1)} s`;
    await s.close();
  } finally {
    await driver.stop();
    sandbox.remove();
  }
  return out;
}

const one = makeFiles(join(work, 'one'), 1, smallDoc);
const ONLY_CASE = process.env.ONLY ?? '';
const many = ONLY_CASE === 'large' ? [] : makeFiles(join(work, 'many'), COUNT, smallDoc);
const large = ONLY_CASE === 'many' ? [] : makeFiles(join(work, 'large'), LARGE, (n) => largeDoc(n, LARGE_MB));

const ONLY = ONLY_CASE;
const results = [await measure('1 small file (floor)', one, 'Doc 1')];
if (ONLY === '' || ONLY === 'many') results.push(await measure(`${COUNT} small files`, many, `Doc ${COUNT}`));
if (ONLY === '' || ONLY === 'large') results.push(await measure(`${LARGE} files of ${LARGE_MB} MiB`, large, `Large ${LARGE}`));

const cell = (value, digits = 0) => (value === undefined || value === null ? '-' : value.toFixed(digits)).padStart(12);
console.log('Files handed over by one second launch of the program, each case in a fresh program with a fresh home.');
console.log('shown    = hand-over to the last path\'s document shown (its heading in the view), ms');
console.log('block    = longest time the page could not answer (setTimeout(0) loop), until ' + SETTLE_MS + ' ms after shown, ms');
console.log('trip     = longest script call through the driver (a round trip waiting for the page), same span, ms');
console.log('click    = a click on the language button about 1 s after the hand-over, to its label changed, ms');
console.log('web, UI  = peak resident memory (VmHWM) of the web process and of the program\'s own process, MiB');
console.log();
console.log('case'.padEnd(28) + ['shown', 'block', 'trip', 'click', 'tabs', 'web', 'UI'].map((t) => t.padStart(12)).join(''));
for (const r of results) {
  console.log(
    r.label.padEnd(28) +
      cell(r.shown) +
      cell(r.worst) +
      cell(r.trip) +
      cell(r.click) +
      cell(r.tabs) +
      cell(r.webHwm ?? r.webPeak) +
      cell(r.uiHwm),
  );
  if (r.stopped) console.log(`  stopped: ${r.stopped}`);
  if (r.failed) console.log(`  failed: ${r.failed}`);
}
const [floor, ...rest] = results;
console.log();
console.log('ratios to the single file:');
const ratio = (a, b) => (a === undefined || b === undefined || !b ? '-' : (a / b).toFixed(2));
for (const r of rest) {
  console.log(
    `  ${r.label}: shown ${ratio(r.shown, floor.shown)}, web memory ${ratio(r.webHwm, floor.webHwm)}, ` +
      `UI memory ${ratio(r.uiHwm, floor.uiHwm)}`,
  );
}
