// Diagram benchmark, Node side of bench/diagrams.sh (which starts it under Xvfb
// and a private session bus). For each document of diagram blocks:
//  - in the real program under WebKitWebDriver, a fresh program per document:
//    from the hand-over to the blocks of its first screen drawn or shown as
//    failed, and to every block so (the benchmark scrolls to each block not
//    done yet, as a reader going through the document would), the longest
//    block of the page's main thread (a setTimeout(0) loop's longest delay,
//    injected by the benchmark: the program carries no benchmark hooks), the
//    longest script call through the driver meanwhile (a round trip that
//    waits for the page), and the web process's peak resident memory;
//  - beside it, the bare diagram library drawing the same sources one after
//    the other in a bare page of the same web view (bench/bare_window), with
//    the settings the program gives it and the library's own size limits
//    only: the same figures, and the ratios.
//   node bench/diagrams.mjs BUILD_DIR
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { GANTT_182, blocksAtBounds, classWithFields, crossFlowchart, ganttChain, markdownWith, mindmap, moderateBlocks } from './diagram_fixtures.mjs';
import { handOver, installBlockProbe, memoryMiB, roundTrips, webProcessOf } from './program.mjs';
import { checkArgs } from '../scripts/cli.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..');
checkArgs(import.meta.url, { min: 1, max: 1 });
const build = resolve(process.argv[2]);
const timeoutMs = (Number(process.env.TIMEOUT) || 900) * 1000;
const only = (process.env.ONLY ?? '').split(',').filter(Boolean);
const withBare = process.env.BARE !== '0';
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const BINARY = process.env.TOVRIN_BINARY;
const { Driver, Session, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
const say = (text) => process.stderr.write(text + '\n');

const DOCUMENTS = [
  { name: 'gantt', what: 'Gantt chart of 182 characters (5 tasks of 1,000,000 days, 1 excluded date)', sources: [GANTT_182] },
  { name: 'edges499', what: 'flowchart of 200 nodes and 499 edges', sources: [crossFlowchart(200, 499)] },
  { name: 'moderate20', what: '20 blocks of ordinary size (flowcharts, mind maps, sequence, state, class, ER, Gantt)', sources: moderateBlocks() },
  { name: 'flowchart100', what: 'flowchart of 100 nodes and 119 edges', sources: [crossFlowchart(100, 119)] },
  { name: 'class40', what: 'class diagram of 40 classes of 6 fields', sources: [classWithFields(40, 6)] },
  { name: 'roadmap', what: 'Gantt roadmap of 30 tasks of a year, no excluded dates', sources: [ganttChain(30, 365)] },
  { name: 'mindmap300', what: 'mind map of 300 nodes', sources: [mindmap(300)] },
  { name: 'mindmap1000', what: 'mind map of 1,000 nodes', sources: [mindmap(1000)] },
  { name: 'mindmap3000', what: 'mind map of 3,000 nodes', sources: [mindmap(3000)] },
  { name: 'atBounds', what: 'one block of each costly kind just within the budget the program draws by itself', sources: blocksAtBounds() },
].filter((doc) => only.length === 0 || only.includes(doc.name));

/** The delays of the page's block probe counted in "long". */
const LONG_MS = 250;

// In the program's page: once the document `title` is shown and each of its
// `count` blocks is drawn or failed, the counts, the probe's figure and when
// the blocks of the first screen were done (since `window.__handedOver`).
// Until then each call scrolls the first block not done yet into view, as a
// reader would. The figure is read only after the probe has run once more: a
// script of the driver can run before the page's timers once a long block
// ends, and the loop would not have measured that block yet.
function settled(title, count) {
  const probe = window.__blockProbe;
  const body = document.querySelector('.markdown-body');
  const pane = document.querySelector('.viewer-scroll');
  if (body?.querySelector('h1')?.textContent !== title || !pane) return null;
  const blocks = Array.from(body.querySelectorAll('div.mermaid, pre.mermaid-error, pre > code.language-mermaid'), (e) => (e.tagName === 'CODE' ? e.parentElement : e)).filter(
    (e, i, all) => all.indexOf(e) === i,
  );
  const done = (e) => e.matches('div.mermaid') ? e.querySelector('svg') !== null : e.matches('pre.mermaid-error');
  window.__firstScreen ??= blocks.map((e, i) => (e.getBoundingClientRect().top < pane.getBoundingClientRect().bottom ? i : -1)).filter((i) => i >= 0);
  if (window.__firstScreenAt === undefined && window.__firstScreen.every((i) => blocks[i] && done(blocks[i]))) window.__firstScreenAt = performance.now();
  const drawn = body.querySelectorAll('div.mermaid > svg').length;
  const failed = body.querySelectorAll('pre.mermaid-error').length;
  if (drawn + failed < count) {
    blocks.find((e) => !done(e))?.scrollIntoView({ block: 'start' });
    return null;
  }
  window.__settledAt ??= performance.now();
  if (!(probe.last > window.__settledAt)) return null;
  probe.stop();
  const { worst, gaps } = probe.read();
  return { drawn, failed, worst, long: gaps.map(([, length]) => length), firstScreen: window.__firstScreenAt - window.__handedOver };
}

/** Polls `fn` until it answers; a page busy for longer than a request may wait is polled again. */
async function pollUntil(session, fn, args, deadline) {
  while (Date.now() < deadline) {
    try {
      const result = await session.run(fn, ...args);
      if (result) return result;
    } catch {
      // the page did not answer within the request's time: still busy
    }
    await sleep(100);
  }
  return null;
}

// The program (or bare window) under the driver and its web process, killed
// when the page never came back.
function killTree(driver) {
  const children = readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .filter((entry) => {
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
        return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === driver.child.pid;
      } catch {
        return false;
      }
    })
    .map(Number);
  for (const pid of [webProcessOf(driver.child.pid), ...children].filter(Boolean)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone already
    }
  }
}

async function measureProgram(doc, path) {
  const home = makeSandbox('tovrin-diagram-bench-');
  const driver = await Driver.start(home.env);
  try {
    const session = await driver.newSession([]);
    const web = webProcessOf(driver.child.pid);
    const before = memoryMiB(web);
    await installBlockProbe(session, { longOver: LONG_MS });
    const trips = roundTrips(session);
    await session.run(() => (window.__handedOver = performance.now()));
    const started = Date.now();
    await handOver(BINARY, home.env, path);
    const result = await pollUntil(session, settled, [doc.name, doc.sources.length], started + timeoutMs);
    const ms = Date.now() - started;
    const trip = trips.stop().worst;
    const memory = memoryMiB(web);
    if (!result) {
      killTree(driver);
      return { timedOut: true, ms, trip, peak: memory.hwm, idle: before.rss };
    }
    await session.close();
    return { ...result, ms, trip, peak: memory.hwm, idle: before.rss };
  } finally {
    await driver.stop();
    home.remove();
  }
}

// In the bare page: the library draws `sources` one after the other into a
// column as wide as the document's, as the program's pass did before it had
// bounds; the block probe (installed before) runs meanwhile.
async function bareDraw(sources) {
  const state = { done: false, drawn: 0, failed: 0, doneAt: null };
  window.__bare = state;
  const { default: mermaid } = await import('./mermaid.esm.min.mjs');
  mermaid.initialize({ startOnLoad: false, securityLevel: 'strict', theme: 'default', suppressErrorRendering: true });
  const column = document.getElementById('root');
  column.style.width = '1000px';
  window.__blockProbe.reset();
  void (async () => {
    for (const [i, source] of sources.entries()) {
      const box = document.createElement('div');
      column.append(box);
      try {
        const { svg } = await mermaid.render(`bare-${i}`, source);
        box.innerHTML = svg;
        state.drawn += 1;
      } catch {
        state.failed += 1;
      }
    }
    state.done = true;
    state.doneAt = performance.now();
  })();
  return true;
}

function bareState() {
  const state = window.__bare;
  const probe = window.__blockProbe;
  // As in the program: read once the probe has run after the last drawing.
  if (!state?.done || !(probe.last > state.doneAt)) return null;
  probe.stop();
  const { worst, gaps } = probe.read();
  return { drawn: state.drawn, failed: state.failed, worst, long: gaps.map(([, length]) => length) };
}

async function measureBare(doc, dir) {
  const home = makeSandbox('tovrin-diagram-bench-bare-');
  const driver = await Driver.start(home.env);
  try {
    const value = await driver.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: join(build, 'bench', 'bare_window'), args: ['--automation', dir] } } },
    });
    const session = new Session(driver, value.sessionId);
    await session.waitFor(() => document.readyState === 'complete' && !!document.getElementById('root'));
    const web = webProcessOf(driver.child.pid);
    const before = memoryMiB(web);
    await installBlockProbe(session, { longOver: LONG_MS });
    const started = Date.now();
    const trips = roundTrips(session);
    const begun = await session.runAsync(bareDraw, doc.sources);
    if (!begun.ok) throw new Error(`the bare page could not start: ${begun.reason}`);
    const result = await pollUntil(session, bareState, [], started + timeoutMs);
    const ms = Date.now() - started;
    const trip = trips.stop().worst;
    const memory = memoryMiB(web);
    if (!result) {
      killTree(driver);
      return { timedOut: true, ms, trip, peak: memory.hwm, idle: before.rss };
    }
    await session.close();
    return { ...result, ms, trip, peak: memory.hwm, idle: before.rss };
  } finally {
    await driver.stop();
    home.remove();
  }
}

const seconds = (ms) => (ms / 1000).toFixed(ms < 10000 ? 2 : 1) + ' s';
const figures = (r) =>
  r.timedOut
    ? `not done after ${seconds(r.ms)}, longest round trip ${seconds(r.trip)}, peak ${r.peak.toFixed(0)} MiB`
    : `longest block ${seconds(r.worst)}, longest round trip ${seconds(r.trip)}, ` +
      (r.firstScreen !== undefined ? `first screen ${seconds(r.firstScreen)}, ` : '') +
      `all done ${seconds(r.ms)}, ${r.drawn} drawn ${r.failed} failed, peak ${r.peak.toFixed(0)} MiB (idle ${r.idle.toFixed(0)})` +
      (r.long.length > 1 ? `\n                blocks over 0.25 s: ${r.long.length}, longest ${[...r.long].sort((a, b) => b - a).slice(0, 5).map(seconds).join(', ')}` : '');
const ratio = (a, b) => (a.timedOut || b.timedOut ? 'n/a' : (a.worst / b.worst).toFixed(3));
const tripRatio = (a, b) => (a.timedOut || b.timedOut ? 'n/a' : (a.trip / b.trip).toFixed(3));

const work = mkdtempSync(join(tmpdir(), 'tovrin-diagram-bench-'));
try {
  const bareDir = join(work, 'bare');
  mkdirSync(bareDir);
  writeFileSync(join(bareDir, 'index.html'), '<!doctype html><meta charset="utf-8"><div id="root"></div>');
  const library = join(repo, 'node_modules', 'mermaid', 'dist');
  copyFileSync(join(library, 'mermaid.esm.min.mjs'), join(bareDir, 'mermaid.esm.min.mjs'));
  cpSync(join(library, 'chunks', 'mermaid.esm.min'), join(bareDir, 'chunks', 'mermaid.esm.min'), { recursive: true });
  const rows = [];
  for (const doc of DOCUMENTS) {
    const path = join(work, `${doc.name}.md`);
    writeFileSync(path, markdownWith(doc.name, doc.sources));
    say(`${doc.name}: program…`);
    const program = await measureProgram(doc, path);
    say(`  ${figures(program)}`);
    let bare = null;
    if (withBare) {
      say(`${doc.name}: bare library…`);
      bare = await measureBare(doc, bareDir);
      say(`  ${figures(bare)}`);
    }
    rows.push({ doc, program, bare });
  }
  console.log(`Diagram blocks, ${BINARY}`);
  for (const { doc, program, bare } of rows) {
    console.log(`${doc.name}: ${doc.what}, ${doc.sources.reduce((n, s) => n + s.length, 0)} characters of diagram source`);
    console.log(`  program       ${figures(program)}`);
    if (bare) {
      console.log(`  bare library  ${figures(bare)}`);
      console.log(`  ratio of the longest blocks, program / bare: ${ratio(program, bare)}; of the longest round trips: ${tripRatio(program, bare)}`);
    }
  }
  console.log('longest block: the longest delay of a setTimeout(0) loop in the page (how long it could not answer);');
  console.log('longest round trip: the longest script call through the driver over the same span (how long a caller waited);');
  console.log('first screen: from the hand-over to the blocks that begin on the first screen drawn or failed;');
  console.log('all done: from the hand-over (program) or the start (bare) to every block drawn or failed, scrolling to each;');
  console.log(`peak: the web process's peak resident memory (VmHWM). Documents not done within ${timeoutMs / 1000} s are cut short.`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
