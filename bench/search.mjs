// Content search benchmark, Node side of bench/search.sh (which starts it under
// Xvfb and a private session bus). In the real program under WebKitWebDriver,
// timed in the page by an injected probe (the program carries no benchmark
// hooks), for a 10 MB Markdown document searched while its HTML is still going
// into the page, and a 100,000-line code file of which the view has inserted
// its first lines only:
//  - the last change of a query to the count shown (the search waits 180 ms
//    after the last change first; the figure after that wait is given too);
//  - the longest time the page could not answer meanwhile (a setTimeout(0)
//    loop's longest delay), and the longest script call through the driver
//    (a round trip that waits for the page);
//  - beside the bare cost of finding the same needle in the document's text in
//    Node (lower-case once, indexOf through it), with the ratio;
//  - for the code file, the first match brought in, and stepping back from it
//    to the last one, each bringing in the lines around its match: time to
//    that match painted, and the longest block.
//  - for the Markdown document, once all of it is in the page, one more search.
//  - a 10 MB Markdown document of short parts with a rare word at 95 % of its
//    length, searched as soon as its first screen shows (most of it not yet
//    rendered): the time to the right count (1/1), whether the count read "no
//    results" on the way, the time to the match in view (Enter pressed once the
//    count is right), and the longest block. With BEFORE naming another build
//    of the program (an earlier one), both are run and compared with ratios.
//   node bench/search.mjs BUILD_DIR      (ONLY=large.md, long.js or parts.md measures one)
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { installBlockProbe, roundTrips } from './program.mjs';
import { codeText, markdownText, partsText } from './render_fixtures.mjs';
import { checkArgs } from '../scripts/cli.mjs';

checkArgs(import.meta.url, { min: 1, max: 1 });
const build = resolve(process.argv[2]);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');

const WAIT_MS = 180;
// How long a step may take to insert the lines up to its match.
const STEP_LIMIT_MS = 600_000;
const CONTROL = '\uE009';
const SHIFT = '\uE008';
const ENTER = '\uE007';
const down = (value) => ({ type: 'keyDown', value });
const up = (value) => ({ type: 'keyUp', value });
const keyActions = (...actions) => [{ type: 'key', id: 'keyboard', actions }];

// In the page: the last key press and every change of the count with its
// time (the block probe, installed first, runs beside).
function installProbe() {
  const probe = { key: 0, counts: [] };
  document.addEventListener('keydown', () => (probe.key = performance.now()), true);
  window.__searchProbe = probe;
  return true;
}

// In the page, once the search bar is open: notes every change of its count.
// Only the bar is watched: a watch over the whole page would itself load the
// page with every node the view inserts.
function watchCount() {
  const probe = window.__searchProbe;
  const count = document.querySelector('.content-search-count');
  new MutationObserver(() => {
    const last = probe.counts[probe.counts.length - 1];
    if (!last || last.text !== count.textContent) probe.counts.push({ text: count.textContent, at: performance.now() });
  }).observe(count, { childList: true, subtree: true, characterData: true });
  return true;
}

// In the page: puts `text` in the search field as one change, as a last
// keystroke would. Typed key by key into a page busy inserting a document,
// the keys come far enough apart for the search of a shorter query to finish
// between them, and its count can read the same as the final one.
function setQuery(text) {
  const input = document.querySelector('.content-search-input');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
  window.__searchProbe.key = performance.now();
  input.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
}

function resetProbe() {
  const probe = window.__searchProbe;
  probe.counts = [];
  window.__blockProbe.reset();
  return true;
}

// The count once it reads "1/N" (or the no-result text), with its time after the last key.
function countShown() {
  const probe = window.__searchProbe;
  const hit = probe.counts.find((c) => c.text && c.at > probe.key && /^(1\/\d+|No results|无结果)$/.test(c.text));
  return hit ? { text: hit.text, ms: hit.at - probe.key, worst: window.__blockProbe.read().worst } : null;
}

// The current match painted on line `line` of the code view, with the time since the last key.
function currentOnLine(line) {
  const range = [...(CSS.highlights.get('mv-search-current') ?? [])][0];
  const at = range?.startContainer.parentElement?.closest('.code-line')?.querySelector('.code-ln')?.textContent;
  const probe = window.__searchProbe;
  return at === String(line) ? { ms: performance.now() - probe.key, worst: window.__blockProbe.read().worst } : null;
}

function bareCount(text, needle) {
  const started = performance.now();
  const lower = text.toLowerCase();
  let count = 0;
  for (let at = lower.indexOf(needle); at >= 0; at = lower.indexOf(needle, at + needle.length)) count++;
  return { count, ms: performance.now() - started };
}

const fmt = (ms) => ms.toFixed(1).padStart(9);
const dir = mkdtempSync(join(tmpdir(), 'tovrin-search-bench-'));
const only = process.env.ONLY ?? '';
const docs = [
  {
    name: 'large.md',
    text: markdownText(10 * 1024 * 1024),
    ready: () => document.querySelectorAll('.viewer-content > *').length > 0,
    needles: ['footnote', 'rendering benchmark document'],
    // Then once all of it is in the page (its outline is published then).
    inserted: {
      ready: () => document.querySelectorAll('.outline-item').length > 0,
      needles: ['footnote 12'],
    },
  },
  {
    name: 'long.js',
    text: codeText(100_000),
    ready: () => document.querySelectorAll('.viewer-content .code-line').length >= 1200,
    needles: ['acc +=', 'step909'],
    // step909 on line 10,001 and step9090 on line 99,992.
    steps: {
      needle: 'step909',
      to: [
        { line: 10_001, keys: null, what: 'first match, not inserted when searched' },
        { line: 99_992, keys: [down(SHIFT), down(ENTER), up(ENTER), up(SHIFT)], what: 'Shift+Enter to the last match' },
      ],
    },
  },
];

console.log('Content search: last change of the query to the count, in the program, beside the bare scan of the text in Node');
console.log('document   needle                          count  key→count  after wait  longest block  round trip   bare scan   ratio');
try {
  for (const doc of docs.filter((d) => only === '' || d.name === only)) {
    const path = join(dir, doc.name);
    writeFileSync(path, doc.text);
    const source = readFileSync(path, 'utf8');
    const sandbox = makeSandbox('tovrin-search-bench-');
    const driver = await Driver.start(sandbox.env);
    try {
      const s = await driver.newSession([path]);
      await s.waitFor(doc.ready, { timeout: 600_000 });
      await s.run(() => {
        localStorage.setItem('tovrin.prefs', JSON.stringify({ lang: 'en' }));
        return true;
      });
      await installBlockProbe(s);
      await s.run(installProbe);
      const trips = roundTrips(s);
      await s.actions(keyActions(down(CONTROL), down('f'), up('f'), up(CONTROL)));
      await s.waitFor(() => document.activeElement?.matches('.content-search-input'));
      await s.run(watchCount);
      // The page's longest block while nothing is searched, for comparison.
      await s.run(resetProbe);
      trips.reset();
      await sleep(3000);
      const idle = await s.run(() => window.__blockProbe.read().worst);
      console.log(`${doc.name.padEnd(10)} longest block over 3 s before searching: ${fmt(idle)} ms, longest round trip ${fmt(trips.read().worst)} ms`);
      const rounds = [doc.needles.map((needle) => ({ needle, label: '' }))];
      if (doc.inserted) rounds.push(doc.inserted.needles.map((needle) => ({ needle, label: ' (all in)', ready: doc.inserted.ready })));
      for (const { needle, label, ready } of rounds.flat()) {
        if (ready) {
          try {
            await s.waitFor(ready, { timeout: 300_000 });
          } catch {
            console.log(`${doc.name.padEnd(10)} not all in the page after 300 s more: no search once all in`);
            continue;
          }
        }
        await s.run(resetProbe);
        trips.reset();
        await s.run(setQuery, needle);
        const shown = await s.waitFor(countShown, { timeout: 600_000 });
        const trip = trips.read().worst;
        const bare = bareCount(source, needle);
        const after = shown.ms - WAIT_MS;
        console.log(
          `${doc.name.padEnd(10)} ${(JSON.stringify(needle) + label).padEnd(30)} ${shown.text.padStart(7)} ${fmt(shown.ms)} ${fmt(after)}   ${fmt(shown.worst)}   ${fmt(trip)}   ${fmt(bare.ms)} ${(after / bare.ms).toFixed(1).padStart(6)}×` +
            (bare.count !== Number(shown.text.split('/')[1]) ? `   (source text holds ${bare.count})` : ''),
        );
        const step = doc.steps?.needle === needle ? doc.steps : null;
        for (const { line, keys, what } of step?.to ?? []) {
          if (keys) {
            await s.run(resetProbe);
            trips.reset();
            await s.actions(keyActions(...keys));
          }
          let reached = null;
          try {
            reached = await s.waitFor(currentOnLine, { timeout: STEP_LIMIT_MS, args: [line] });
          } catch {
            // Reported as not reached within the limit.
          }
          console.log(
            `${doc.name.padEnd(10)} ${what} (line ${line}): ` +
              (reached
                ? `${fmt(reached.ms)} ms from the key to the match painted, longest block ${fmt(reached.worst)} ms, longest round trip ${fmt(trips.read().worst)} ms`
                : `not painted within ${STEP_LIMIT_MS / 1000} s`),
          );
        }
        // Empty the field for the next needle.
        await s.run(setQuery, '');
        await s.waitFor(() => document.querySelector('.content-search-count')?.textContent === '');
        await sleep(200);
      }
      trips.stop();
      await s.close();
    } finally {
      await driver.stop();
      sandbox.remove();
    }
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
// In the page: notes when the current match is first drawn inside the pane
// with its section laid out.
function watchMatch() {
  const probe = window.__searchProbe;
  const timer = setInterval(() => {
    const range = [...(globalThis.CSS?.highlights?.get('mv-search-current') ?? [])][0];
    if (!range || range.startContainer.parentElement?.closest('.md-folded')) return;
    const live = document.createRange();
    live.setStart(range.startContainer, range.startOffset);
    live.setEnd(range.endContainer, range.endOffset);
    const box = live.getBoundingClientRect();
    const pane = document.querySelector('.viewer-scroll').getBoundingClientRect();
    if (box.height > 0 && box.top >= pane.top && box.bottom <= pane.bottom) {
      probe.inView = performance.now();
      clearInterval(timer);
    }
  }, 25);
  return true;
}

const RARE = 'zebrafinch';

/** One run of the search for a rare word near the end of a document still arriving, in `binary`. */
async function arrivingSearch(binary, path) {
  const sandbox = makeSandbox('tovrin-search-bench-');
  const driver = await Driver.start(sandbox.env);
  try {
    const s = await driver.newSession([path], binary);
    await s.waitFor(() => document.querySelectorAll('.viewer-content > *').length > 0, { timeout: 600_000 });
    await installBlockProbe(s);
    await s.run(installProbe);
    await s.actions(keyActions(down(CONTROL), down('f'), up('f'), up(CONTROL)));
    await s.waitFor(() => document.activeElement?.matches('.content-search-input'));
    await s.run(watchCount);
    await s.run(watchMatch);
    await s.run(resetProbe);
    await s.run(setQuery, RARE);
    const counted = await s.waitFor(
      () => {
        const probe = window.__searchProbe;
        const hit = probe.counts.find((c) => c.text === '1/1');
        return hit ? { ms: hit.at - probe.key, wrong: probe.counts.some((c) => /^(No results|无结果)$/.test(c.text)) } : null;
      },
      { timeout: 600_000 },
    );
    await s.actions(keyActions(down(ENTER), up(ENTER)));
    const inView = await s.waitFor(
      () => {
        const probe = window.__searchProbe;
        return probe.inView ? { ms: probe.inView - probe.key, worst: window.__blockProbe.read().worst } : null;
      },
      { timeout: 600_000 },
    );
    await s.close();
    return { count: counted.ms, wrong: counted.wrong, inView: inView.ms, worst: inView.worst };
  } finally {
    await driver.stop();
    sandbox.remove();
  }
}

if (only === '' || only === 'parts.md') {
  const path = join(dir, 'parts.md');
  mkdirSync(dir, { recursive: true });
  writeFileSync(path, partsText(10 * 1024 * 1024, RARE, 0.95));
  const builds = [['this build', process.env.TOVRIN_BINARY]];
  if (process.env.BEFORE) builds.unshift(['before', resolve(process.env.BEFORE)]);
  console.log(`\nA rare word at 95 % of a 10 MB document of short parts, searched once its first screen shows (Enter once the count is right)`);
  console.log('program       right count   "no results" on the way   match in view   longest block   (ms after the query)');
  const results = [];
  try {
    for (const [label, binary] of builds) {
      const r = await arrivingSearch(binary, path);
      results.push(r);
      console.log(`${label.padEnd(12)} ${fmt(r.count)}     ${(r.wrong ? 'yes' : 'no').padStart(20)}      ${fmt(r.inView)}       ${fmt(r.worst)}`);
    }
    if (results.length === 2) {
      const [b, a] = results;
      const ratio = (x, y) => `${(x / y).toFixed(1)}×`.padStart(9);
      console.log(`before/after ${ratio(b.count, a.count)}                               ${ratio(b.inView, a.inView)}       ${ratio(b.worst, a.worst)}`);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

console.log('Longest block: the longest delay of a setTimeout(0) loop in the page from the last key to the figure;');
console.log('round trip: the longest script call through the driver over the same span (it waits for the page).');
