// Rendering benchmark, Node side of bench/render.sh (which starts it under
// Xvfb and a private session bus). Measures, in one run, for each document:
//  - in the real program under WebKitWebDriver, timed in the page by injected
//    probes (the program carries no benchmark hooks): open to the first screen
//    painted, open to everything inserted, a switch to another tab and back to
//    the first screen painted again, the longest block of the page's main
//    thread over each and the longest script call through the driver (a
//    round trip that waits for the page);
//  - the floor beside them: the file read through the bridge in the page plus
//    the bare render of the first screenful in Node (the render worker's
//    dispatch on the start of the document that filled the pane);
//  - the bare render of the whole document in Node;
//  - the web process's memory.
//   node bench/render.mjs BUILD_DIR
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { handOver, installBlockProbe, memoryMiB, programOf, roundTrips, webProcessOf } from './program.mjs';
import { firstScreenful, writeFixtures } from './render_fixtures.mjs';
import { checkArgs } from '../scripts/cli.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..');
checkArgs(import.meta.url, { max: 1 });
const build = resolve(process.argv[2] ?? join(repo, 'build'));
const runs = Math.max(1, Number(process.env.RUNS) || 1);
const scale = Number(process.env.SCALE) || 1;
const openTimeoutMs = (Number(process.env.OPEN_TIMEOUT) || 300) * 1000;
const allInTimeoutMs = (Number(process.env.ALL_IN_TIMEOUT) || 120) * 1000;
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const BINARY = process.env.TOVRIN_BINARY;
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');

const say = (text) => process.stderr.write(text + '\n');

// ------------------------------------------------------------ bare render

async function bundleRenderer(outDir) {
  const { build: viteBuild, loadConfigFromFile } = await import('vite');
  // The worker's highlighter takes its table of languages from the project's
  // own plugin: the one plugin of the page's build the bare render needs.
  const config = await loadConfigFromFile({ command: 'build', mode: 'production' }, join(repo, 'vite.config.ts'), repo, 'silent');
  const plugins = (config?.config.plugins ?? []).flat(Infinity).filter((plugin) => plugin?.name === 'tovrin-highlight-languages');
  await viteBuild({
    configFile: false,
    root: repo,
    logLevel: 'warn',
    plugins,
    build: {
      ssr: join(repo, 'web', 'viewers', 'renderers.ts'),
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

function bareRender(bundle, docs, work, rounds = runs) {
  const list = join(work, 'docs.json');
  writeFileSync(list, JSON.stringify(docs));
  const child = spawnSync(
    process.execPath,
    ['--expose-gc', '--max-old-space-size=8192', join(here, 'render_bare.mjs'), bundle, list, String(rounds)],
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

// Runs in the page before a document is handed over (phase "open") or its tab
// is clicked again (phase "return"). Notes, from the page alone so that it
// holds however the program renders:
//  - start: the tab appearing (open) or the click on it (return);
//  - view: the document's view in place of the loading card (or of the other tab);
//  - firstLines: the document's first lines in the DOM;
//  - screen, visible: the first frame in which the inserted content fills the
//    pane (or all of it is in), and the end of that frame's paint;
//  - allIn: the document's last line, row or footnote in the DOM; a code view
//    inserts its lines as the reader nears them, so for code the pane is
//    scrolled to its end on every frame once the first screen is painted;
//  - worst: the longest delay of the block probe's setTimeout(0) loop
//    (installed with the program) before the first screen was painted, and
//    after it; gaps: its delays over 50 ms.
// At the first open it also notes what the first screen showed (the last
// Markdown section, code line or CSV row in the pane), for the floor.
function armProbe(job) {
  const probe = window.__renderProbe;
  const now = () => performance.now();
  const before = document.querySelector('.viewer-scroll .viewer-content');
  const rec = {
    name: job.name, phase: job.phase, armed: now(), start: null, view: null, firstLines: null, screen: null,
    visible: null, allIn: null, nodes: null, shown: null, pane: null, worst: [0, 0], gaps: [], done: false,
  };
  probe.current = rec;
  const block = window.__blockProbe;
  block.reset();
  if (job.phase === 'return') {
    const clicked = () => {
      if (rec.start === null) rec.start = now();
    };
    window.addEventListener('click', clicked, { capture: true, once: true });
  }

  const container = () => {
    if (document.querySelector('.viewer-pending')) return null;
    const found = document.querySelector('.viewer-scroll .viewer-content');
    return found && found !== before ? found : null;
  };
  const codeLineNumber = (line) => Number(line.querySelector('.code-ln')?.textContent);
  const isLast = (c) => {
    if (job.kind === 'markdown') {
      // The document may go in as sections: the footnotes close the last one.
      let end = c.lastElementChild;
      if (end && end.matches('.md-section')) end = end.lastElementChild;
      const item = end && end.matches('.footnotes') ? end.querySelector('ol')?.lastElementChild : null;
      return !!item && item.textContent.includes(job.last.footnote);
    }
    if (job.kind === 'code') {
      let line = (c.querySelector('.code-view') ?? c).lastElementChild;
      // The lines sit in batches of their own: the last batch holds the last line.
      while (line && !line.matches('.code-line, .code-truncated')) {
        line = line.matches('.code-chunk') ? line.lastElementChild : line.previousElementSibling;
      }
      if (!line) return false;
      return line.matches('.code-truncated') ? job.last.line === null : codeLineNumber(line) === job.last.line;
    }
    const row = c.querySelector('table.csv-table tbody')?.lastElementChild;
    return !!row && row.firstElementChild?.textContent === String(job.last.row);
  };
  // The last of `items` (in document order) whose top lies above `bottom`.
  const lastAbove = (items, bottom) => {
    let lo = -1;
    let hi = items.length;
    while (hi - lo > 1) {
      const mid = (lo + hi) >> 1;
      // An item of a folded section has no box of its own: it stands where its section does.
      if ((items[mid].closest('.md-folded') ?? items[mid]).getBoundingClientRect().top < bottom) lo = mid;
      else hi = mid;
    }
    return lo >= 0 ? items[lo] : null;
  };
  const lastShown = (c, bottom) => {
    if (job.kind === 'markdown') {
      const heading = lastAbove(c.querySelectorAll('h2'), bottom);
      return heading ? Number(/Section (\d+)/.exec(heading.textContent)?.[1] ?? 0) : 0;
    }
    if (job.kind === 'code') {
      const line = lastAbove(c.querySelectorAll('.code-line'), bottom);
      return line ? codeLineNumber(line) : 0;
    }
    const row = lastAbove(c.querySelector('table.csv-table tbody')?.rows ?? [], bottom);
    return row ? Number(row.firstElementChild?.textContent) : 0;
  };

  let observer = null;
  const stop = () => {
    rec.done = true;
    observer.disconnect();
    const { segments, gaps } = block.read();
    rec.worst = [segments[0], segments[1] ?? 0];
    rec.gaps = gaps;
  };
  const finishIfDone = () => {
    if (rec.visible !== null && (job.phase !== 'open' || rec.allIn !== null)) stop();
  };
  // Given up on: how far the document got (the last section, line or row in the DOM).
  probe.stop = () => {
    const c = container();
    if (c && rec.allIn === null) rec.reached = lastShown(c, Infinity);
    stop();
  };
  const check = () => {
    const t = now();
    if (rec.start === null) {
      if (job.phase !== 'open') return;
      const names = [...document.querySelectorAll('.tabbar .tab-name')].map((e) => e.textContent);
      if (!names.includes(job.name)) return;
      rec.start = t;
    }
    if (document.querySelector('.tabbar .tab.active .tab-name')?.textContent !== job.name) return;
    const c = container();
    if (!c) return;
    if (rec.view === null) rec.view = t;
    if (rec.firstLines === null && c.querySelector(job.first)) rec.firstLines = t;
    if (rec.firstLines !== null && rec.allIn === null && isLast(c)) {
      rec.allIn = t;
      rec.nodes = c.getElementsByTagName('*').length;
      finishIfDone();
    }
  };
  observer = new MutationObserver(check);
  observer.observe(document.body, { childList: true, subtree: true });

  const frame = () => {
    if (rec.done) return;
    const c = rec.firstLines !== null ? container() : null;
    const pane = c ? c.closest('.viewer-scroll') : null;
    if (pane && rec.screen === null && (c.getBoundingClientRect().height >= pane.clientHeight || rec.allIn !== null)) {
      rec.screen = now();
      const box = pane.getBoundingClientRect();
      rec.pane = [Math.round(box.width), Math.round(box.height)];
      if (job.phase === 'open') rec.shown = lastShown(c, box.bottom);
      // A message posted in the frame's callback arrives once the frame's
      // style, layout and paint are done.
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        rec.visible = now();
        block.split();
        finishIfDone();
      };
      channel.port2.postMessage(0);
    }
    if (job.scrollToEnd && pane && rec.visible !== null && rec.allIn === null) pane.scrollTop = pane.scrollHeight;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return true;
}

// The probe's record once it has come `until` "screen" (the first screen
// painted) or "done"; with "now", as it stands.
function readProbe(until) {
  const probe = window.__renderProbe;
  const rec = probe.current;
  if (!rec || (until === 'done' && !rec.done) || (until === 'screen' && rec.visible === null)) return null;
  const after = probe.worker.filter((w) => w.at >= rec.armed);
  const request = after.find((w) => w.type === 'request');
  const replies = request ? after.filter((w) => w.type === 'reply' && w.id === request.id) : [];
  return {
    ...rec,
    request: request ? request.at : null,
    reply: replies.length > 0 ? replies[0].at : null,
    lastReply: replies.length > 0 ? replies[replies.length - 1].at : null,
    origin: performance.timeOrigin,
  };
}

// Reads a file through the bridge as the page does (the same command, the
// same limit, decoded the same way), timed in the page.
async function bridgeRead(path, maxBytes) {
  const started = performance.now();
  const bytes = await window.__TOVRIN_INTERNALS__.invoke('read_markdown_file', { path, maxBytes });
  const text = new TextDecoder('utf-8').decode(new Uint8Array(bytes));
  return { ms: performance.now() - started, chars: text.length };
}

/** What the page asks for: its text limit of 64 MiB and one byte more, to learn whether the file goes on. */
const READ_MAX_BYTES = 64 * 1024 * 1024 + 1;
const READ_ROUNDS = 3;

/** The first lines of each kind of document, as the view shows them. */
const FIRST = { markdown: 'h1', code: '.code-line', csv: 'table.csv-table tbody tr' };

/** What the page's probe looks for in `doc` at an open or a return. */
function probeJob(doc, phase) {
  return { name: doc.name, kind: doc.kind, phase, first: FIRST[doc.kind], last: doc.last, scrollToEnd: doc.kind === 'code' };
}

async function tabElement(session, name, part = '') {
  const xpath = `//div[contains(@class,'tabbar')]//div[@role='tab'][span[@class='tab-name' and text()='${name}']]${part}`;
  const value = await session.cmd('POST', '/element', { using: 'xpath', value: xpath });
  return Object.values(value)[0];
}

async function closeTab(session, name) {
  await session.click(await tabElement(session, name, "/button[contains(@class,'tab-close')]"));
  await session.waitFor(
    (gone) => ![...document.querySelectorAll('.tabbar .tab-name')].some((e) => e.textContent === gone),
    { timeout: 60000, args: [name] },
  );
}

// Each program gets a home of its own, so a restarted one restores no tab.
const homes = [];

class NotShown extends Error {}

/**
 * Arms the probe, does `act`, and waits for the first screen, then (at an
 * open) for everything inserted. A document not all in by then is given up
 * on there: the figure is left out and the rest goes on.
 */
async function measure(program, doc, phase, act) {
  const { session, web } = program;
  await session.run(armProbe, probeJob(doc, phase));
  const trips = roundTrips(session);
  const launched = Date.now();
  try {
    await act();
    try {
      await session.waitFor(readProbe, { timeout: openTimeoutMs, args: ['screen'] });
    } catch {
      const partial = await session.run(readProbe, 'now').catch(() => null);
      throw Object.assign(new NotShown(phase), { phase, partial, mem: web ? safeMemory(web) : null });
    }
    let value;
    try {
      value = await session.waitFor(readProbe, { timeout: allInTimeoutMs, args: ['done'] });
    } catch {
      await session.run(() => window.__renderProbe.stop());
      value = await session.run(readProbe, 'now');
      say(`page: ${doc.label} not all in within ${allInTimeoutMs / 1000} s of its first screen`);
    }
    return { ...value, trip: trips.read().worst, launched, mem: web ? safeMemory(web) : null };
  } finally {
    trips.stop();
  }
}

function safeMemory(pid) {
  try {
    return memoryMiB(pid);
  } catch {
    return { rss: NaN, hwm: NaN };
  }
}

/** A program with the small document open: the other tab of every switch. */
async function startProgram(other) {
  const home = makeSandbox('tovrin-render-bench-home-');
  homes.push(home);
  const driver = await Driver.start(home.env);
  const session = await driver.newSession([]);
  await installBlockProbe(session, { longOver: 50 });
  await session.run(installProbe);
  const program = { driver, session, env: home.env, web: webProcessOf(driver.child.pid), pid: programOf(driver.child.pid) };
  await measure(program, other, 'open', () => handOver(BINARY, program.env, other.path));
  return program;
}

async function measurePage(docs) {
  const other = docs.find((doc) => doc.warmUp);
  const results = {};
  const memory = {};
  const failed = {};
  const endedAfter = {};
  let program = await startProgram(other);
  memory.start = program.web ? safeMemory(program.web) : null;
  try {
    for (let round = 0; round < runs; round++) {
      for (const doc of docs.filter((d) => !d.warmUp)) {
        say(`page: ${doc.label}${runs > 1 ? ` (round ${round + 1})` : ''}`);
        const { session } = program;
        // The floor's read, while the page has nothing else to do (a document
        // given up on goes on being inserted after its figures are taken).
        const reads = [];
        for (let i = 0; i < READ_ROUNDS; i++) {
          const answer = await session.runAsync(bridgeRead, doc.path, READ_MAX_BYTES);
          if (!answer.ok) throw new Error(`reading ${doc.name} through the bridge failed: ${answer.reason}`);
          reads.push(answer.value.ms);
        }
        try {
          const open = await measure(program, doc, 'open', () => handOver(BINARY, program.env, doc.path));
          // Back to the top (a code view was scrolled to its end), long enough
          // for the offset to be saved, then to the other tab and back.
          await session.run(() => {
            const pane = document.querySelector('.viewer-scroll');
            if (pane) pane.scrollTop = 0;
            return true;
          });
          await sleep(600);
          await session.click(await tabElement(session, other.name));
          await session.waitFor(
            (name) => document.querySelector('.tabbar .tab.active .tab-name')?.textContent === name &&
              !!document.querySelector('.viewer-scroll .viewer-content h1'),
            { timeout: 60000, args: [other.name] },
          );
          await sleep(500);
          const back = await measure(program, doc, 'return', async () => session.click(await tabElement(session, doc.name)));
          (results[doc.name] ??= []).push({ open, back, read: median(reads) });
        } catch (failure) {
          // A page that stopped answering (still busy with the document
          // before) counts as this one not shown.
          if (!(failure instanceof NotShown)) failure = Object.assign(new NotShown('open'), { phase: 'open', partial: null, mem: null, cause: failure });
          // Not shown in time: note how far it got and go on in a new program.
          failed[doc.name] = { phase: failure.phase, partial: failure.partial, mem: failure.mem };
          say(`page: ${doc.label} (${failure.phase}) not shown within ${openTimeoutMs / 1000} s; starting the program again`);
          memory.peakBeforeRestart = failure.mem;
          program = await restartProgram(program, other);
          continue;
        }
        // A web process that ended (the program loads its page again) leaves
        // nothing to close: noted, and the rest goes on in a new program.
        const ended = !program.web || !alive(program.web);
        try {
          if (ended) throw new Error('the web process ended');
          await sleep(500);
          await closeTab(session, doc.name);
          await sleep(1000);
        } catch (failure) {
          endedAfter[doc.name] = String(failure.message ?? failure).split('\n')[0];
          say(`page: ${doc.label}: ${endedAfter[doc.name]} after it was shown again; starting the program again`);
          program = await restartProgram(program, other);
        }
      }
    }
    memory.end = program.web ? safeMemory(program.web) : null;
    await program.session.close();
  } finally {
    await program.driver.stop();
  }
  return { results, memory, failed, endedAfter };
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return !/^State:\s+Z/m.test(readFileSync(`/proc/${pid}/status`, 'utf8'));
  } catch {
    return false;
  }
}

async function restartProgram(program, other) {
  await program.session.close();
  // A program stuck in its page outlives its driver, and the next one, on
  // the same session bus, would only hand it its documents.
  if (program.pid) {
    try {
      process.kill(program.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  await program.driver.stop();
  return startProgram(other);
}

// ------------------------------------------------------------ the floor

/** Rounds of the bare render of each first screenful: a few milliseconds each, so the median of several. */
const SCREENFUL_ROUNDS = 5;
/** What the first screen is taken to show when the page could not tell (the last section, line or row). */
const ASSUMED_SHOWN = { markdown: 1, code: 50, csv: 30 };

/** Writes the start of each document that filled the pane at its first open. */
function writeScreenfuls(docs, page, work) {
  const out = [];
  for (const doc of docs.filter((d) => !d.warmUp)) {
    const measured = (page.results[doc.name] ?? []).map((r) => r.open.shown).find((v) => Number.isFinite(v) && v > 0);
    const shown = measured ?? ASSUMED_SHOWN[doc.kind];
    const { text, what } = firstScreenful(doc.kind, readFileSync(doc.path, 'utf8'), shown);
    const path = join(work, 'screenful-' + doc.name);
    writeFileSync(path, text);
    out.push({ name: doc.name, kind: doc.kind, language: doc.language, path, what, bytes: Buffer.byteLength(text), assumed: measured === undefined });
  }
  return out;
}

// ------------------------------------------------------------ the report

const median = (values) => {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
/** `to` - `from`, or NaN when either was not reached. */
const span = (from, to) => (from == null || to == null ? NaN : to - from);
const ms = (v) => (Number.isFinite(v) ? Math.round(v).toLocaleString('en') : '-');
const mib = (v) => (Number.isFinite(v) ? v.toFixed(0) : '-');
const times = (v) => (Number.isFinite(v) ? v.toFixed(2) : '-');
const pad = (text, width) => String(text).padStart(width);

function table(head, units, widths, rows) {
  const line = (cells) => cells.map((c, i) => (i === 0 ? String(c).padEnd(widths[0]) : pad(c, widths[i]))).join('');
  console.log(line(head));
  console.log(line(units));
  for (const row of rows) console.log(line(row));
}

/** The goal's verdict on `value`: within `limit` or over it. */
function verdict(value, limit, unit) {
  if (!Number.isFinite(value)) return 'not measured';
  const shown = unit === 'ms' ? `${ms(value)} ms` : `${times(value)}x`;
  return `${shown} (${value <= limit ? 'met' : 'over'} ${limit}${unit === 'ms' ? ' ms' : 'x'})`;
}

function report(docs, bare, screenfuls, page) {
  const shownDocs = docs.filter((d) => !d.warmUp);
  const version = spawnSync('pkg-config', ['--modversion', 'webkit2gtk-4.1'], { encoding: 'utf8' }).stdout.trim();
  console.log(`Reading-speed benchmark: WebKitGTK ${version || '?'}, Node ${bare.node}, ${runs} run(s) of each; medians.` +
    (scale !== 1 ? ` Documents scaled by ${scale}: labels name the full sizes.` : ''));
  console.log('The machine may be shared with other work: figures of single runs move by tens of per cent.');
  const pane = shownDocs.map((d) => page.results[d.name]?.[0]?.open.pane).find(Boolean);
  console.log('Documents (written by bench/render_fixtures.mjs), and the first screenful of each: the start of the document');
  console.log(`that fills the pane (${pane ? `${pane[0]} x ${pane[1]} px` : 'size not measured'} at the default window size), as the page showed it at the first open:`);
  for (const doc of shownDocs) {
    const head = screenfuls.find((h) => h.name === doc.name);
    console.log(`  ${doc.label.padEnd(20)} ${doc.name.padEnd(15)} ${(doc.bytes / 1048576).toFixed(2).padStart(6)} MB; ` +
      `first screenful ${head.what}, ${head.bytes.toLocaleString('en')} bytes${head.assumed ? ' (assumed: the page did not show it)' : ''}`);
  }
  console.log('');
  console.log('read    = the file read through the bridge in the page: the command the page uses, with its limit, and');
  console.log(`          the decoding to text (median of ${READ_ROUNDS}, with only the small other document open).`);
  console.log('screen  = the bare render of the first screenful: the render worker\'s renderers (web/viewers/renderers.ts)');
  console.log(`          in Node (median of ${SCREENFUL_ROUNDS} rounds); no page, no worker messages, no sanitising, no DOM.`);
  console.log('floor   = read + screen.');
  console.log('first   = open to the first screen painted: from the tab appearing (the page has just asked for the');
  console.log('          file) to the end of the first frame whose inserted content fills the pane (or is all of the');
  console.log('          document): requestAnimationFrame, then a message that arrives after that frame\'s paint.');
  console.log('whole   = the bare render of the whole document, as "screen".');
  console.log('all in  = open to everything inserted: from the tab appearing to the document\'s last line in the DOM');
  console.log('          (Markdown: its last footnote, which comes after the last section; CSV: the table\'s last row;');
  console.log('          code: its last line or the view\'s note on the lines left out, with the pane scrolled to its');
  console.log('          end on every frame once the first screen is painted, since the view inserts lines as the');
  console.log('          reader nears them).');
  console.log('return  = with the document shown, another tab is clicked, then the document\'s tab again: from that');
  console.log('          click to its first screen painted, as "first".');
  console.log('');
  const rows = [];
  const goals = [];
  for (const doc of shownDocs) {
    const list = page.results[doc.name] ?? [];
    const m = (f) => median(list.map(f));
    const read = m((r) => r.read);
    const screen = median(bare.screen[doc.name]?.ms ?? []);
    const floor = read + screen;
    const whole = median(bare.whole[doc.name].ms);
    const first = m((r) => span(r.open.start, r.open.visible));
    // Not all in before the probe gave up: at least that long.
    const late = list.some((r) => r.open.allIn === null);
    const allIn = late
      ? m((r) => span(r.open.start, r.open.allIn ?? r.open.visible + allInTimeoutMs))
      : m((r) => span(r.open.start, r.open.allIn));
    const over = late ? '>' : '';
    const back = m((r) => span(r.back.start, r.back.visible));
    const block = m((r) => Math.max(r.open.worst[0], r.open.worst[1], r.back.worst[0]));
    rows.push([doc.label, ms(read), ms(screen), ms(floor), ms(first), times(first / floor), ms(whole), over + ms(allIn), over + times(allIn / whole), ms(back), times(back / floor)]);
    goals.push(`  ${doc.label.padEnd(20)} first/floor ${verdict(first / floor, 2, 'x')}; all in/whole ${over}${verdict(allIn / whole, 1.2, 'x')};` +
      ` return/floor ${verdict(back / floor, 2, 'x')}; longest block ${verdict(block, 100, 'ms')}`);
  }
  table(
    ['document', 'read', 'screen', 'floor', 'first', 'ratio', 'whole', 'all in', 'ratio', 'return', 'ratio'],
    ['', 'ms', 'ms', 'ms', 'ms', '/floor', 'ms', 'ms', '/whole', 'ms', '/floor'],
    [20, 7, 8, 8, 9, 8, 9, 9, 8, 9, 8],
    rows,
  );
  console.log('');
  for (const doc of shownDocs) {
    const late = (page.results[doc.name] ?? []).filter((r) => r.open.allIn === null);
    if (late.length === 0) continue;
    const reached = late.map((r) => (Number.isFinite(r.open.reached) ? r.open.reached.toLocaleString('en') : '?')).join(', ');
    console.log(`${doc.label}: not all in within ${allInTimeoutMs / 1000} s of its first screen (${late.length} of ${runs} run(s)); ` +
      `by then the DOM held ${doc.last.unit} up to ${reached} of ${doc.last.total.toLocaleString('en')}. ALL_IN_TIMEOUT=seconds waits longer.`);
  }
  console.log('');
  console.log('Goals: first screen within 2x the floor, all in within 1.2x the whole bare render, return within 2x the');
  console.log('floor, no block of the main thread over 100 ms (the longest over the open and the return):');
  for (const line of goals) console.log(line);
  console.log('');
  console.log('Where the first open\'s time went (ms):');
  console.log('  view   = tab appears -> the view replaces the loading card (read command, decode, tab stored)');
  console.log('  ask    = view ready -> the first request is posted to the render worker (below 0 when both fall in');
  console.log('           one task: the view is seen only once that task is over, after the request left)');
  console.log('  worker = posted -> the worker\'s first reply to it arrives on the page; last = its last reply');
  console.log('  lines  = first reply -> the document\'s first lines in the DOM (sanitise, insert)');
  console.log('  frame  = first lines in -> the first screen painted (more content, style, layout, paint)');
  console.log('  launch = from starting the second instance that hands the file over to the tab appearing');
  console.log('  block  = longest delay of a setTimeout(0) loop on the page\'s main thread (how long the page could not');
  console.log('           answer input): from the hand-over to the first screen painted, from then to all in, and');
  console.log('           from the click on the tab to its first screen painted again');
  console.log('  trip   = longest script call through the driver (a round trip that waits for the page, and for the');
  console.log('           program, which carries it): from the hand-over to all in, and from the click on the tab to');
  console.log('           its first screen painted again');
  console.log('  RSS    = the web process\'s resident memory once the document is all in');
  const detail = [];
  for (const doc of shownDocs) {
    const list = page.results[doc.name] ?? [];
    const m = (f) => median(list.map(f));
    detail.push([
      doc.label,
      ms(m((r) => span(r.open.start, r.open.view))),
      ms(m((r) => span(r.open.view, r.open.request))),
      ms(m((r) => span(r.open.request, r.open.reply))),
      ms(m((r) => span(r.open.request, r.open.lastReply))),
      ms(m((r) => span(r.open.reply, r.open.firstLines))),
      ms(m((r) => span(r.open.firstLines, r.open.visible))),
      ms(m((r) => r.open.origin + r.open.start - r.open.launched)),
      ms(m((r) => r.open.worst[0])),
      ms(m((r) => r.open.worst[1])),
      ms(m((r) => r.back.worst[0])),
      ms(m((r) => r.open.trip)),
      ms(m((r) => r.back.trip)),
      mib(m((r) => r.open.mem?.rss)),
    ]);
  }
  table(
    ['document', 'view', 'ask', 'worker', 'last', 'lines', 'frame', 'launch', 'block', 'block', 'block', 'trip', 'trip', 'RSS'],
    ['', '', '', '', '', '', '', '', 'first', 'rest', 'return', 'open', 'return', 'MiB'],
    [20, 7, 6, 8, 8, 7, 7, 8, 8, 8, 8, 8, 8, 7],
    detail,
  );
  console.log('');
  console.log('Main thread blocked (ms from the hand-over or the click, length in ms) for delays over 50 ms, longest first:');
  for (const doc of shownDocs) {
    const list = page.results[doc.name] ?? [];
    const last = list[list.length - 1];
    if (!last) continue;
    const worst = (gaps) => {
      const top = [...gaps].sort((a, b) => b[1] - a[1]).slice(0, 5);
      return top.length ? top.map(([at, len]) => `${len} at ${at}`).join(', ') : 'none';
    };
    console.log(`  ${doc.label.padEnd(20)} open: ${worst(last.open.gaps)}; return: ${worst(last.back.gaps)}; ` +
      `DOM elements once all in ${last.open.nodes?.toLocaleString('en') ?? '-'}`);
  }
  console.log('');
  for (const doc of shownDocs.filter((d) => page.failed[d.name])) {
    const { phase, partial, mem } = page.failed[doc.name];
    const step = (a, b) =>
      !partial ? 'unknown (the page did not answer the probe)' : partial[a] != null && partial[b] != null ? `${ms(partial[b] - partial[a])} ms` : 'not reached';
    console.log(`${doc.label}: ${phase === 'open' ? 'opened' : 'shown again'} but its first screen NOT painted within ${openTimeoutMs / 1000} s ` +
      `(whole bare render ${ms(median(bare.whole[doc.name].ms))} ms). view ${step('start', 'view')}, worker ${step('request', 'reply')}, ` +
      `first lines ${step('start', 'firstLines')}; ` +
      `the web process then held RSS ${mib(mem?.rss)} MiB (peak ${mib(mem?.hwm)} MiB). The program was started again for the rest.`);
  }
  for (const doc of shownDocs.filter((d) => page.endedAfter[d.name])) {
    console.log(`${doc.label}: after it was shown again, ${page.endedAfter[doc.name]}; the program was started again for the rest.`);
  }
  if (Object.keys(page.failed).length + Object.keys(page.endedAfter).length > 0) console.log('');
  const { start, end } = page.memory;
  console.log(`Web process memory: RSS ${mib(start?.rss)} MiB with the small document open, ${mib(end?.rss)} MiB after the last ` +
    `(its tab closed); peak (VmHWM) ${mib(end?.hwm)} MiB.`);
  console.log(`Bare render process (Node): RSS ${(bare.whole.rss / 1048576).toFixed(0)} MiB at its end.`);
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
  const docs = writeFixtures(sandbox.files, scale)
    .filter((doc) => !only || doc.warmUp || doc.kind === only || doc.name === only);
  say('bare render in Node (the 10 MB document takes minutes)');
  const whole = bareRender(bundle, docs, work);
  say('opening the documents in the program');
  const page = await measurePage(docs);
  say('bare render of the first screenfuls');
  const screenfuls = writeScreenfuls(docs, page, work);
  const screen = bareRender(bundle, screenfuls, work, SCREENFUL_ROUNDS);
  report(docs, { whole, screen, node: whole.node }, screenfuls, page);
} finally {
  rmSync(work, { recursive: true, force: true });
  sandbox.remove();
  for (const home of homes) home.remove();
}
