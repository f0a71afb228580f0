// Office benchmark, Node side of bench/office.sh (run under Xvfb and a
// private session bus). Generated documents of five kinds, two of each: a
// Word document of about 100 pages, a 1000 × 60 workbook, a 50-slide
// presentation, and the long ones shown in part: a workbook of 50,001 × 10
// (its first 1,000 rows) and a Word document holding one table of 3,000 × 8
// (its first 2,500 rows). For each kind, in one fresh program, the first
// document and then the second are handed over and timed in the page from the
// moment its tab appears (the page has the path) to its first paper shown
// (the time from the hand-over itself is printed too), with the longest block
// of the page's main thread and the longest script call through the driver
// from the hand-over to that paper. Beside them:
//  - the floor in the same web view: the bytes read through the bridge in the
//    program's page, plus, in a bare page of the web view (bench/bare_window,
//    a fresh one for each run, as the program is), the program's own
//    converter in a worker of that page (a fresh worker for the first
//    document, the same one again for the second) and the first paper's HTML
//    put in with the program's style sheet, to the next frame;
//  - the same conversion alone in Node;
// and the ratios program / floor.
//   node bench/office.mjs BUILD_DIR
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { handOver, inBareWindow, installBlockProbe, median, memoryMiB, roundTrips, webProcessOf } from './program.mjs';
import { checkArgs } from '../scripts/cli.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..');
checkArgs(import.meta.url, { max: 1 });
const build = resolve(process.argv[2] ?? join(repo, 'build'));
const runs = Math.max(1, Number(process.env.RUNS) || 3);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const BINARY = process.env.TOVRIN_BINARY;
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
const { docx, pptx, slideXml, wordParagraph, workbook } = await import('../tests/e2e/lib/office.mjs');
const say = (text) => process.stderr.write(text + '\n');

const work = mkdtempSync(join(tmpdir(), 'tovrin-office-bench-'));
const sentence = 'The quick brown fox jumps over the lazy dog while the committee reviews the quarterly figures.';

// Two documents of each kind, alike in size, unlike in content.
const wordDocument = (variant) => {
  const tag = variant === 0 ? '' : ' (second)';
  return docx(
    Array.from({ length: 100 }, (_, p) =>
      [wordParagraph(`Section ${p + 1}${tag}`, 'Heading2'), ...Array.from({ length: 12 }, (_, k) => wordParagraph(`${k + 1 + variant}. ${sentence} ${sentence}`))].join(''),
    ).join(''),
  );
};
const grid = (variant) =>
  workbook({ [`Grid${variant}`]: Array.from({ length: 1000 }, (_, r) => Array.from({ length: 60 }, (_, c) => (c % 3 === 0 ? `r${r}c${c}${variant ? 'b' : ''}` : r * 60 + c + variant))) });
const deck = (variant) => {
  const tag = variant === 0 ? '' : ' (second)';
  return pptx(Object.fromEntries(Array.from({ length: 50 }, (_, i) => [i + 1, slideXml(`Slide ${i + 1}${tag}`, ...Array.from({ length: 8 }, (_, k) => `Point ${k + 1 + variant}: ${sentence}`))])));
};
const orders = (variant) =>
  workbook({ [`Orders${variant}`]: Array.from({ length: 50_001 }, (_, r) => Array.from({ length: 10 }, (_, c) => (c === 0 ? `order ${r}${variant ? 'b' : ''}` : r * 10 + c + variant))) });
const partsList = (variant) => {
  const cell = (text) => `<w:tc>${wordParagraph(text)}</w:tc>`;
  const rows = Array.from({ length: 3000 }, (_, r) => `<w:tr>${Array.from({ length: 8 }, (_, c) => cell(`part ${r}.${c + variant}`)).join('')}</w:tr>`);
  return docx(wordParagraph(`Parts list ${variant + 1}`) + `<w:tbl>${rows.join('')}</w:tbl>`);
};

const KINDS = [
  { ext: 'docx', name: 'long', label: 'Word, ~100 pages', make: wordDocument },
  { ext: 'xlsx', name: 'grid', label: 'workbook, 1000 × 60', make: grid },
  { ext: 'pptx', name: 'deck', label: 'presentation, 50 slides', make: deck },
  { ext: 'xlsx', name: 'orders', label: 'workbook, 50,001 × 10', make: orders },
  { ext: 'docx', name: 'parts', label: 'Word table, 3,000 × 8', make: partsList },
];
const docs = [];
for (const kind of KINDS) {
  for (const variant of [0, 1]) {
    const name = `${kind.name}${variant + 1}.${kind.ext}`;
    const bytes = await kind.make(variant);
    const path = join(work, name);
    writeFileSync(path, bytes);
    docs.push({ ...kind, name, path, size: bytes.length, second: variant === 1 });
  }
}

// ------------------------------------------------------------------ Node

// The conversion alone in Node: mammoth (whose Node build takes a buffer) and
// our own slide and sheet code, loaded through Vite.
async function measureNode() {
  const { createServer } = await import('vite');
  const server = await createServer({ configFile: false, root: repo, logLevel: 'warn', server: { middlewareMode: true, hmr: false }, appType: 'custom' });
  try {
    const office = await server.ssrLoadModule('/web/viewers/doc/render.ts');
    const mammoth = (await import('mammoth')).default;
    const asBuffer = (bytes) => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    const convert = {
      docx: async (bytes) => (await mammoth.convertToHtml({ buffer: bytes })).value,
      xlsx: (bytes) => office.workbookToHtml(asBuffer(bytes)),
      pptx: (bytes) => office.slidesToHtml(asBuffer(bytes)),
    };
    const results = {};
    for (const doc of docs) {
      const times = [];
      for (let run = 0; run <= runs; run++) {
        const bytes = readFileSync(doc.path);
        const t0 = performance.now();
        const html = await convert[doc.ext](bytes);
        const t = performance.now() - t0;
        if (run > 0) times.push(t); // the first run loads the library
        doc.htmlLength = html.length;
      }
      results[doc.name] = median(times);
      say(`Node: ${doc.name} ${results[doc.name].toFixed(0)} ms`);
    }
    return results;
  } finally {
    await server.close();
  }
}

// ------------------------------------------------------------- program

// In the page: notes when the tab of `name` appears, and when its first paper
// is shown: the frame after it is put in, as the bare page is timed.
function armProbe(name) {
  const rec = { armed: performance.now(), tab: null, shown: null };
  window.__officeProbe = rec;
  let paperSeen = false;
  const watch = new MutationObserver(() => {
    if (rec.tab === null && [...document.querySelectorAll('.tabbar .tab-name')].some((e) => e.textContent === name)) rec.tab = performance.now();
    const active = document.querySelector('.tabbar .tab.active .tab-name')?.textContent;
    if (!paperSeen && active === name && document.querySelector('.doc-papers > .doc-paper')) {
      paperSeen = true;
      watch.disconnect();
      requestAnimationFrame(() => (rec.shown = performance.now()));
    }
  });
  watch.observe(document.body, { childList: true, subtree: true, characterData: true });
  return true;
}

// The bytes read through the bridge in the program's page, as the page reads an office document.
async function bridgeRead(path) {
  const started = performance.now();
  const bytes = await window.__TOVRIN_INTERNALS__.invoke('read_markdown_file', { path });
  return { ms: performance.now() - started, bytes: bytes.byteLength };
}

async function measureProgram() {
  const results = {};
  const reads = {};
  let memory = null;
  for (let run = 0; run < runs; run++) {
    const home = makeSandbox('tovrin-office-bench-home-');
    const driver = await Driver.start(home.env);
    try {
      const session = await driver.newSession([]);
      await session.waitFor(() => !!document.querySelector('.tree-empty-btn'));
      await installBlockProbe(session);
      const web = webProcessOf(driver.child.pid);
      for (const doc of docs) {
        await session.run(armProbe, doc.name);
        await session.run(() => window.__blockProbe.reset());
        const trips = roundTrips(session);
        await handOver(BINARY, home.env, doc.path);
        const rec = await session.waitFor(() => (window.__officeProbe.shown !== null ? window.__officeProbe : null), { timeout: 120000 });
        const block = await session.run(() => window.__blockProbe.read().worst);
        const trip = trips.stop().worst;
        (results[doc.name] ??= []).push({ fromTab: rec.shown - rec.tab, fromHandOver: rec.shown - rec.armed, block, trip });
        say(`program: ${doc.name} ${(rec.shown - rec.tab).toFixed(0)} ms from its tab, ${(rec.shown - rec.armed).toFixed(0)} ms from the hand-over, longest block ${block.toFixed(0)} ms, longest round trip ${trip} ms`);
        const close = await session.findAll('.tabbar .tab.active .tab-close');
        if (close.length > 0) await session.click(close[0]);
        await session.waitFor(() => document.querySelectorAll('.tabbar .tab').length === 0, { timeout: 30000 });
        await sleep(300);
      }
      if (run === 0) {
        for (const doc of docs) {
          const read = await session.runAsync(bridgeRead, doc.path);
          if (!read.ok) throw new Error(`the bridge read failed: ${read.reason}`);
          reads[doc.name] = read.value.ms;
        }
      }
      if (web && run === runs - 1) memory = memoryMiB(web);
      await session.close();
    } finally {
      await driver.stop();
      home.remove();
    }
  }
  const pick = (key) => (list) => median(list.map((r) => r[key]));
  return {
    fromTab: Object.fromEntries(Object.entries(results).map(([k, v]) => [k, pick('fromTab')(v)])),
    fromHandOver: Object.fromEntries(Object.entries(results).map(([k, v]) => [k, pick('fromHandOver')(v)])),
    block: Object.fromEntries(Object.entries(results).map(([k, v]) => [k, pick('block')(v)])),
    trip: Object.fromEntries(Object.entries(results).map(([k, v]) => [k, pick('trip')(v)])),
    reads,
    memory,
  };
}

// ------------------------------------------------------------ web view

async function bundleBareWorker(outDir) {
  const { build: viteBuild } = await import('vite');
  await viteBuild({
    configFile: false,
    root: repo,
    logLevel: 'warn',
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      outDir,
      emptyOutDir: false,
      copyPublicDir: false,
      // A worker has no document to put preload links into.
      modulePreload: false,
      rollupOptions: {
        input: { 'office-worker': join(here, 'office_bare_worker.ts') },
        // One script: a chunk loaded later would import the worker's own
        // script, which the web view then runs a second time.
        output: { format: 'es', entryFileNames: '[name].js', codeSplitting: false },
        preserveEntrySignatures: 'strict',
      },
    },
  });
}

// In the bare page: converts `name` in a worker (a new one when `fresh`), puts
// the first paper's HTML into a paper column as the program's view does, and
// times it to the next frame. The bytes are fetched before the clock starts.
async function bareOpen(name, docExt, fresh) {
  const bytes = await (await fetch(name)).arrayBuffer();
  const root = document.getElementById('root');
  root.replaceChildren();
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  if (fresh && window.__officeWorker) {
    window.__officeWorker.terminate();
    window.__officeWorker = null;
  }
  const t0 = performance.now();
  const worker = (window.__officeWorker ??= new Worker('office-worker.js', { type: 'module' }));
  const reply = await new Promise((resolve) => {
    worker.onmessage = (event) => resolve(event.data);
    worker.postMessage({ id: 1, contentBuffer: bytes, docExt }, [bytes]);
  });
  if (reply.failure) throw new Error(reply.failure);
  const converted = performance.now();
  const first = reply.html.split(/(?=<h2[\s>])/).find((part) => part !== '') ?? '';
  const scroll = document.createElement('div');
  scroll.className = 'viewer-scroll';
  scroll.style.height = '100vh';
  const column = document.createElement('div');
  column.className = 'viewer-content doc-papers';
  const paper = document.createElement('div');
  paper.className = 'doc-paper markdown-body';
  paper.innerHTML = first;
  column.append(paper);
  scroll.append(column);
  root.append(scroll);
  await new Promise((r) => requestAnimationFrame(r));
  const shown = performance.now();
  return { convert: converted - t0, insert: shown - converted, total: shown - t0 };
}

async function measureWebView() {
  const dir = join(work, 'bare');
  mkdirSync(dir);
  say('bundling the bare conversion worker…');
  await bundleBareWorker(dir);
  const css = readdirSync(join(build, 'web-dist', 'assets')).filter((f) => /^index-.*\.css$/.test(f));
  for (const file of css) copyFileSync(join(build, 'web-dist', 'assets', file), join(dir, file));
  for (const doc of docs) copyFileSync(doc.path, join(dir, doc.name));
  writeFileSync(
    join(dir, 'index.html'),
    `<!doctype html><meta charset="utf-8">${css.map((f) => `<link rel="stylesheet" href="${f}">`).join('')}<body style="margin: 0"><div id="root"></div>`,
  );
  const results = {};
  // A fresh page for each run, as the program is: its first paper pays for
  // the first paint of a paper there too.
  for (let run = 0; run < runs; run++) {
    await inBareWindow(build, dir, 'tovrin-office-bench-bare-', async (session) => {
      for (const doc of docs) {
        // The first of each kind in a fresh worker, the second in the same one.
        const result = await session.runAsync(bareOpen, doc.name, doc.ext, !doc.second);
        if (!result.ok) throw new Error(`the bare conversion of ${doc.name} failed: ${result.reason}`);
        (results[doc.name] ??= []).push(result.value);
        say(`web view alone: ${doc.name} converted in ${result.value.convert.toFixed(0)} ms, first paper in ${result.value.insert.toFixed(0)} ms more`);
      }
    });
  }
  return Object.fromEntries(Object.entries(results).map(([k, v]) => [k, { convert: median(v.map((r) => r.convert)), total: median(v.map((r) => r.total)) }]));
}

try {
  const node = await measureNode();
  const webView = await measureWebView();
  const program = await measureProgram();
  const f = (ms) => `${ms.toFixed(0)} ms`;
  console.log(`Office documents, open to first paper shown, median of ${runs}`);
  console.log('  (program: from the tab appearing; floor: bridge read in the program + conversion in a worker of a bare page and the first paper put in)');
  for (const doc of docs) {
    const p = program.fromTab[doc.name];
    const floor = program.reads[doc.name] + webView[doc.name].total;
    const goal = doc.second ? 1.2 : 1.5;
    console.log(
      `  ${(doc.label + (doc.second ? ', second' : ', first')).padEnd(35)} (${(doc.size / 1024).toFixed(0)} KB, ${(doc.htmlLength / 1024).toFixed(0)} KB of HTML): ` +
        `program ${f(p)} (${f(program.fromHandOver[doc.name])} from the hand-over; longest block ${f(program.block[doc.name])}, ` +
        `longest round trip ${f(program.trip[doc.name])}); floor ${f(floor)} ` +
        `(read ${f(program.reads[doc.name])}, ${doc.second ? 'same' : 'fresh'} worker ${f(webView[doc.name].convert)}, ` +
        `first paper ${f(webView[doc.name].total - webView[doc.name].convert)}); ratio ${(p / floor).toFixed(2)} (goal <= ${goal}); ` +
        `converter alone in Node ${f(node[doc.name])}, ratio ${(p / node[doc.name]).toFixed(2)}`,
    );
  }
  if (program.memory) console.log(`  web process memory at the end of the last run: ${program.memory.rss.toFixed(0)} MiB (peak ${program.memory.hwm.toFixed(0)} MiB)`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
