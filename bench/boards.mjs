// Boards that are too large to draw, Node side of bench/boards.sh (run under
// Xvfb and a private session bus). Each case is a generated file handed to a
// freshly started program; the page notes the longest delay of a setTimeout(0)
// loop on its main thread (how long it could not answer) from the hand-over
// until a second after the board or its message is shown (for a drawio
// diagram drawn in slices, after its last link is drawn), Node times script
// calls through the driver meanwhile (the longest round trip: how long a
// caller waited for the page), and follows the web process's resident memory. A case that passes MEM_CAP MiB has its
// web process stopped (the figure then reads "stopped at"), one not shown
// after LIMIT seconds is reported as such. With BESIDE naming another build of
// the program (one that draws every board, say), each case runs in both, and
// the ratios of the two figures follow.
//   node bench/boards.mjs BUILD_DIR [CASE...]
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { deflateRawSync } from 'node:zlib';
import { setTimeout as sleep } from 'node:timers/promises';
import { untilAllDrawn } from './drawio_frame.mjs';
import { handOver, installBlockProbe, memoryMiB, programOf, roundTrips, webProcessOf } from './program.mjs';
import { checkArgs } from '../scripts/cli.mjs';

checkArgs(import.meta.url, { min: 1, max: Infinity });
const build = resolve(process.argv[2]);
const asked = [...process.argv.slice(3), ...(process.env.BOARD_CASES ?? '').split(/\s+/).filter(Boolean)];
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const BINARY = process.env.TOVRIN_BINARY;
const BESIDE = process.env.BESIDE ? resolve(process.env.BESIDE) : null;
const MEM_CAP = Number(process.env.MEM_CAP) || 4000;
const LIMIT = Number(process.env.LIMIT) || 180;
const { Driver, Session, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
const { drawioFile, compressedDrawioFile } = await import('../tests/e2e/lib/drawio.mjs');
const { scapBoard } = await import('../tests/e2e/lib/scap.mjs');
const say = (text) => process.stderr.write(text + '\n');

/** The boxes of a diagram of `cells` cells made by `drawioOf`: it joins them in order, with one link fewer. */
const drawioBoxes = (cells) => Math.max(1, Math.ceil((cells - 1) / 2));

/** A diagram of `cells` cells (the next odd number): boxes in a grid joined in order by edges, and the two root cells. */
function drawioOf(cells, { html = false, pages = 1, style, label = 'Box' } = {}) {
  const boxes = drawioBoxes(cells);
  return drawioFile(
    Array.from({ length: boxes }, (_, i) => ({ id: `n${i}`, label: `${label} ${i}`, x: 40 + (i % 25) * 180, y: 40 + Math.floor(i / 25) * 120, html, style })),
    pages,
  );
}

/** A stencil's text as the editor writes it in a style, inflating to `bytes` bytes of padding. */
function stencilBomb(bytes) {
  return deflateRawSync(Buffer.alloc(bytes, 'A'), { level: 9 }).toString('base64');
}

const KINDS = {
  drawio: { ext: 'drawio', what: (n) => `drawio, ${n} cells`, make: (n) => drawioOf(n), links: (n) => drawioBoxes(n) - 1 },
  'drawio-html': { ext: 'drawio', what: (n) => `drawio, ${n} cells with HTML labels`, make: (n) => drawioOf(n, { html: true }), links: (n) => drawioBoxes(n) - 1 },
  // 999 cells, each shaped by a stencil whose text inflates to `n` KiB.
  'drawio-stencils': { ext: 'drawio', what: (n) => `drawio, 999 cells each with a stencil inflating to ${n} KiB`, make: (n) => drawioOf(999, { style: `shape=stencil(${stencilBomb(n * 1024)});` }), links: () => drawioBoxes(999) - 1 },
  // 999 cells, each labelled with `n` KiB of words.
  'drawio-labels': { ext: 'drawio', what: (n) => `drawio, 999 cells each labelled with ${n} KiB of words`, make: (n) => drawioOf(999, { label: 'word '.repeat((n * 1024) / 5) }), links: () => drawioBoxes(999) - 1 },
  'drawio-pages': { ext: 'drawio', what: (n) => `drawio, ${n} pages of 199 cells`, make: (n) => drawioOf(199, { pages: n }), links: () => drawioBoxes(199) - 1 },
  // One page whose compressed text inflates to `n` MiB.
  'drawio-bomb': { ext: 'drawio', what: (n) => `drawio, one compressed page inflating to ${n} MiB`, make: (n) => compressedDrawioFile(n * 1024 * 1024) },
  scap: { ext: 'scap', what: (n) => `Scapple, ${n} notes`, make: (n) => scapBoard({ notes: n }) },
  // 400 notes, each linked to "0-399" written `n` times over.
  'scap-ranges': { ext: 'scap', what: (n) => `Scapple, 400 notes each naming 0-399 ${n} times`, make: (n) => scapBoard({ notes: 400, connected: '0-399,'.repeat(n) }) },
};
const DEFAULT_CASES = [
  'drawio:2000',
  'drawio:5000',
  'drawio:20000',
  'drawio-bomb:800',
  'drawio-stencils:1024',
  'drawio-labels:10',
  'scap:100000',
  'scap-ranges:4000',
];

const cases = (asked.length > 0 ? asked : DEFAULT_CASES).map((kindAndCount) => {
  const [kind, count] = kindAndCount.split(':');
  if (!KINDS[kind] || !/^\d+$/.test(count ?? '')) throw new Error(`unknown case ${kindAndCount}`);
  return { kind, n: Number(count), kindAndCount };
});

// In the page, with the block probe installed: the moment the named tab shows
// its board or the board's message.
function armProbe(name) {
  const now = () => performance.now();
  const rec = { armed: now(), shown: null, what: null, worst: 0 };
  window.__boardsProbe = rec;
  window.__blockProbe.reset();
  const check = () => {
    const active = document.querySelector('.tabbar .tab.active .tab-name')?.textContent;
    const error = document.querySelector('.drawio-error')?.textContent;
    const frame = document.querySelector('.drawio-canvas iframe');
    const svg = document.querySelector('.scap-canvas svg');
    if (active === name && (error || (frame && parseFloat(frame.style.height) > 0) || svg)) {
      rec.shown = now();
      rec.what = error ?? (svg ? `drawn, ${svg.querySelectorAll('g').length} notes` : 'drawn');
      return;
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
  return true;
}

async function measure(c, work, binary) {
  const kind = KINDS[c.kind];
  const name = `${c.kind}-${c.n}.${kind.ext}`;
  const path = join(work, name);
  writeFileSync(path, kind.make(c.n));
  const bytes = statSync(path).size;
  const home = makeSandbox('tovrin-boards-bench-');
  const driver = await Driver.start(home.env);
  let peak = 0;
  let stopped = false;
  let web = null;
  let program = null;
  let trips = null;
  const watch = setInterval(() => {
    if (web === null) return;
    try {
      const { rss } = memoryMiB(web);
      peak = Math.max(peak, rss);
      if (rss > MEM_CAP && !stopped) {
        stopped = true;
        process.kill(web, 'SIGKILL');
      }
    } catch {
      /* gone */
    }
  }, 50);
  try {
    const value = await driver.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: [] } } },
    });
    const s = new Session(driver, value.sessionId);
    await s.waitFor(() => document.readyState === 'complete' && !!document.getElementById('root'));
    web = webProcessOf(driver.child.pid);
    program = programOf(driver.child.pid);
    await installBlockProbe(s);
    await s.run(armProbe, name);
    trips = roundTrips(s);
    const started = Date.now();
    await handOver(binary, home.env, path);
    let rec = null;
    while (!stopped && Date.now() - started < LIMIT * 1000) {
      try {
        rec = await s.run(() => (window.__boardsProbe.shown !== null ? window.__boardsProbe : null));
      } catch {
        rec = null;
      }
      if (rec) break;
      await sleep(200);
    }
    if (rec?.what === 'drawn' && kind.links) {
      // Drawn in slices, maybe: the board is all in once its last link is.
      const all = await untilAllDrawn(s, kind.links(c.n), { timeout: LIMIT * 1000 });
      rec = all === null ? null : { ...rec, all: all - started };
    }
    if (rec) {
      await sleep(1000);
      rec = await s.run(() => {
        window.__blockProbe.stop();
        return { ...window.__boardsProbe, worst: window.__blockProbe.read().worst };
      }).then((read) => ({ ...read, all: rec.all }));
    }
    const trip = trips.stop().worst;
    let hwm = peak;
    try {
      hwm = Math.max(hwm, memoryMiB(web).hwm);
    } catch {
      /* gone */
    }
    await s.close();
    return { c, bytes, rec, trip, hwm, stopped, seconds: (Date.now() - started) / 1000 };
  } finally {
    trips?.stop();
    clearInterval(watch);
    await driver.stop();
    // A program whose web process was stopped may outlive its driver, and it
    // would take the next case's launch as a second one.
    if (program !== null) {
      try {
        process.kill(program, 'SIGKILL');
      } catch {
        /* gone */
      }
    }
    home.remove();
  }
}

/** One program's figures for a case, in words. */
function figure(row) {
  const trip = `longest round trip ${row.trip.toFixed(0)} ms`;
  if (row.stopped) return `web process stopped at ${row.hwm.toFixed(0)} MiB after ${row.seconds.toFixed(0)} s, ${trip}`;
  if (!row.rec) return `not shown after ${LIMIT} s, ${trip}, web process peak ${row.hwm.toFixed(0)} MiB`;
  const all = row.rec.all !== undefined ? `, all drawn after ${row.rec.all.toFixed(0)} ms` : '';
  return `shown after ${(row.rec.shown - row.rec.armed).toFixed(0)} ms${all}, longest block ${row.rec.worst.toFixed(0)} ms, ${trip}, web process peak ${row.hwm.toFixed(0)} MiB: ${row.rec.what}`;
}

/** The longest block, or a lower bound for a program stopped or not done. */
const block = (row) => (row.rec ? row.rec.worst : row.seconds * 1000);

const work = mkdtempSync(join(tmpdir(), 'tovrin-boards-bench-'));
try {
  const rows = [];
  for (const c of cases) {
    say(`${c.kindAndCount}: ${KINDS[c.kind].what(c.n)}`);
    const row = { c, program: await measure(c, work, BINARY) };
    say('  ' + figure(row.program));
    if (BESIDE) {
      row.beside = await measure(c, work, BESIDE);
      say('  beside: ' + figure(row.beside));
    }
    rows.push(row);
  }
  console.log(`Boards in ${BINARY}${BESIDE ? `, beside ${BESIDE}` : ''} (memory cap ${MEM_CAP} MiB, time limit ${LIMIT} s):`);
  for (const row of rows) {
    console.log(`  ${KINDS[row.c.kind].what(row.c.n)} (${(row.program.bytes / 1024 / 1024).toFixed(2)} MB):`);
    console.log(`    program: ${figure(row.program)}`);
    if (!row.beside) continue;
    // The other program's figures are then lower bounds, and the ratios upper ones.
    const stoppedOrLate = !row.beside.rec ? ' (at most)' : '';
    console.log(`    beside:  ${figure(row.beside)}`);
    console.log(
      `    ratio program / beside: longest block ${(block(row.program) / block(row.beside)).toFixed(3)}${stoppedOrLate}, ` +
        `longest round trip ${(row.program.trip / row.beside.trip).toFixed(3)}${stoppedOrLate}, ` +
        `peak memory ${(row.program.hwm / row.beside.hwm).toFixed(2)}${stoppedOrLate}`,
    );
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
