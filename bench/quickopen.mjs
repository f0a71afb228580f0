// Quick open benchmark, Node side of bench/quickopen.sh (which starts it under
// Xvfb and a private session bus). In the real program under WebKitWebDriver,
// timed in the page by an injected probe (the program carries no benchmark
// hooks): the folder opened from the open-folder panel, Control+P, then each
// keystroke typed into quick open, from the key to the frame with the new list
// drawn, the longest time the page could not answer (a setTimeout(0)
// loop's longest delay) and the longest script call through the driver (a
// round trip that waits for the page). Beside it, in Node: the bare cost of scoring every
// name of the same list with fuzzyScore, the program's own route to the best
// fifty, and a full locale sort of every match for comparison.
//   node bench/quickopen.mjs BUILD_DIR TREE_ROOT WORK_DIR
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { checkArgs } from '../scripts/cli.mjs';

checkArgs(import.meta.url, { min: 3, max: 3 });
const build = resolve(process.argv[2]);
const root = resolve(process.argv[3]);
const work = resolve(process.argv[4]);
const repo = resolve(import.meta.dirname, '..');
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
const { openFolderInEnglish } = await import('../tests/e2e/lib/app.mjs');
const { installBlockProbe, median, roundTrips, untilSettled } = await import('./program.mjs');

// Each query is typed one key after the other, after a clear field: the
// figures are for its last key (the earlier ones narrow the list the same way).
const QUERIES = [
  ['one letter "f": every file matches', 'f'],
  ['three letters "jso": a fifth match', 'jso'],
  ['"qqq": nothing matches', 'qqq'],
  ['one letter "z": one file matches', 'z'],
];
const BACKSPACE = '\uE003';
const CONTROL = '\uE009';

// In the page: the last key press and the moment the frame after it was
// drawn (the block probe, installed first, runs beside). The list is computed and drawn in
// the task of the key press and its input event, so the frame after those is
// the one that shows it, whether or not its rows changed.
function installProbe() {
  const probe = { key: null, painted: null, asked: 0 };
  const afterFrame = () => {
    const ask = ++probe.asked;
    requestAnimationFrame(() => {
      // A message posted in the frame's callback arrives once it is drawn.
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        if (ask === probe.asked) probe.painted = performance.now();
      };
      channel.port2.postMessage(0);
    });
  };
  document.addEventListener('keydown', () => {
    probe.key = performance.now();
    probe.painted = null;
    afterFrame();
  }, true);
  document.addEventListener('input', afterFrame, true);
  window.__quickOpenProbe = probe;
  return true;
}

function resetProbe() {
  const probe = window.__quickOpenProbe;
  window.__blockProbe.reset();
  probe.key = null;
  probe.painted = null;
  return true;
}

// In the page, `quiet` ms after the frame that followed the key: the figures.
function settled(quiet) {
  const probe = window.__quickOpenProbe;
  if (probe.painted === null || performance.now() - probe.painted < quiet) return null;
  return { frame: probe.painted, worst: window.__blockProbe.read().worst, key: probe.key, rows: document.querySelectorAll('.quickopen-item').length };
}

const settle = (s) => untilSettled(s, settled, { quiet: 300, timeout: 120_000, what: 'the page did not settle' });

async function press(s, values, held = null) {
  const actions = values.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
  const all = held === null ? actions : [{ type: 'keyDown', value: held }, ...actions, { type: 'keyUp', value: held }];
  await s.actions([{ type: 'key', id: 'keyboard', actions: all }]);
  await s.cmd('DELETE', '/actions');
}

// In the page: resolves once ten frames in a row came at the display's pace,
// so that a measured key does not wait behind the drawing of the one before.
function steadyFrames() {
  return new Promise((done) => {
    let last = performance.now();
    let steady = 0;
    const step = () => {
      const now = performance.now();
      steady = now - last < 25 ? steady + 1 : 0;
      last = now;
      if (steady >= 10) done(true);
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
}

/** One measured key press: to the frame drawn after it, the longest block and round trip, the rows shown. */
async function measured(s, trips, values, held = null) {
  await s.runAsync(steadyFrames);
  await s.run(resetProbe);
  trips.reset();
  await press(s, values, held);
  const r = await settle(s);
  return { redrawn: r.frame - r.key, worst: r.worst, trip: trips.read().worst, rows: r.rows };
}

/** Bundles the program's own scoring for Node; returns its path. */
async function bundleScoring() {
  const { build: viteBuild } = await import('vite');
  await viteBuild({
    configFile: false,
    root: repo,
    logLevel: 'warn',
    build: {
      ssr: join(repo, 'web', 'tree', 'quickOpen.ts'),
      outDir: join(work, 'bundle'),
      emptyOutDir: true,
      minify: false,
      copyPublicDir: false,
      rollupOptions: { output: { format: 'es', entryFileNames: 'quick-open.mjs' } },
    },
    ssr: { noExternal: true, target: 'node' },
  });
  return join(work, 'bundle', 'quick-open.mjs');
}

// In the page: the same bundled scoring made from its text, fuzzyScore of every
// name timed alone (median of 7 after a warm-up) for each query.
function bareInPage(code, names, queries) {
  const { fuzzyScore } = new Function(code)();
  const out = {};
  for (const query of queries) {
    const ms = [];
    for (let run = 0; run < 8; run++) {
      const started = performance.now();
      let sum = 0;
      for (const name of names) sum += fuzzyScore(name, query);
      if (run > 0 && sum !== 0) ms.push(performance.now() - started);
    }
    out[query] = ms.sort((a, b) => a - b)[3];
  }
  return out;
}

/** Median milliseconds of `fn` over a few runs after one warm-up. */
function timed(fn, runs = 7) {
  fn();
  const ms = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    fn();
    ms.push(performance.now() - started);
  }
  return median(ms);
}

const fmt = (ms) => ms.toFixed(1).padStart(9);

const bundle = await bundleScoring();
const { fuzzyScore, quickOpenResults } = await import(pathToFileURL(bundle).href);
const allQueries = ['', ...QUERIES.map(([, q]) => q)];

const sandbox = makeSandbox('tovrin-quickopen-bench-');
const driver = await Driver.start(sandbox.env);
let typed = [];
let shown;
let names;
let pageBare;
try {
  const s = await driver.newSession();
  await openFolderInEnglish(s, root, { timeout: 120_000 });
  await installBlockProbe(s);
  await s.run(installProbe);
  const trips = roundTrips(s);
  await sleep(1000);

  // The names of the same list, for the bare scoring in Node.
  const scanned = await s.runAsync(async (path) => {
    const out = [];
    const walk = (nodes) => nodes.forEach((n) => (n.isDir ? walk(n.children) : out.push(n.name)));
    walk(await window.__TOVRIN_INTERNALS__.invoke('scan_tree', { root: path }));
    return out;
  }, root);
  names = scanned.value;

  shown = await measured(s, trips, ['p'], CONTROL);
  for (const [label, query] of QUERIES) {
    const keys = [...query];
    await press(s, keys.slice(0, -1));
    const last = await measured(s, trips, keys.slice(-1));
    typed.push({ label, ...last });
    await press(s, keys.slice(0, -1).map(() => BACKSPACE));
    typed.push({ label: '  Backspace: back to the blank query', ...(await measured(s, trips, [BACKSPACE])) });
  }
  trips.stop();
  await s.run(() => window.__blockProbe.stop());
  const code = readFileSync(bundle, 'utf8').replace(/^export \{[^}]*\};?\s*$/m, '') + '\nreturn { fuzzyScore };';
  pageBare = await s.run(bareInPage, code, names, allQueries);
  await s.close();
} finally {
  await driver.stop();
  sandbox.remove();
}

const files = names.map((name, i) => ({ name, path: `/${i}/${name}`, isDir: false, children: [] }));
const bare = {};
const route = {};
const fullSort = {};
for (const query of allQueries) {
  bare[query] = timed(() => {
    let sum = 0;
    for (const file of files) sum += fuzzyScore(file.name, query);
    return sum;
  });
  // Each run on a copy of the list that has been prepared (names lower-cased
  // once, as when quick open is shown) but has not met this query yet.
  const runs = [];
  for (let i = 0; i < 7; i++) {
    const copy = files.slice();
    quickOpenResults(copy, '\u0000');
    const started = performance.now();
    quickOpenResults(copy, query);
    runs.push(performance.now() - started);
  }
  route[query] = median(runs);
  fullSort[query] = timed(() => {
    const matches = [];
    files.forEach((file, index) => {
      const score = fuzzyScore(file.name, query);
      if (score >= 0) matches.push({ file, index, score });
    });
    matches.sort((a, b) => b.score - a.score || a.file.name.localeCompare(b.file.name) || a.index - b.index);
    return matches.slice(0, 50);
  }, 3);
}

const queryOf = (label) => QUERIES.find(([l]) => l === label)?.[1] ?? '';
const ratio = (a, b) => (a / b).toFixed(2).padStart(7);
console.log(`tree: ${files.length} files`);
console.log('');
console.log('in the program                          to redrawn  blocked  round trip  rows  bare: in page   / it   in Node   / it');
const row = (label, t, query) =>
  console.log(
    `  ${label.padEnd(36)} ${fmt(t.redrawn)} ${fmt(t.worst)} ${fmt(t.trip).padStart(11)} ${String(t.rows).padStart(5)} ${fmt(pageBare[query])} ${ratio(t.redrawn, pageBare[query])} ${fmt(bare[query])} ${ratio(t.redrawn, bare[query])}`,
  );
row('Control+P: quick open shown', shown, '');
for (const t of typed) row(t.label, t, queryOf(t.label));
console.log('');
console.log(`in Node ${process.version}                  bare scoring   best fifty   full sort`);
for (const query of allQueries) {
  console.log(`  ${JSON.stringify(query).padEnd(32)} ${fmt(bare[query])}    ${fmt(route[query])}   ${fmt(fullSort[query])}`);
}
console.log('');
console.log('ms, medians; to redrawn = key press to the frame with the new list drawn (its');
console.log('last key for a query typed key by key); blocked = longest delay of a');
console.log('setTimeout(0) loop on the page\'s main thread; round trip = longest script call');
console.log('through the driver over the same span (it waits for the page); bare = fuzzyScore of every name');
console.log('alone, in the page\'s engine and in Node; best fifty = the program\'s results');
console.log('(scoring, choosing and ordering) for a query not met before; full sort = every');
console.log('match sorted by score and localeCompare, the fifty taken after. Backspace goes');
console.log('back to a query already met, whose results are kept.');
