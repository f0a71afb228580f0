// drawio benchmark, Node side of bench/drawio.sh (run under Xvfb and a private
// session bus). In one run, for a generated diagram of 1,000 boxes joined by
// 999 edges (2,001 cells with the two root cells):
//  - the program: the file handed over to the running program, timed from the
//    hand-over to the drawing first shown (the frame's height reported) and
//    to all of it drawn (its last link in the frame: a large diagram is drawn
//    in slices), with the longest block of the page's main thread and the
//    longest script call through the driver meanwhile; then a second such
//    file in the same program, whose view no longer fetches the library's
//    script but still has its frame evaluate it;
//  - bare: the library alone in bench/bare_window's web view, loading its
//    script, fetching the same file and drawing it at the same width, with
//    the same figures; then drawing the second file with the script already
//    there.
//   node bench/drawio.mjs BUILD_DIR
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { untilAllDrawn } from './drawio_frame.mjs';
import { handOver, inBareWindow, installBlockProbe, median, roundTrips } from './program.mjs';
import { checkArgs } from '../scripts/cli.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..');
checkArgs(import.meta.url, { max: 1 });
const build = resolve(process.argv[2] ?? join(repo, 'build'));
const runs = Math.max(1, Number(process.env.RUNS) || 3);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const BINARY = process.env.TOVRIN_BINARY;
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
const { drawioFile } = await import('../tests/e2e/lib/drawio.mjs');
const say = (text) => process.stderr.write(text + '\n');

const BOXES = 1000;
const COLUMNS = 25;
const work = mkdtempSync(join(tmpdir(), 'tovrin-drawio-bench-'));
const diagram = (name) =>
  drawioFile(
    Array.from({ length: BOXES }, (_, i) => ({
      id: `n${i}`,
      label: `${name} ${i}`,
      x: 40 + (i % COLUMNS) * 180,
      y: 40 + Math.floor(i / COLUMNS) * 120,
    })),
  );
const files = ['first', 'second'].map((name) => {
  const path = join(work, `${name}.drawio`);
  writeFileSync(path, diagram(name));
  return path;
});

// In the page: notes when the view's frame has reported the drawing of `name`.
function armProbe(name) {
  const rec = { armed: performance.now(), drawn: null, width: null };
  window.__drawioProbe = rec;
  const check = () => {
    const active = document.querySelector('.tabbar .tab.active .tab-name')?.textContent;
    const frame = document.querySelector('.drawio-canvas iframe');
    if (active === name && frame && parseFloat(frame.style.height) > 0) {
      rec.drawn = performance.now();
      rec.width = frame.getBoundingClientRect().width;
      return;
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
  return true;
}

async function measureProgram() {
  const figures = { first: [], second: [] };
  let width = 0;
  for (let run = 0; run < runs; run++) {
    const home = makeSandbox('tovrin-drawio-bench-home-');
    const driver = await Driver.start(home.env);
    try {
      const session = await driver.newSession([]);
      await installBlockProbe(session);
      for (const [key, path] of [['first', files[0]], ['second', files[1]]]) {
        await session.run(armProbe, `${key}.drawio`);
        await session.run(() => window.__blockProbe.reset());
        const trips = roundTrips(session);
        const started = Date.now();
        await handOver(BINARY, home.env, path);
        const handOver_ = Date.now() - started;
        const rec = await session.waitFor(() => (window.__drawioProbe.drawn !== null ? window.__drawioProbe : null), { timeout: 120000 });
        const all = await untilAllDrawn(session, BOXES - 1);
        if (all === null) throw new Error(`the ${key} diagram was never all drawn`);
        const block = await session.run(() => window.__blockProbe.read().worst);
        const trip = trips.stop().worst;
        figures[key].push({ shown: rec.drawn - rec.armed, all: all - started, block, trip, handOver: handOver_ });
        width = rec.width;
        say(`program: ${key} diagram shown after ${(rec.drawn - rec.armed).toFixed(0)} ms, all drawn after ${all - started} ms, longest block ${block.toFixed(0)} ms, longest round trip ${trip} ms`);
      }
      await session.close();
    } finally {
      await driver.stop();
      home.remove();
    }
  }
  return { figures, width };
}

// In the bare page: the library alone, drawing a file fetched from the folder.
async function bareDraw(file, width) {
  const t0 = performance.now();
  if (typeof window.GraphViewer !== 'function') {
    await new Promise((done, fail) => {
      const script = document.createElement('script');
      script.src = 'viewer-static.min.js';
      script.onload = done;
      script.onerror = fail;
      document.head.append(script);
    });
  }
  const text = await (await fetch(file)).text();
  const root = new DOMParser().parseFromString(text, 'text/xml').documentElement;
  const container = document.createElement('div');
  container.style.width = `${width}px`;
  document.body.replaceChildren(container);
  window.__blockProbe.reset();
  new window.GraphViewer(container, root, { 'auto-fit': true, border: 12, lightbox: 0 });
  const height = container.getBoundingClientRect().height;
  // The drawing is on screen once the next frame has been painted.
  await new Promise((done) => requestAnimationFrame(() => done()));
  const ms = performance.now() - t0;
  // The probe runs once more, so that the drawing's block is counted.
  await new Promise((done) => setTimeout(done, 0));
  return { ms, height, block: window.__blockProbe.read().worst };
}

async function measureBare(width) {
  const dir = join(work, 'bare');
  mkdirSync(dir);
  writeFileSync(join(dir, 'index.html'), '<!doctype html><meta charset="utf-8"><div id="root"></div>');
  copyFileSync(join(build, 'web-dist', 'vendor', 'viewer-static.min.js'), join(dir, 'viewer-static.min.js'));
  for (const path of files) copyFileSync(path, join(dir, path.slice(path.lastIndexOf('/') + 1)));
  const figures = { first: [], second: [] };
  for (let run = 0; run < runs; run++) {
    await inBareWindow(build, dir, 'tovrin-drawio-bench-bare-', async (session) => {
      await installBlockProbe(session);
      for (const key of ['first', 'second']) {
        const trips = roundTrips(session);
        const result = await session.runAsync(bareDraw, `${key}.drawio`, width);
        const trip = trips.stop().worst;
        if (!result.ok) throw new Error(`bare drawing failed: ${result.reason}`);
        figures[key].push({ all: result.value.ms, block: result.value.block, trip });
        say(`bare: ${key} diagram drawn after ${result.value.ms.toFixed(0)} ms (${Math.round(result.value.height)} px high), longest block ${result.value.block.toFixed(0)} ms`);
      }
    });
  }
  return figures;
}

try {
  const program = await measureProgram();
  const bare = await measureBare(program.width);
  const size = (readFileSync(files[0]).length / 1024).toFixed(0);
  console.log(`drawio diagram of ${BOXES} boxes and ${BOXES - 1} edges (${size} KB), drawn ${Math.round(program.width)} px wide, median of ${runs}`);
  const of = (list, name) => median(list.map((figure) => figure[name]));
  const line = (what, key) => {
    const p = program.figures[key];
    const b = bare[key];
    console.log(`  ${what}:`);
    console.log(`    program: first shown ${of(p, 'shown').toFixed(0)} ms, all drawn ${of(p, 'all').toFixed(0)} ms, longest block ${of(p, 'block').toFixed(0)} ms, longest round trip ${of(p, 'trip').toFixed(0)} ms`);
    console.log(`      of which the second launch handing the file over: ${of(p, 'handOver').toFixed(0)} ms`);
    console.log(`    bare library: all drawn ${of(b, 'all').toFixed(0)} ms, longest block ${of(b, 'block').toFixed(0)} ms, longest round trip ${of(b, 'trip').toFixed(0)} ms`);
    console.log(`    ratios program / bare: all drawn ${(of(p, 'all') / of(b, 'all')).toFixed(2)}, longest block ${(of(p, 'block') / of(b, 'block')).toFixed(2)}`);
  };
  line('first diagram, open to drawn (script loaded on the way)', 'first');
  line('second diagram, open to drawn', 'second');
  console.log('The program draws a diagram of this size in slices (the library alone draws it in one piece): its longest');
  console.log('block is what a reader waits for at most; all drawn is when its last link is in.');
} finally {
  rmSync(work, { recursive: true, force: true });
}
