// Hostile PDF benchmark, Node side of bench/pdf_hostile.sh (run under Xvfb and
// a private session bus). Small files that ask for a great deal when drawn,
// each handed over to its own freshly started program:
//  - a 1.5 MB content stream of 20,000 small inline pictures;
//  - a 1.5 MB content stream stroking one path of 300,000 segments;
//  - a 30000 × 30000 RGB picture in a 2.6 MB file;
//  - 4.8 KB of forms twenty deep, each drawing the next ten times;
//  - 50,000 pages in 8 MB.
// Each is scrolled a screen further every time the page answers (so a file of
// many pages is seen through). For each: the web process's peak memory (VmHWM) while it is shown, the
// longest block of the page's main thread (a setTimeout(0) loop), the longest
// script call through the driver (a round trip that waits for the page),
// whether the page still answers, and what the view shows. A web process above KILL_MIB is
// stopped there, and the figure says so.
//   node bench/pdf_hostile.mjs BUILD_DIR
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { handOver, installBlockProbe, memoryMiB, programOf, roundTrips, webProcessOf, within } from './program.mjs';
import { checkArgs } from '../scripts/cli.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..');
checkArgs(import.meta.url, { max: 1 });
const build = resolve(process.argv[2] ?? join(repo, 'build'));
const watchSeconds = Math.max(5, Number(process.env.WATCH) || 40);
const killMiB = Math.max(1024, Number(process.env.KILL_MIB) || 4096);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const BINARY = process.env.TOVRIN_BINARY;
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
const { bigPicturePdf, inlinePicturesPdf, longPathPdf, manyPagesPdf, nestedFormsPdf } = await import('../tests/e2e/lib/pdf.mjs');
const say = (text) => process.stderr.write(text + '\n');

const work = mkdtempSync(join(tmpdir(), 'tovrin-pdf-hostile-'));
const fixtures = [
  { name: 'inline pictures', file: 'inline-pictures.pdf', make: async () => inlinePicturesPdf() },
  { name: 'one long path', file: 'long-path.pdf', make: async () => longPathPdf() },
  { name: '30000² picture', file: 'big-picture.pdf', make: () => bigPicturePdf(30000, 30000) },
  { name: 'nested forms', file: 'nested-forms.pdf', make: async () => nestedFormsPdf() },
  { name: '50,000 pages', file: 'many-pages.pdf', make: async () => manyPagesPdf() },
];
// FILES: more PDFs to measure the same way (paths separated by ":"); ONLY=files
// measures those alone.
for (const path of (process.env.FILES ?? '').split(':').filter(Boolean)) {
  fixtures.push({ name: path.split('/').pop(), path });
}
if (process.env.ONLY === 'files') fixtures.splice(0, fixtures.length - (process.env.FILES ?? '').split(':').filter(Boolean).length);

// In the page: what the view shows, and the block probe's longest delay
// since the hand-over.
function shown(scroll) {
  const pane = document.querySelector('.viewer-pdf');
  if (scroll && pane) pane.scrollTop += pane.clientHeight;
  const texts = (selector) => [...document.querySelectorAll(selector)].map((e) => e.innerText.replace(/\s+/g, ' ').trim());
  return {
    worst: window.__blockProbe.read().worst,
    indicator: document.querySelector('.pdf-page-indicator')?.textContent ?? null,
    notes: texts('.pdf-page-note, .viewer-image-error'),
    canvas: [...document.querySelectorAll('.pdf-page canvas')].map((c) => `${c.width}×${c.height}`).slice(0, 2),
  };
}

async function measure(fixture) {
  const home = makeSandbox('tovrin-pdf-hostile-home-');
  const driver = await Driver.start(home.env);
  let program = null;
  try {
    const session = await driver.newSession([]);
    const web = webProcessOf(driver.child.pid);
    program = programOf(driver.child.pid);
    await installBlockProbe(session);
    const trips = roundTrips(session);
    const before = memoryMiB(web).rss;
    await handOver(BINARY, home.env, fixture.path);
    const started = Date.now();
    let peak = before;
    let stopped = null;
    let answered = null;
    let pending = null;
    while (Date.now() - started < watchSeconds * 1000) {
      let now;
      try {
        now = memoryMiB(web);
      } catch {
        stopped = `web process gone after ${((Date.now() - started) / 1000).toFixed(1)} s`;
        break;
      }
      peak = Math.max(peak, now.hwm, now.rss);
      if (now.rss > killMiB) {
        process.kill(web, 'SIGKILL');
        stopped = `stopped at ${now.rss.toFixed(0)} MiB after ${((Date.now() - started) / 1000).toFixed(1)} s`;
        break;
      }
      // One question to the page at a time; a blocked page simply keeps it waiting.
      if (pending === null) {
        pending = session.run(shown, true).then(
          (value) => ((answered = value), (pending = null)),
          () => (pending = null),
        );
      }
      await sleep(100);
    }
    const last = stopped ? null : await within(session.run(shown).catch(() => null), 10000, null);
    const trip = trips.stop().worst;
    const result = { before, peak, stopped, trip, last: last ?? answered, answering: last !== null, seconds: (Date.now() - started) / 1000 };
    if (!stopped) await within(session.close(), 10000);
    return result;
  } finally {
    // A program left running would take the next one's files as a second launch.
    try {
      if (program) process.kill(program, 'SIGKILL');
    } catch {
      // gone already
    }
    await within(driver.stop(), 10000);
    home.remove();
  }
}

try {
  const results = [];
  for (const fixture of fixtures) {
    if (!fixture.path) {
      fixture.path = join(work, fixture.file);
      writeFileSync(fixture.path, await fixture.make());
    }
    const size = statSync(fixture.path).size;
    say(`${fixture.name}: ${(size / 1024).toFixed(1)} KiB, watching for up to ${watchSeconds} s`);
    const result = await measure(fixture);
    results.push({ fixture, size, result });
    say(`  ${JSON.stringify(result)}`);
    if (fixture.file) rmSync(fixture.path);
  }
  console.log(`Hostile PDFs, each watched for ${watchSeconds} s after the hand-over (web process stopped above ${killMiB} MiB):`);
  for (const { fixture, size, result: r } of results) {
    const block = r.last ? `${r.last.worst.toFixed(0)} ms` : 'unknown';
    const view = r.last ? `indicator ${r.last.indicator ?? '-'}, notes ${JSON.stringify(r.last.notes)}, canvas ${r.last.canvas.join(' ') || '-'}` : '-';
    console.log(
      `  ${fixture.name.padEnd(20)} ${(size < 1048576 ? (size / 1024).toFixed(1) + ' KB' : (size / 1048576).toFixed(2) + ' MB').padStart(8)}  peak ${r.peak.toFixed(0).padStart(5)} MiB (before ${r.before.toFixed(0)})` +
        `  longest block ${block.padStart(8)}  longest round trip ${`${r.trip.toFixed(0)} ms`.padStart(8)}  ${r.stopped ?? (r.answering ? 'page answering' : 'PAGE NOT ANSWERING')}  ${view}`,
    );
  }
  console.log('  goal: below 2048 MiB, the page answering, each file with its failure or truncation text');
} finally {
  rmSync(work, { recursive: true, force: true });
}
