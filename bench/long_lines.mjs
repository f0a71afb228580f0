// Long lines benchmark, Node side of bench/long_lines.sh (run under Xvfb and a
// private session bus). Each file is handed to one running program in turn:
//  - fence.md: a fenced JSON block of one line of N characters;
//  - cell.csv: a three-column CSV whose second row holds a cell of N characters;
// each with the word "zebrafinch" at the end of its long line, N at 23,000
// and at 1 MiB. For each: the time from the hand-over to the long line's
// start in the page, the longest delay of a setTimeout(0) loop in the page
// from the hand-over until two frames after that, the characters of the long
// line in the page (its text, the marks' notes aside), the search for the
// tail word (the count it shows, the time from the query to it) and whether
// the current match then lies within the pane.
//   node bench/long_lines.mjs BUILD_DIR
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { checkArgs } from '../scripts/cli.mjs';
import { matchInView } from '../tests/e2e/lib/search.mjs';
import { installBlockProbe } from './program.mjs';

checkArgs(import.meta.url, { min: 1, max: 1 });
const build = resolve(process.argv[2]);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');

const TAIL = 'zebrafinch';
const CONTROL = '\uE009';

/** A JSON-like run of `length` characters ending in the tail word. */
function longLine(length) {
  let line = '[';
  for (let i = 0; line.length < length; i++) line += `{"id":${i},"name":"item-${i}","tags":["a","b"]},`;
  return line.slice(0, length - TAIL.length - 1) + TAIL + ']';
}

const files = [];
for (const length of [23_000, 1024 * 1024]) {
  files.push({ name: `fence-${length}.md`, length, text: '# Data\n\n```json\n' + longLine(length) + '\n```\n\nAfter.\n', scope: '.markdown-body pre code' });
  files.push({ name: `cell-${length}.csv`, length, text: 'a,b,c\n1,"' + longLine(length).replace(/"/g, '""') + '",3\n', scope: '.csv-table tbody tr td:nth-child(3)' });
}

// In the page: resolves once `scope` holds text, with the time since the hand-over and its text's length, two frames later.
function shownIn(scope) {
  const element = document.querySelector(scope);
  if (!element || (element.textContent ?? '').length < 100) return null;
  return { ms: performance.now() - window.__handedOver, chars: element.textContent.length };
}

function setQuery(text) {
  const input = document.querySelector('.content-search-input');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
  window.__queried = performance.now();
  input.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
}

// The count once it reads "1/N" or no result, with the time since the query.
function searchShown() {
  const text = document.querySelector('.content-search-count')?.textContent ?? '';
  if (!/^(1\/\d+|No results|无结果)$/.test(text)) return null;
  return { text, ms: performance.now() - window.__queried };
}

const sandbox = makeSandbox('tovrin-long-lines-bench-');
const driver = await Driver.start(sandbox.env);
const fmt = (ms) => ms.toFixed(0).padStart(8);
console.log('Long lines: hand-over to the line in the page, the longest block meanwhile, its characters shown, the search for its last word');
console.log('file                     length shown ms longest block ms chars shown     search query→count ms match in view');
try {
  const s = await driver.newSession();
  await s.waitFor(() => !!document.querySelector('.lang-btn-text'));
  await s.run(() => {
    localStorage.setItem('tovrin.prefs', JSON.stringify({ lang: 'en' }));
    return true;
  });
  for (const file of files) {
    const path = join(sandbox.files, file.name);
    writeFileSync(path, file.text);
    await installBlockProbe(s);
    await s.run(() => (window.__handedOver = performance.now()));
    const child = spawn(process.env.TOVRIN_BINARY, [path], { env: { ...process.env, ...sandbox.env }, stdio: 'ignore' });
    await new Promise((done) => child.once('exit', done));
    const shown = await s.waitFor(shownIn, { timeout: 120_000, args: [file.scope] });
    // Two frames more, then the probe is read.
    await s.run(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true)))));
    const worst = await s.run(() => window.__blockProbe.read().worst);
    const chars = await s.run((scope) => document.querySelector(scope).textContent.length, file.scope);
    await s.run(() => document.querySelector('.viewer-scroll')?.focus() ?? true);
    if (!(await s.run(() => !!document.querySelector('.content-search-input')))) {
      await s.actions([{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: 'f' }, { type: 'keyUp', value: 'f' }, { type: 'keyUp', value: CONTROL }] }]);
      await s.waitFor(() => !!document.querySelector('.content-search-input'));
    }
    await s.run(setQuery, '');
    await s.waitFor(() => document.querySelector('.content-search-count')?.textContent === '');
    await s.run(setQuery, TAIL);
    const found = await s.waitFor(searchShown, { timeout: 60_000 });
    // The match is brought into view smoothly: give it until the view rests.
    let inView = false;
    if (found.text.startsWith('1/')) {
      try {
        await s.waitFor(matchInView, { args: [true], timeout: 5_000 });
        inView = true;
      } catch {
        inView = false;
      }
    }
    console.log(
      `${file.name.padEnd(22)} ${String(file.length).padStart(8)} ${fmt(shown.ms)} ${fmt(worst).padStart(16)} ${String(chars).padStart(11)} ${found.text.padStart(10)} ${fmt(found.ms).padStart(14)} ${inView ? 'yes' : 'no'}`,
    );
  }
  await s.close();
} finally {
  await driver.stop();
  sandbox.remove();
}
