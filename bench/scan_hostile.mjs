// Hostile folder benchmark, Node side of bench/scan_hostile.sh (which starts it
// under Xvfb and a private session bus). In the real program under
// WebKitWebDriver, timed in the page by an injected probe (the program carries
// no benchmark hooks), for a folder whose scan only the entry budget stops:
//  - the scan through the bridge alone, nothing drawn: its listing received
//    (the bare figure), and its JSON form parsed on the page;
//  - the folder opened from the open-folder panel: the panel closed to the
//    first rows drawn, to everything settled, the longest time the page
//    could not answer (a setTimeout(0) loop's longest delay) and the longest
//    script call through the driver (a round trip that waits for it) meanwhile;
//  - a click on the language button right after the first rows: to its new
//    label drawn;
//  - the web process's resident memory before, at its peak and after.
//   node bench/scan_hostile.mjs BUILD_DIR FOLDER
import { writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { installBlockProbe, memoryMiB, roundTrips, untilSettled, webProcessOf } from './program.mjs';
import { checkArgs } from '../scripts/cli.mjs';

checkArgs(import.meta.url, { min: 2, max: 2 });
const build = resolve(process.argv[2]);
const root = resolve(process.argv[3]);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
const { chooseFolderInPanel } = await import('../tests/e2e/lib/x11.mjs');

// In the page: the moment the window gets the focus back (the panel has
// closed), and every change of the page with the moment its frame was drawn
// (the block probe, installed first, runs beside).
function installProbe() {
  const probe = { focus: null, mutations: [], painted: null, rows: null };
  window.addEventListener('focus', () => (probe.focus = performance.now()));
  const painted = () =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (probe.painted = performance.now());
      channel.port2.postMessage(0);
    });
  new MutationObserver(() => {
    probe.mutations.push(performance.now());
    if (probe.rows === null && document.querySelector('.tree-row')) probe.rows = performance.now();
    painted();
  }).observe(document.body, { childList: true, subtree: true, characterData: true });
  window.__hostileProbe = probe;
  return true;
}

function settled(quiet) {
  const probe = window.__hostileProbe;
  const last = probe.mutations[probe.mutations.length - 1];
  if (last === undefined || performance.now() - last < quiet || !(probe.painted > last)) return null;
  return { frame: probe.painted, worst: window.__blockProbe.read().worst, rows: probe.rows, focus: probe.focus };
}

const fmt = (ms) => ms.toFixed(0).padStart(8);
const mib = (value) => value.toFixed(0).padStart(8);

const sandbox = makeSandbox('tovrin-hostile-bench-');
const driver = await Driver.start(sandbox.env);
try {
  const s = await driver.newSession();
  await s.waitFor(() => !!document.querySelector('.tree-empty-btn'));
  await s.run(() => {
    localStorage.setItem('tovrin.prefs', JSON.stringify({ lang: 'en' }));
    location.reload();
  });
  await s.waitFor(() => document.querySelector('.tree-empty-btn')?.textContent === 'Open Folder');
  const web = webProcessOf(driver.child.pid);
  if (web === null) throw new Error('no web process found');

  await new Promise((done) => setTimeout(done, 1000));
  const before = memoryMiB(web);
  writeFileSync(`/proc/${web}/clear_refs`, '5'); // the peak starts again from here
  await installBlockProbe(s);
  await s.run(installProbe);
  const trips = roundTrips(s);

  await s.click(await s.find('.tree-empty-btn'));
  await chooseFolderInPanel('Open Folder (browse Markdown inside)', root);
  await s.waitFor(() => document.querySelectorAll('.tree-row').length > 0, { timeout: 120_000 });
  const clicked = Date.now();
  await s.click(await s.find('.toolbar .lang-btn-text'));
  await s.waitFor(() => document.querySelector('.lang-btn-text')?.textContent === '中', { timeout: 120_000 });
  const langMs = Date.now() - clicked;
  const done = await untilSettled(s, settled, { quiet: 2000, timeout: 300_000, what: 'the page did not settle' });
  const after = memoryMiB(web);
  const trip = trips.stop().worst;
  await s.run(() => window.__blockProbe.stop());

  // The bare figures, after the program's own open: the scan through the
  // bridge, as its listing (bytes, not read) and as JSON (parsed); nothing drawn.
  const bare = await s.runAsync(async (path) => {
    let t = performance.now();
    const listing = await window.__TOVRIN_INTERNALS__.invoke('scan_tree', { root: path, listing: true });
    const listingMs = performance.now() - t;
    t = performance.now();
    const nodes = await window.__TOVRIN_INTERNALS__.invoke('scan_tree', { root: path });
    return { listingMs, bytes: listing.byteLength, jsonMs: performance.now() - t, top: nodes.length };
  }, root);
  await s.close();

  console.log(`  in the program (web process ${web})                    ms`);
  const firstRows = done.rows - done.focus;
  console.log(`    scan_tree listing through the bridge (bare)  ${fmt(bare.value.listingMs)}   (${bare.value.bytes} bytes)`);
  console.log(`    scan_tree JSON through the bridge, parsed    ${fmt(bare.value.jsonMs)}`);
  console.log(`    open: panel closed -> first rows drawn       ${fmt(firstRows)}`);
  console.log(`    open: panel closed -> settled                ${fmt(done.frame - done.focus)}`);
  console.log(`    ratio first rows / listing alone             ${(firstRows / bare.value.listingMs).toFixed(2).padStart(8)}`);
  console.log(`    ratio first rows / JSON parsed               ${(firstRows / bare.value.jsonMs).toFixed(2).padStart(8)}`);
  console.log(`    page blocked at most                         ${fmt(done.worst)}`);
  console.log(`    longest round trip through the driver        ${fmt(trip)}`);
  console.log(`    language button clicked -> label changed     ${fmt(langMs)}   (through the driver)`);
  console.log(`    web process memory before / peak / after MiB ${mib(before.rss)} ${mib(after.hwm)} ${mib(after.rss)}`);
} finally {
  await driver.stop();
  sandbox.remove();
}
