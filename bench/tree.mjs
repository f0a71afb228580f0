// Folder tree benchmark, Node side of bench/tree.sh (which starts it under
// Xvfb and a private session bus). In the real program under WebKitWebDriver,
// timed in the page by an injected probe (the program carries no benchmark
// hooks):
//  - opening the folder from the open-folder panel: the panel closed to the
//    tree drawn, beside the same scan_tree + JSON through the bridge alone and
//    the native scan + JSON (from tovrin_scan_bench);
//  - one keystroke in the filter box: to the tree redrawn, the longest time
//    the page could not answer (a setTimeout(0) loop's longest delay), and
//    the longest script call through the driver (a round trip that waits for
//    the page).
//   node bench/tree.mjs BUILD_DIR TREE_ROOT
import { join, resolve } from 'node:path';
import { installBlockProbe, roundTrips, untilSettled } from './program.mjs';
import { checkArgs } from '../scripts/cli.mjs';

checkArgs(import.meta.url, { min: 2, max: 2 });
const build = resolve(process.argv[2]);
const root = resolve(process.argv[3]);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
const { chooseFolderInPanel } = await import('../tests/e2e/lib/x11.mjs');
const scanJsonMs = Number(process.env.SCAN_JSON_MS);

// In the page: notes when the window gets the focus back (the folder panel has
// closed and its answer is on its way, so the scan is asked right after), and
// every change of the page (the block probe, installed first, runs beside).
function installProbe() {
  const probe = { focus: null, mutations: [], painted: null, key: null };
  window.addEventListener('focus', () => (probe.focus = performance.now()));
  // After each change, the moment its frame has been drawn: a message posted in
  // the frame's callback arrives once style, layout and paint are done.
  const painted = () =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (probe.painted = performance.now());
      channel.port2.postMessage(0);
    });
  new MutationObserver(() => {
    probe.mutations.push(performance.now());
    painted();
  }).observe(document.body, {
    childList: true,
    subtree: true,
    characterData: true,
  });
  document.addEventListener('keydown', () => (probe.key = performance.now()), true);
  window.__treeProbe = probe;
  return true;
}

// In the page: starts a new measurement window.
function resetProbe() {
  const probe = window.__treeProbe;
  probe.mutations = [];
  window.__blockProbe.reset();
  probe.key = null;
  return true;
}

// In the page, once it has been quiet for `quiet` ms: the time the frame after
// the last change was drawn; null while changes go on.
function settled(quiet) {
  const probe = window.__treeProbe;
  const last = probe.mutations[probe.mutations.length - 1];
  if (last === undefined || performance.now() - last < quiet || !(probe.painted > last)) return null;
  return { frame: probe.painted, worst: window.__blockProbe.read().worst, key: probe.key, rows: document.querySelectorAll('.tree-row').length };
}

const settle = (s) => untilSettled(s, settled, { quiet: 1000, timeout: 300_000, what: 'the tree did not settle' });

const fmt = (ms) => ms.toFixed(1).padStart(9);

const sandbox = makeSandbox('tovrin-tree-bench-');
const driver = await Driver.start(sandbox.env);
try {
  const s = await driver.newSession();
  await s.waitFor(() => !!document.querySelector('.tree-empty-btn'));
  await s.run(() => {
    localStorage.setItem('tovrin.prefs', JSON.stringify({ lang: 'en' }));
    location.reload();
  });
  await s.waitFor(() => document.querySelector('.tree-empty-btn')?.textContent === 'Open Folder');
  await installBlockProbe(s);
  await s.run(installProbe);
  const trips = roundTrips(s);

  // (a) open the folder through the panel.
  await s.click(await s.find('.tree-empty-btn'));
  await chooseFolderInPanel('Open Folder (browse Markdown inside)', root);
  await s.waitFor(() => document.querySelectorAll('.tree-row').length > 0, { timeout: 120_000 });
  const opened = await settle(s);
  const focus = await s.run(() => window.__treeProbe.focus);
  const open = { total: opened.frame - focus, worst: opened.worst, trip: trips.read().worst, rows: opened.rows };

  // The same command through the bridge alone, answer parsed, nothing drawn.
  const alone = [];
  for (let i = 0; i < 3; i++) {
    const r = await s.runAsync(async (path) => {
      const t = performance.now();
      const nodes = await window.__TOVRIN_INTERNALS__.invoke('scan_tree', { root: path });
      return { ms: performance.now() - t, top: nodes.length };
    }, root);
    alone.push(r.value.ms);
  }
  alone.sort((a, b) => a - b);
  const bridge = alone[1];

  // (b) keystrokes in the filter box.
  const box = await s.find('.tree-filter');
  await s.click(box);
  const cases = [
    ['"f": every file matches', 'f'],
    ['Backspace: back to no filter', '\uE003'],
    ['"z": one file matches', 'z'],
    ['Backspace: back to no filter', '\uE003'],
  ];
  const typed = [];
  for (const [label, key] of cases) {
    await s.run(resetProbe);
    trips.reset();
    await s.actions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }]);
    await s.cmd('DELETE', '/actions');
    const r = await settle(s);
    typed.push({ label, redrawn: r.frame - r.key, worst: r.worst, trip: trips.read().worst, rows: r.rows });
  }
  trips.stop();
  await s.run(() => window.__blockProbe.stop());
  await s.close();

  console.log(`tree: ${root} (100,001 files in 10,110 folders)`);
  console.log('');
  console.log('open folder                                  ms');
  console.log(`  scan_tree + JSON, native (median)   ${fmt(scanJsonMs)}`);
  console.log(`  scan_tree through the bridge alone  ${fmt(bridge)}`);
  console.log(`  open: panel closed -> tree drawn    ${fmt(open.total)}   (${open.rows} rows, page blocked at most ${open.worst.toFixed(0)} ms, longest round trip ${open.trip.toFixed(0)} ms)`);
  console.log(`  ratio drawn / bridge alone          ${(open.total / bridge).toFixed(2).padStart(9)}`);
  console.log(`  ratio drawn / native scan + JSON    ${(open.total / scanJsonMs).toFixed(2).padStart(9)}`);
  console.log('');
  console.log('filter keystroke                        to redrawn   blocked  round trip   rows');
  for (const t of typed) console.log(`  ${t.label.padEnd(36)} ${fmt(t.redrawn)} ${fmt(t.worst)} ${fmt(t.trip).padStart(11)} ${String(t.rows).padStart(6)}`);
  console.log('blocked = longest delay of a setTimeout(0) loop on the page\'s main thread;');
  console.log('round trip = longest script call through the driver over the same span (it waits for the page)');
} finally {
  await driver.stop();
  sandbox.remove();
}
