// Markdown shapes benchmark, Node side of bench/markdown_shapes.sh (which
// starts it under Xvfb and a private session bus). Documents whose shape once
// held the page for seconds to minutes: 100,000 headings, a table of 20,000
// columns, 30,000 footnotes, and 10 MB of short parts dense with formulas
// (each a heading, a paragraph with three inline formulas and a displayed
// 2 x 2 matrix). Each is opened in a fresh program by a click on its name in
// the tree (a small document already open in another tab) and watched until it
// is all in and SETTLE_MS more, or TIMEOUT_S:
//  - block: the page's longest block (the shared probe of bench/program.mjs);
//  - trip:  the slowest round trip of a script call through the driver (it
//           waits for the page's main thread and the program's main loop);
//  - click: the slowest click on the settings button (open, then close the
//           dialog, every CLICK_EVERY_MS), from the click sent to the frame
//           painted with its effect; and, once all is in, a click on the
//           other tab and one back on the document's tab;
//  - tab:   the click on the document's name to its tab; first: from there
//           to the first screen painted; all in: to the end of the document
//           in the page;
//  - web:   the web process's peak resident memory (VmHWM). A web process
//           past STOP_MIB (4096) MiB is stopped and so reported.
// The formula document is then scrolled from top to bottom in SCROLL_STEPS
// (60) jumps, the settings button clicked between them as before; at each
// stop the view is awaited until every formula in it is typeset (none shown
// as its placeholder, no folded section in it), up to TYPESET_WAIT_MS:
//  - typeset: the slowest stop, from the jump to its formulas typeset;
//  - source:  the stops whose view shows a formula as its source for good;
//  - web, scrolled: the web process's peak memory after the scroll.
//   node bench/markdown_shapes.mjs BUILD_DIR
//   (ONLY=headings, table, footnotes or formulas measures one; SCALE=0.1
//   makes every document that much smaller, for a quick check)
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { checkArgs } from '../scripts/cli.mjs';
import { installBlockProbe, memoryMiB, programOf, roundTrips, webProcessOf } from './program.mjs';

checkArgs(import.meta.url, { min: 1, max: 1 });
const build = resolve(process.argv[2]);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const SCALE = Number(process.env.SCALE) || 1;
const SETTLE_MS = Number(process.env.SETTLE_MS ?? 3000);
const TIMEOUT_S = Number(process.env.TIMEOUT_S ?? 240);
const STOP_MIB = Number(process.env.STOP_MIB ?? 4096);
const POLL_MS = Number(process.env.POLL_MS ?? 200);
const CLICK_EVERY_MS = Number(process.env.CLICK_EVERY_MS ?? 1500);
const SCROLL_STEPS = Number(process.env.SCROLL_STEPS ?? 60);
const TYPESET_WAIT_MS = Number(process.env.TYPESET_WAIT_MS ?? 10_000);
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');

const say = (text) => process.stderr.write(text + '\n');
const scaled = (n) => Math.max(1, Math.round(n * SCALE));

// ------------------------------------------------------------ documents

function headings() {
  const count = scaled(100_000);
  const lines = [];
  for (let i = 0; i < count; i++) lines.push(`## Heading ${i}`, '');
  return { text: lines.join('\n'), last: `Heading ${count - 1}` };
}

function wideTable() {
  const columns = scaled(20_000);
  const row = (cell) => '|' + Array.from({ length: columns }, (_, i) => cell(i)).join('|') + '|';
  const lines = [row((i) => 'c' + (i % 10)), row(() => '-'), row((i) => String(i % 10)), row(() => 'x'), row(() => 'y'), ''];
  return { text: lines.join('\n') + '\nThe end of the wide table.\n', last: 'The end of the wide table.' };
}

function footnotes() {
  const count = scaled(30_000);
  const lines = [];
  for (let i = 1; i <= count; i++) lines.push(`L${i}.[^${i}]`, '');
  for (let i = 1; i <= count; i++) lines.push(`[^${i}]: Note ${i}.`);
  return { text: lines.join('\n') + '\n', last: `Note ${count}.` };
}

function formulaParts() {
  const part = (i) =>
    [
      `## Part ${i}`,
      '',
      `Part ${i} weighs $\\int_0^1 \\frac{x^2 + 1}{(1 + x)^3}\\,dx$ against $\\sum_{k=1}^{n} k^{2}$ and ` +
        `$\\alpha_i^{2} + \\beta_{j}^{3} = \\gamma_{ij}$, then sets out the matrix:`,
      '',
      '$$',
      '\\begin{pmatrix} a_{11} & a_{12} \\\\ a_{21} & a_{22} \\end{pmatrix}',
      '$$',
      '',
    ].join('\n');
  const target = 10 * 1024 * 1024 * SCALE;
  const parts = [];
  let size = 0;
  for (let i = 1; size < target; i++) {
    const text = part(i);
    parts.push(text);
    size += text.length + 1;
  }
  return { text: parts.join('\n') + '\nThe end of the parts.\n', last: 'The end of the parts.' };
}

const SHAPES = [
  { name: 'headings', label: '100,000 headings', make: headings },
  { name: 'table', label: '20,000-column table', make: wideTable },
  { name: 'footnotes', label: '30,000 footnotes', make: footnotes },
  { name: 'formulas', label: '10 MB formula parts', make: formulaParts, scroll: true },
];

// Only a heading of the first level: nothing a shape's document holds.
const OTHER = '# Other\n';
const OTHER_SHOWN = '.viewer-scroll .viewer-content h1';
const SHAPE_SHOWN = '.viewer-scroll .viewer-content h2, .viewer-scroll .viewer-content p, .viewer-scroll .viewer-content table';

// ------------------------------------------------------------ the page

// The document's first screen and end, noted by the page itself on every frame.
function installProbe(last) {
  const probe = { armed: performance.now(), tab: null, first: null, allIn: null, note: false };
  const leaf = (c) => {
    let e = c.lastElementChild;
    while (e && e.lastElementChild && !/^(P|LI|H[1-6]|TD|TH)$/.test(e.tagName)) e = e.lastElementChild;
    return e;
  };
  const frame = () => {
    const pane = document.querySelector('.viewer-scroll');
    const c = pane?.querySelector('.viewer-content');
    const active = document.querySelector('.tabbar .tab.active .tab-name')?.textContent;
    if (c && active === 'shape.md' && c.firstElementChild) {
      const now = performance.now();
      if (probe.allIn === null && (leaf(c)?.textContent ?? '').includes(last)) probe.allIn = now;
      if (probe.first === null && (c.getBoundingClientRect().height >= pane.clientHeight || probe.allIn !== null)) probe.first = now;
      if (!probe.note && pane.querySelector('.markdown-truncated, .block-truncated')) probe.note = true;
    }
    if (probe.allIn === null) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  // The tab shows at once, the loading card in its view.
  const tabs = new MutationObserver(() => {
    if (![...document.querySelectorAll('.tabbar .tab-name')].some((name) => name.textContent === 'shape.md')) return;
    probe.tab = performance.now();
    tabs.disconnect();
  });
  tabs.observe(document.body, { childList: true, subtree: true });
  // The change of the page that a click waits for is seen once the frame
  // showing it is painted: a message posted in the next frame's callback
  // arrives after that frame's paint.
  probe.seen = (selector, present) =>
    new Promise((done) => {
      const shown = () => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => done(performance.timeOrigin + performance.now());
        requestAnimationFrame(() => channel.port2.postMessage(0));
      };
      const check = () => {
        if (!!document.querySelector(selector) === present) {
          observer.disconnect();
          shown();
          return true;
        }
        return false;
      };
      const observer = new MutationObserver(check);
      observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
      check();
    });
  window.__shapeProbe = probe;
  return true;
}

function readProbe() {
  const p = window.__shapeProbe;
  const since = (t) => (t === null ? null : t - p.armed);
  const fromTab = (t) => (t === null || p.tab === null ? null : t - p.tab);
  const { worst, gaps } = window.__blockProbe.read();
  return { worst, gaps, tab: since(p.tab), first: fromTab(p.first), allIn: fromTab(p.allIn), note: p.note };
}

// Arms the page to note when `selector` is (or is no longer) there.
function armSeen(selector, present) {
  window.__shapeSeen = null;
  window.__shapeProbe.seen(selector, present).then((at) => (window.__shapeSeen = at));
  return true;
}

// Jumps the pane to `share` of its height and notes when the view's formulas are typeset.
function scrollAndWatch(share) {
  const pane = document.querySelector('.viewer-scroll');
  pane.scrollTop = share * (pane.scrollHeight - pane.clientHeight);
  const probe = { jumped: performance.now(), typeset: null, source: false };
  const inView = (element, view) => {
    const box = element.getBoundingClientRect();
    return box.bottom > view.top && box.top < view.bottom && box.height > 0;
  };
  const check = () => {
    const view = pane.getBoundingClientRect();
    const waiting = [...pane.querySelectorAll('.math-lazy, .md-folded')].some((element) => inView(element, view));
    if (!waiting) {
      probe.typeset = performance.now() - probe.jumped;
      probe.source = [...pane.querySelectorAll('.math-source')].some((element) => inView(element, view));
      return;
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
  window.__scrollProbe = probe;
  return true;
}

// ------------------------------------------------------------ one shape

function webMemory(pid) {
  try {
    return memoryMiB(pid);
  } catch {
    return { rss: NaN, hwm: NaN };
  }
}

async function tabElement(s, name) {
  const xpath = `//div[contains(@class,'tabbar')]//div[@role='tab'][span[@class='tab-name' and text()='${name}']]`;
  return Object.values(await s.cmd('POST', '/element', { using: 'xpath', value: xpath }))[0];
}

/** Clicks `element` and returns how long until `selector` is (or is no longer) in the page, in ms. */
async function clickDelay(s, element, selector, present) {
  await s.run(armSeen, selector, present);
  const sent = Date.now();
  await s.click(element);
  const seen = await s.waitFor(() => window.__shapeSeen, { timeout: TIMEOUT_S * 1000 });
  return seen - sent;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return !/^State:\s+Z/m.test(readFileSync(`/proc/${pid}/status`, 'utf8'));
  } catch {
    return false;
  }
}

/** Waits up to `ms` for the process `pid` to end, then ends it. */
async function ended(pid, ms) {
  const until = Date.now() + ms;
  while (alive(pid) && Date.now() < until) await sleep(100);
  if (!alive(pid)) return;
  process.kill(pid, 'SIGKILL');
  while (alive(pid)) await sleep(50);
}

/** Scrolls the shown document from top to bottom, clicking between stops; the slowest stop to its formulas typeset. */
async function scrollThrough(s, out, started, web) {
  const result = { typeset: 0, untypeset: 0, source: 0, stops: 0 };
  let nextClick = Date.now() + CLICK_EVERY_MS;
  for (let step = 0; step <= SCROLL_STEPS; step++) {
    if (webMemory(web).rss > STOP_MIB) {
      out.stopped = `its web process passed ${STOP_MIB} MiB`;
      break;
    }
    const sent = Date.now();
    await s.run(scrollAndWatch, step / SCROLL_STEPS);
    out.answeredAt = Date.now();
    out.trip = Math.max(out.trip, out.answeredAt - sent);
    let probe = null;
    try {
      probe = await s.waitFor(() => (window.__scrollProbe.typeset === null ? null : window.__scrollProbe), { timeout: TYPESET_WAIT_MS });
    } catch {
      result.untypeset++;
    }
    result.stops++;
    if (probe) {
      result.typeset = Math.max(result.typeset, probe.typeset);
      if (probe.source) result.source++;
    }
    if (Date.now() >= nextClick) {
      const opened = await clickDelay(s, await s.find('.toolbar-right .tool-btn:nth-child(2)'), '.settings-dialog', true);
      const closed = await clickDelay(s, await s.find('.settings-close'), '.settings-dialog', false);
      out.click = Math.max(out.click, opened, closed);
      out.clicks.push([Date.now() - started, Math.round(Math.max(opened, closed))]);
      nextClick = Date.now() + CLICK_EVERY_MS;
    }
  }
  return result;
}

async function measureShape(shape, folder) {
  const { text, last } = shape.make();
  const path = join(folder, 'shape.md');
  writeFileSync(path, text);
  writeFileSync(join(folder, 'other.md'), OTHER);
  const sandbox = makeSandbox('tovrin-shapes-');
  const driver = await Driver.start(sandbox.env);
  const out = { bytes: Buffer.byteLength(text), trips: 0, trip: 0, click: 0, clicks: [], stopped: null, worst: NaN, allIn: null };
  let program = null;
  try {
    const other = join(folder, 'other.md');
    const s = await driver.newSession([other]);
    await s.waitFor(() => !!document.querySelector('.viewer-scroll .viewer-content h1'), { timeout: 60_000 });
    // The folder in the tree, as the last run left it, with the small document open.
    await s.run((dir, file) => {
      localStorage.setItem('tovrin.recent', JSON.stringify({ folder: dir, tabs: [file], activeFile: file }));
      location.reload();
      return true;
    }, folder, other);
    await s.waitFor(
      () =>
        [...document.querySelectorAll('.tree-name')].some((name) => name.textContent === 'shape.md') &&
        !!document.querySelector('.viewer-scroll .viewer-content h1'),
      { timeout: 60_000 },
    );
    const web = webProcessOf(driver.child.pid);
    program = programOf(driver.child.pid);
    await s.run(installProbe, last);
    const row = Object.values(await s.cmd('POST', '/element', { using: 'xpath', value: "//span[@class='tree-name' and text()='shape.md']" }))[0];
    await installBlockProbe(s, { longOver: 250 });
    const trips = roundTrips(s);
    const started = Date.now();
    await s.click(row);
    let settledAt = null;
    let nextClick = started + 1000;
    let dialogOpen = false;
    let answered = started;
    try {
      while (Date.now() - started < TIMEOUT_S * 1000) {
        const mem = webMemory(web);
        if (mem.rss > STOP_MIB) {
          out.stopped = `its web process passed ${STOP_MIB} MiB`;
          break;
        }
        const sent = Date.now();
        const state = await s.run(readProbe);
        out.trip = Math.max(out.trip, Date.now() - sent, trips.read().worst);
        answered = Date.now();
        Object.assign(out, state);
        if (state.allIn !== null && settledAt === null) settledAt = Date.now();
        if (settledAt !== null && Date.now() - settledAt >= SETTLE_MS && !dialogOpen) break;
        if (Date.now() >= nextClick) {
          const button = await s.find(dialogOpen ? '.settings-close' : '.toolbar-right .tool-btn:nth-child(2)');
          const delay = await clickDelay(s, button, '.settings-dialog', !dialogOpen);
          dialogOpen = !dialogOpen;
          out.click = Math.max(out.click, delay);
          out.clicks.push([Date.now() - started, Math.round(delay)]);
          nextClick = Date.now() + CLICK_EVERY_MS;
        }
        await sleep(POLL_MS);
      }
      if (!out.stopped) {
        // Past the time allowed the dialog may still be open.
        if (dialogOpen) await clickDelay(s, await s.find('.settings-close'), '.settings-dialog', false);
        Object.assign(out, await s.run(readProbe));
        // Away to the other tab and back: each click to that tab's document shown.
        out.away = await clickDelay(s, await tabElement(s, 'other.md'), OTHER_SHOWN, true);
        out.back = await clickDelay(s, await tabElement(s, 'shape.md'), SHAPE_SHOWN, true);
        const final = await s.run(readProbe);
        out.worst = Math.max(out.worst, final.worst);
        if (shape.scroll) {
          out.loadPeak = webMemory(web).hwm;
          Object.assign(out, await scrollThrough(s, out, started, web));
          out.worst = Math.max(out.worst, (await s.run(readProbe)).worst);
        }
      }
      const tripsRead = trips.stop();
      out.trip = Math.max(out.trip, tripsRead.worst);
      out.trips = tripsRead.calls;
    } catch (failure) {
      // The driver gives up on a page that does not answer for 90 s.
      out.stopped = `the page stopped answering (${String(failure.message).split('\n')[0].slice(0, 200)})`;
      answered = Math.max(answered, out.answeredAt ?? 0);
      trips.stop();
      out.trip = Math.max(out.trip, Date.now() - answered);
      out.worst = Math.max(Number.isFinite(out.worst) ? out.worst : 0, Date.now() - answered);
    }
    if (out.stopped) say(`  ${shape.name}: ${out.stopped}; stopping the program`);
    out.peak = webMemory(web).hwm;
    if (!out.stopped) await s.close();
  } finally {
    await driver.stop();
    // A program stuck in its page, or still taking its page down, outlives
    // its driver, and the next one, on the same session bus, would only hand
    // it its document.
    if (program) await ended(program, out.stopped ? 0 : 30_000);
    sandbox.remove();
  }
  return out;
}

// ------------------------------------------------------------ report

const ms = (v) => (Number.isFinite(v) ? Math.round(v).toLocaleString('en') : '-');
const pad = (v, w) => String(v).padStart(w);

const only = process.env.ONLY;
const shapes = SHAPES.filter((shape) => !only || shape.name === only);
const sandbox = makeSandbox('tovrin-shapes-files-');
const results = [];
try {
  for (const shape of shapes) {
    say(`${shape.label}${SCALE !== 1 ? ` (scaled by ${SCALE})` : ''}`);
    results.push([shape, await measureShape(shape, sandbox.files)]);
  }
} finally {
  sandbox.remove();
}

const version = spawnSync('pkg-config', ['--modversion', 'webkit2gtk-4.1'], { encoding: 'utf8' }).stdout.trim();
console.log(`Markdown shapes, each opened from the tree of a fresh program (WebKitGTK ${version || '?'})` + (SCALE !== 1 ? `, scaled by ${SCALE}` : '') + ':');
console.log('tab = the click on the document\'s name in the tree to its tab; first/all in = from there to the first screen');
console.log('painted / to the document\'s end in the page (ms);');
console.log('block = the page\'s longest block (setTimeout(0) probe); trip = slowest script round trip through the driver;');
console.log('click = slowest click on the settings button to the frame painted with its dialog opened or closed; away/back =');
console.log('a click on the other tab, then on the document\'s tab again, once all is in, to the frame painted with it;');
console.log('web = the web process\'s peak memory (MiB).');
const head = ['document', 'MB', 'tab', 'first', 'all in', 'block', 'trip', 'click', 'away', 'back', 'web'];
const widths = [22, 6, 7, 8, 9, 9, 9, 9, 8, 8, 7];
const line = (cells) => cells.map((c, i) => (i === 0 ? String(c).padEnd(widths[0]) : pad(c, widths[i]))).join('');
console.log(line(head));
for (const [shape, r] of results) {
  console.log(
    line([
      shape.label,
      (r.bytes / 1048576).toFixed(2),
      ms(r.tab),
      ms(r.first),
      r.stopped ? 'stopped' : r.allIn === null ? `>${TIMEOUT_S}s` : ms(r.allIn),
      ms(r.worst),
      ms(r.trip),
      ms(r.click),
      ms(r.away),
      ms(r.back),
      Number.isFinite(r.peak) ? r.peak.toFixed(0) : '-',
    ]),
  );
}
console.log('');
for (const [shape, r] of results) {
  const gaps = [...(r.gaps ?? [])].sort((a, b) => b[1] - a[1]).slice(0, 5);
  console.log(`  ${shape.label.padEnd(22)} ${r.stopped ? `stopped: ${r.stopped}; ` : ''}${r.note ? 'truncation note shown; ' : ''}${r.trips} round trips, ${r.clicks.length} clicks ` +
    `(slowest at ms: ms ${[...r.clicks].sort((a, b) => b[1] - a[1]).slice(0, 3).map(([at, len]) => `${at}: ${len}`).join(', ')}); ` +
    `longest gaps (at ms: ms) ${gaps.length ? gaps.map(([at, len]) => `${at}: ${len}`).join(', ') : 'none over 250 ms'}`);
}
for (const [shape, r] of results) {
  if (!r.stops) continue;
  console.log(`  ${shape.label.padEnd(22)} scrolled top to bottom in ${r.stops} stops: slowest stop to its formulas typeset ` +
    `${ms(r.typeset)} ms, ${r.untypeset} stops not typeset within ${ms(TYPESET_WAIT_MS)} ms, ${r.source} showing formulas as source; ` +
    `web ${Number.isFinite(r.loadPeak) ? r.loadPeak.toFixed(0) : '-'} MiB all in, ${Number.isFinite(r.peak) ? r.peak.toFixed(0) : '-'} MiB scrolled`);
}
console.log('Goals: no block over 1,000 ms, every click and round trip within 1,000 ms, web process under 2,048 MiB, every stop typeset.');
