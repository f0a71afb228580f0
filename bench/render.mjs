// Rendering benchmark, Node side of bench/render.sh (which starts it under
// Xvfb and a private session bus). Measures, in one run:
//  - the bare render: the render worker's dispatch run in Node on each document;
//  - in the real program under WebKitWebDriver: open-to-visible of the same
//    documents, opened the way a second launch hands a file over, timed in the
//    page by an injected probe (the program carries no benchmark hooks);
//  - the web process's memory, and how long the page's main thread was
//    blocked while each document was shown.
//   node bench/render.mjs BUILD_DIR
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { writeFixtures } from './render_fixtures.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..');
const build = resolve(process.argv[2] ?? join(repo, 'build'));
const runs = Math.max(1, Number(process.env.RUNS) || 1);
const scale = Number(process.env.SCALE) || 1;
const openTimeoutMs = (Number(process.env.OPEN_TIMEOUT) || 300) * 1000;
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const BINARY = process.env.TOVRIN_BINARY;
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');

const say = (text) => process.stderr.write(text + '\n');

// ------------------------------------------------------------ bare render

async function bundleRenderer(outDir) {
  const { build: viteBuild } = await import('vite');
  await viteBuild({
    configFile: false,
    root: repo,
    logLevel: 'warn',
    build: {
      ssr: join(repo, 'web', 'worker', 'handler.ts'),
      outDir,
      emptyOutDir: true,
      minify: false,
      copyPublicDir: false,
      rollupOptions: { output: { format: 'es', entryFileNames: 'render-bare.mjs' } },
    },
    ssr: { noExternal: true, target: 'node' },
  });
  return join(outDir, 'render-bare.mjs');
}

function bareRender(bundle, docs, work) {
  const list = join(work, 'docs.json');
  writeFileSync(list, JSON.stringify(docs));
  const child = spawnSync(
    process.execPath,
    ['--expose-gc', '--max-old-space-size=8192', join(here, 'render_bare.mjs'), bundle, list, String(runs)],
    { encoding: 'utf8', maxBuffer: 1 << 20, stdio: ['ignore', 'pipe', 'inherit'] },
  );
  if (child.status !== 0) throw new Error(`the bare render failed (${child.status ?? child.signal})`);
  return JSON.parse(child.stdout);
}

// ------------------------------------------------------------ the page

// Runs in the page once, before any document is opened: notes when the render
// worker is asked and when it answers, by wrapping the page's Worker class.
function installProbe() {
  if (window.__renderProbe) return true;
  const probe = { worker: [] };
  const Native = window.Worker;
  window.Worker = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (event) => {
        const at = performance.now();
        probe.worker.push({ type: 'reply', at, id: event.data && event.data.id });
      });
    }
    postMessage(message, ...rest) {
      probe.worker.push({ type: 'request', at: performance.now(), id: message && message.id, kind: message && message.kind });
      return super.postMessage(message, ...rest);
    }
  };
  window.__renderProbe = probe;
  return true;
}

// Runs in the page before a document is handed over: watches for its tab, for
// the view that replaces the loading card, for the rendered content, and for
// the frame after it; a timer loop meanwhile records how late it runs.
function armProbe(name, ready) {
  const probe = window.__renderProbe;
  const now = () => performance.now();
  const rec = { name, armed: now(), tab: null, view: null, inserted: null, frame: null, visible: null, gaps: [], worst: 0 };
  probe.current = rec;
  let last = rec.armed;
  const tick = () => {
    const t = now();
    const gap = t - last;
    if (gap > rec.worst) rec.worst = gap;
    if (gap > 50) rec.gaps.push([Math.round(last - rec.armed), Math.round(gap)]);
    last = t;
    if (rec.visible === null) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  const check = () => {
    const t = now();
    if (rec.tab === null) {
      const names = [...document.querySelectorAll('.tabbar .tab-name')].map((e) => e.textContent);
      if (!names.includes(name)) return;
      rec.tab = t;
    }
    if (rec.view === null) {
      if (document.querySelector('.viewer-pending') || !document.querySelector('.viewer-scroll .viewer-content')) return;
      rec.view = t;
    }
    if (rec.inserted === null && document.querySelector(ready)) {
      rec.inserted = t;
      rec.nodes = document.querySelector('.viewer-scroll .viewer-content').getElementsByTagName('*').length;
      observer.disconnect();
      requestAnimationFrame(() => {
        rec.frame = now();
        // A message posted in the frame's callback arrives once the frame's
        // style, layout and paint are done.
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          rec.visible = now();
        };
        channel.port2.postMessage(0);
      });
    }
  };
  const observer = new MutationObserver(check);
  observer.observe(document.body, { childList: true, subtree: true });
  return true;
}

function readProbe(partial) {
  const probe = window.__renderProbe;
  const rec = probe.current;
  if (!rec || (rec.visible === null && !partial)) return null;
  const after = probe.worker.filter((w) => w.at >= rec.armed);
  const request = after.find((w) => w.type === 'request');
  const reply = request && after.find((w) => w.type === 'reply' && w.id === request.id);
  return {
    ...rec,
    request: request ? request.at : null,
    reply: reply ? reply.at : null,
    origin: performance.timeOrigin,
  };
}

function processTable() {
  const table = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      table.set(Number(entry), { ppid, name });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

/** The WebKitWebProcess under the driver's program. */
function webProcessOf(driverPid) {
  const table = processTable();
  const todo = [...table].filter(([, p]) => p.ppid === driverPid).map(([pid]) => pid);
  while (todo.length > 0) {
    const pid = todo.pop();
    if (table.get(pid)?.name.startsWith('WebKitWebProces')) return pid;
    for (const [child, p] of table) if (p.ppid === pid) todo.push(child);
  }
  return null;
}

function memoryKiB(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)?.[1] ?? NaN);
    return { rss: field('VmRSS'), hwm: field('VmHWM') };
  } catch {
    return { rss: NaN, hwm: NaN };
  }
}

const READY = { markdown: '.viewer-scroll .viewer-content h1', code: '.viewer-scroll .viewer-content .code-line', csv: '.viewer-scroll .viewer-content table.csv-table' };

async function handOver(env, path) {
  const launched = Date.now();
  const child = spawn(BINARY, [path], { env: { ...process.env, ...env }, stdio: 'ignore' });
  const code = await new Promise((done) => child.once('exit', done));
  if (code !== 0) throw new Error(`the second launch with ${path} ended with ${code}`);
  return launched;
}

async function closeActiveTab(session) {
  const close = await session.findAll('.tabbar .tab.active .tab-close');
  if (close.length > 0) await session.click(close[0]);
  await session.waitFor(() => document.querySelectorAll('.tabbar .tab').length === 0, { timeout: 60000 });
}

// Each program gets a home of its own, so a restarted one restores no tab.
const homes = [];

async function startProgram() {
  const home = makeSandbox('tovrin-render-bench-home-');
  homes.push(home);
  const driver = await Driver.start(home.env);
  const session = await driver.newSession([]);
  await session.run(installProbe);
  return { driver, session, env: home.env, web: webProcessOf(driver.child.pid) };
}

async function measurePage(docs) {
  const results = {};
  const memory = {};
  const failed = {};
  let program = await startProgram();
  memory.start = program.web ? memoryKiB(program.web) : null;
  try {
    for (let round = 0; round < runs; round++) {
      for (const doc of docs) {
        if (doc.warmUp && round > 0) continue;
        say(`page: ${doc.label}${runs > 1 ? ` (round ${round + 1})` : ''}`);
        const { session, web } = program;
        await session.run(armProbe, doc.name, READY[doc.kind]);
        const launched = await handOver(program.env, doc.path);
        let value;
        try {
          value = await session.waitFor(readProbe, { timeout: openTimeoutMs, args: [false] });
        } catch {
          // Not visible in time: note how far it got and go on in a new program.
          const partial = await session.run(readProbe, true).catch(() => null);
          const mem = web ? memoryKiB(web) : null;
          failed[doc.name] = { partial, launched, mem };
          say(`page: ${doc.label} not visible within ${openTimeoutMs / 1000} s; starting the program again`);
          memory.peakBeforeRestart = mem;
          await session.close();
          await program.driver.stop();
          program = await startProgram();
          continue;
        }
        const mem = web ? memoryKiB(web) : null;
        (results[doc.name] ??= []).push({ ...value, launched, mem });
        await sleep(500);
        await closeActiveTab(session);
        await sleep(1000);
      }
    }
    memory.end = program.web ? memoryKiB(program.web) : null;
    await program.session.close();
  } finally {
    await program.driver.stop();
  }
  return { results, memory, failed };
}

// ------------------------------------------------------------ the report

const median = (values) => {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const ms = (v) => (Number.isFinite(v) ? Math.round(v).toLocaleString('en') : '-');
const mib = (kib) => (Number.isFinite(kib) ? (kib / 1024).toFixed(0) : '-');
const pad = (text, width) => String(text).padStart(width);

function report(docs, bare, page) {
  const version = spawnSync('pkg-config', ['--modversion', 'webkit2gtk-4.1'], { encoding: 'utf8' }).stdout.trim();
  console.log(`Rendering benchmark: WebKitGTK ${version || '?'}, Node ${bare.node}, ${runs} run(s) of each; medians.` +
    (scale !== 1 ? ` Documents scaled by ${scale}: labels name the full sizes.` : ''));
  console.log('Documents (written by bench/render_fixtures.mjs):');
  for (const doc of docs.filter((d) => !d.warmUp)) {
    console.log(`  ${doc.label.padEnd(20)} ${doc.name.padEnd(15)} ${(doc.bytes / 1048576).toFixed(2)} MB`);
  }
  console.log('');
  console.log('bare     = the render worker\'s dispatch (web/worker/handler.ts) in Node on the same text: parse,');
  console.log('           highlight, typeset; no page, no worker messages, no sanitising, no DOM.');
  console.log('open     = in the program: from the tab appearing (the page has just asked for the file) to the');
  console.log('           end of the first frame after the content was inserted (requestAnimationFrame, then a');
  console.log('           message that arrives after that frame\'s layout and paint).');
  console.log('  read   = tab appears -> the view replaces the loading card (read command, decode, tab stored)');
  console.log('  ask    = view ready -> the request is posted to the render worker (-1..0 when both fall in');
  console.log('           one task: the view is seen a moment after the request left)');
  console.log('  worker = posted -> the worker\'s reply arrives on the page (render in the worker, transfer)');
  console.log('  insert = reply -> content in the DOM (sanitise, insertion: the first 1,200 lines of a code view)');
  console.log('  frame  = inserted -> first frame done (style, layout, paint)');
  console.log('launch   = from starting the second instance that hands the file over to the tab appearing');
  console.log('blocked  = longest delay of a setTimeout(0) loop on the page\'s main thread between the hand-over');
  console.log('           and the first frame: how long the page could not answer input.');
  console.log('');
  const head = ['document', 'bare', 'open', 'ratio', 'read', 'ask', 'worker', 'insert', 'frame', 'launch', 'blocked', 'RSS'];
  const widths = [20, 9, 9, 7, 8, 6, 9, 8, 8, 8, 9, 7];
  console.log(head.map((h, i) => (i === 0 ? h.padEnd(widths[0]) : pad(h, widths[i]))).join(''));
  console.log(['', 'ms', 'ms', 'x', 'ms', 'ms', 'ms', 'ms', 'ms', 'ms', 'ms', 'MiB'].map((h, i) => (i === 0 ? ''.padEnd(widths[0]) : pad(h, widths[i]))).join(''));
  const ratios = [];
  for (const doc of docs.filter((d) => !d.warmUp)) {
    const rows = page.results[doc.name] ?? [];
    const m = (f) => median(rows.map(f));
    const bareMs = median(bare[doc.name].ms);
    const open = m((r) => r.visible - r.tab);
    const ratio = open / bareMs;
    ratios.push([doc.label, ratio, m((r) => r.reply - r.request) / bareMs]);
    const cells = [
      doc.label.padEnd(widths[0]),
      ms(bareMs),
      ms(open),
      Number.isFinite(ratio) ? ratio.toFixed(2) : '-',
      ms(m((r) => r.view - r.tab)),
      ms(m((r) => r.request - r.view)),
      ms(m((r) => r.reply - r.request)),
      ms(m((r) => r.inserted - r.reply)),
      ms(m((r) => r.visible - r.inserted)),
      ms(m((r) => r.origin + r.tab - r.launched)),
      ms(m((r) => r.worst)),
      mib(m((r) => r.mem?.rss)),
    ];
    console.log(cells.map((c, i) => (i === 0 ? c : pad(c, widths[i]))).join(''));
  }
  console.log('');
  console.log('Ratios (goal: open within 2x the bare render):');
  for (const [label, ratio, workerRatio] of ratios) {
    const verdict = Number.isFinite(ratio) ? (ratio <= 2 ? 'within 2x' : 'over 2x') : 'not measured';
    console.log(`  ${label.padEnd(20)} open/bare ${Number.isFinite(ratio) ? ratio.toFixed(2) : '-'} (${verdict}); worker alone/bare ${Number.isFinite(workerRatio) ? workerRatio.toFixed(2) : '-'}`);
  }
  console.log('');
  console.log('Main thread blocked (ms from the hand-over, length in ms) for delays over 50 ms, longest first:');
  for (const doc of docs.filter((d) => !d.warmUp)) {
    const rows = page.results[doc.name] ?? [];
    const last = rows[rows.length - 1];
    if (!last) continue;
    const worst = [...last.gaps].sort((a, b) => b[1] - a[1]).slice(0, 5);
    console.log(`  ${doc.label.padEnd(20)} ${worst.length ? worst.map(([at, len]) => `${len} at ${at}`).join(', ') : 'none'}` +
      `; DOM elements shown ${last.nodes?.toLocaleString('en') ?? '-'}`);
  }
  console.log('');
  for (const doc of docs.filter((d) => page.failed[d.name])) {
    const { partial, mem } = page.failed[doc.name];
    const phase = (a, b) =>
      !partial ? 'unknown (the page did not answer the probe)' : partial[a] != null && partial[b] != null ? `${ms(partial[b] - partial[a])} ms` : 'not reached';
    console.log(`${doc.label}: NOT visible within ${openTimeoutMs / 1000} s (bare render ${ms(median(bare[doc.name].ms))} ms). ` +
      `read ${phase('tab', 'view')}, worker ${phase('request', 'reply')}, insertion ${phase('reply', 'inserted')}; ` +
      `the web process then held RSS ${mib(mem?.rss)} MiB (peak ${mib(mem?.hwm)} MiB). The program was started again for the rest.`);
  }
  if (Object.keys(page.failed).length > 0) console.log('');
  const { start, end } = page.memory;
  console.log(`Web process memory: RSS ${mib(start?.rss)} MiB before the first document, ${mib(end?.rss)} MiB after the last ` +
    `(tabs closed); peak (VmHWM) ${mib(end?.hwm)} MiB. RSS column = right after that document's first frame.`);
  console.log(`Bare render process (Node): RSS ${(bare.rss / 1048576).toFixed(0)} MiB at its end.`);
}

// ------------------------------------------------------------ main

const work = mkdtempSync(join(tmpdir(), 'tovrin-render-bench-'));
const sandbox = makeSandbox('tovrin-render-bench-files-');
try {
  say('bundling the renderer for Node');
  const bundle = await bundleRenderer(join(build, 'bench-render'));
  say('writing the documents');
  // ONLY=csv (or markdown, code, or a file name) measures just those documents.
  const only = process.env.ONLY;
  const docs = writeFixtures(sandbox.files, Number(process.env.SCALE) || 1)
    .filter((doc) => !only || doc.warmUp || doc.kind === only || doc.name === only);
  say('bare render in Node (the 10 MB document takes minutes)');
  const bare = bareRender(bundle, docs, work);
  say('opening the documents in the program');
  const page = await measurePage(docs);
  report(docs, bare, page);
} finally {
  rmSync(work, { recursive: true, force: true });
  sandbox.remove();
  for (const home of homes) home.remove();
}
