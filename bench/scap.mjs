// Scapple benchmark, Node side of bench/scap.sh (run under Xvfb and a private
// session bus). A generated board of 5,000 notes in a grid, each linked to its
// right and lower neighbours (10,000 links, some with arrowheads), with a few
// background shapes. It is handed to the running program and timed in the page
// from the hand-over to the board drawn; beside it, renderScapSvg alone in
// Node on the same text (jsdom's XML parser; without a canvas, text is
// measured as a width per character), and the ratio. A third figure shows
// what the web view itself costs: the SVG that Node made, put into a bare
// page of the same web view (bench/bare_window) as wide as the program's
// canvas, to its first frame.
//   node bench/scap.mjs BUILD_DIR
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { handOver, median, memoryMiB, webProcessOf } from './program.mjs';
import { checkArgs } from '../scripts/cli.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..');
checkArgs(import.meta.url, { max: 1 });
const build = resolve(process.argv[2] ?? join(repo, 'build'));
const runs = Math.max(1, Number(process.env.RUNS) || 5);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const BINARY = process.env.TOVRIN_BINARY;
const { Driver, Session, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
const say = (text) => process.stderr.write(text + '\n');

const COLUMNS = 100;
const ROWS = 50;

/** The board: notes in a grid, each linked right and down, with wrap-around so that every note has two links. */
function board() {
  const notes = [];
  const words = ['garden', 'seeds', '计划', 'water', 'compost', 'spring', 'harvest', '种子', 'soil', 'light'];
  for (let row = 0; row < ROWS; row++) {
    for (let col = 0; col < COLUMNS; col++) {
      const id = row * COLUMNS + col;
      const right = row * COLUMNS + ((col + 1) % COLUMNS);
      const down = ((row + 1) % ROWS) * COLUMNS + col;
      const text = `Note ${id}: ` + Array.from({ length: 4 + (id % 5) }, (_, k) => words[(id + k) % words.length]).join(' ');
      const look = id % 7 === 0 ? '<Appearance><Alignment>Center</Alignment><Fill>0.85 0.93 1.0</Fill><Border Weight="1">0.2 0.4 0.8</Border></Appearance>' : '';
      notes.push(
        `<Note ID="${id}" FontSize="13.0" Position="${col * 220}.0,${row * 120}.0" Width="${140 + (id % 3) * 20}">${look}` +
          `<String>${text}</String><ConnectedNoteIDs>${right}, ${down}</ConnectedNoteIDs>` +
          (id % 3 === 0 ? `<PointsToNoteIDs>${right}</PointsToNoteIDs>` : '') +
          '</Note>',
      );
    }
  }
  const shapes = Array.from(
    { length: 10 },
    (_, i) => `<Shape ID="${100000 + i}" Position="${i * 2200 + 1000}.0,${2900}.0" Width="2100" Height="5900"><Appearance><Fill>0.9 0.8 0.6</Fill></Appearance></Shape>`,
  );
  return `<?xml version="1.0" encoding="UTF-8"?>\n<ScappleDocument Version="1.0"><Notes>${notes.join('\n')}</Notes><BackgroundShapes>${shapes.join('')}</BackgroundShapes></ScappleDocument>\n`;
}

const work = mkdtempSync(join(tmpdir(), 'tovrin-scap-bench-'));
const path = join(work, 'big.scap');
writeFileSync(path, board());
const bytes = readFileSync(path).length;

// renderScapSvg alone in Node, loaded through Vite, with jsdom's XML parser.
async function measureBare() {
  const { JSDOM } = await import('jsdom');
  globalThis.DOMParser = new JSDOM('').window.DOMParser;
  const { createServer } = await import('vite');
  const server = await createServer({ configFile: false, root: repo, logLevel: 'warn', server: { middlewareMode: true, hmr: false }, appType: 'custom' });
  try {
    const { renderScapSvg } = await server.ssrLoadModule('/web/viewers/scap/svg.ts');
    const text = readFileSync(path, 'utf8');
    const times = [];
    let drawing = null;
    for (let run = 0; run <= runs; run++) {
      const t0 = performance.now();
      drawing = renderScapSvg(text);
      const t = performance.now() - t0;
      if (run > 0) times.push(t); // the first run warms the code up
    }
    if (!drawing.svg) throw new Error('no drawing: ' + drawing.error);
    const links = drawing.svg.split('<line ').length - 1;
    say(`bare: renderScapSvg ${median(times).toFixed(0)} ms, ${links} links, ${(drawing.svg.length / 1024).toFixed(0)} KB of SVG`);
    return { time: median(times), links, svg: drawing.svg };
  } finally {
    await server.close();
  }
}

// In the page: notes when the board of the named tab is drawn and a frame has passed.
function armProbe(name) {
  const rec = { armed: performance.now(), shown: null, links: 0 };
  window.__scapProbe = rec;
  const check = () => {
    const active = document.querySelector('.tabbar .tab.active .tab-name')?.textContent;
    const svg = document.querySelector('.scap-canvas svg');
    if (active === name && svg) {
      rec.links = svg.querySelectorAll('line').length;
      rec.width = svg.getBoundingClientRect().width;
      requestAnimationFrame(() => (rec.shown = performance.now()));
      return;
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
  return true;
}

async function measureProgram() {
  const times = [];
  let memory = null;
  let links = 0;
  let width = 0;
  const home = makeSandbox('tovrin-scap-bench-home-');
  const driver = await Driver.start(home.env);
  try {
    const session = await driver.newSession([]);
    const web = webProcessOf(driver.child.pid);
    for (let run = 0; run < runs; run++) {
      await session.run(armProbe, 'big.scap');
      await handOver(BINARY, home.env, path);
      const rec = await session.waitFor(() => (window.__scapProbe.shown !== null ? window.__scapProbe : null), { timeout: 120000 });
      times.push(rec.shown - rec.armed);
      links = rec.links;
      width = rec.width;
      say(`program: ${(rec.shown - rec.armed).toFixed(0)} ms`);
      const close = await session.findAll('.tabbar .tab.active .tab-close');
      if (close.length > 0) await session.click(close[0]);
      await session.waitFor(() => document.querySelectorAll('.tabbar .tab').length === 0, { timeout: 30000 });
      await sleep(500);
    }
    if (web) memory = memoryMiB(web);
    await session.close();
  } finally {
    await driver.stop();
    home.remove();
  }
  return { time: median(times), links, width, memory };
}

// In the bare page: the SVG put in, laid out and drawn; the time to the frame after it.
async function bareDraw(svg, width) {
  const root = document.getElementById('root');
  root.replaceChildren();
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const t0 = performance.now();
  const canvas = document.createElement('div');
  canvas.style.width = width + 'px';
  canvas.innerHTML = svg;
  canvas.firstElementChild.setAttribute('style', 'display: block; width: 100%; height: auto');
  root.append(canvas);
  canvas.getBoundingClientRect();
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return performance.now() - t0;
}

async function measureWebView(svg, width) {
  const dir = join(work, 'bare');
  mkdirSync(dir);
  writeFileSync(join(dir, 'index.html'), '<!doctype html><meta charset="utf-8"><body style="margin: 0; font-family: sans-serif"><div id="root"></div>');
  const times = [];
  const home = makeSandbox('tovrin-scap-bench-bare-');
  const driver = await Driver.start(home.env);
  try {
    const value = await driver.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: join(build, 'bench', 'bare_window'), args: ['--automation', dir] } } },
    });
    const session = new Session(driver, value.sessionId);
    await session.waitFor(() => document.readyState === 'complete' && !!document.getElementById('root'));
    for (let run = 0; run < runs; run++) {
      const result = await session.runAsync(bareDraw, svg, width);
      if (!result.ok) throw new Error(`bare drawing failed: ${result.reason}`);
      times.push(result.value);
      say(`web view alone: the SVG drawn after ${result.value.toFixed(0)} ms`);
    }
    await session.close();
  } finally {
    await driver.stop();
    home.remove();
  }
  return median(times);
}

try {
  const bare = await measureBare();
  const program = await measureProgram();
  const webView = await measureWebView(bare.svg, program.width);
  console.log(`Scapple board, ${COLUMNS * ROWS} notes, ${(bytes / 1024).toFixed(0)} KB, median of ${runs}`);
  console.log(
    `  open to board drawn: program ${program.time.toFixed(0)} ms (${program.links} links drawn), ` +
      `renderScapSvg alone in Node ${bare.time.toFixed(0)} ms (${bare.links} links, ${(bare.svg.length / 1024).toFixed(0)} KB of SVG), ` +
      `ratio ${(program.time / bare.time).toFixed(2)} (goal <= 1.5)`,
  );
  console.log(
    `  the same SVG alone in a bare page of the web view, ${Math.round(program.width)} px wide, to its first frame: ${webView.toFixed(0)} ms; ` +
      `program / (Node + web view) ${(program.time / (bare.time + webView)).toFixed(2)}`,
  );
  if (program.memory) console.log(`  web process memory at the end: ${program.memory.rss.toFixed(0)} MiB (peak ${program.memory.hwm.toFixed(0)} MiB)`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
