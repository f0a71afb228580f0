// A file of one long line (a minified file, a line of data) shows without
// holding the page: the view shows the line as rows of at most the bound,
// those after the first marked as going on with it and laid out as the reader
// nears them, the page answers a click meanwhile, a search finds and shows
// text anywhere in the line, and the editor gets the whole line. A long line
// of a fenced block in Markdown and a long CSV cell are shown whole too, and
// a search finds and shows their last word.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { installBlockProbe } from '../../bench/program.mjs';
import { handOver } from './lib/app.mjs';
import { matchInView } from './lib/search.mjs';
import { Driver, makeSandbox } from './lib/wd.mjs';
import { removeSandbox } from './lib/sandbox.mjs';

const LANGUAGE_BUTTON = '.toolbar-right .tool-btn:nth-child(1)';
const KIB = 1024;
// The bound of a row laid out, in characters.
const SHOWN = 10_000;
const LENGTH = 256 * KIB;

/** Waits for the search's count to read `want`; fails with the count it read last. */
async function countShows(s, want) {
  let seen = null;
  for (const end = Date.now() + 20000; Date.now() < end; await sleep(50)) {
    seen = await s.run(() => document.querySelector('.content-search-count')?.textContent ?? null);
    if (seen === want) return;
  }
  assert.equal(seen, want, 'the count the search shows');
}

/**
 * Starts one program for the tests of a `describe` before them (its page
 * ready), handing `use` its sandbox and session, and stops it after them.
 */
function oneProgram(prefix, use) {
  let sandbox;
  let driver;
  let s;
  before(async () => {
    sandbox = makeSandbox(prefix);
    driver = await Driver.start(sandbox.env);
    s = await driver.newSession();
    await s.waitFor(() => !!document.querySelector('.lang-btn-text'));
    use({ sandbox, s });
  });
  after(async () => {
    await s?.close();
    await driver?.stop();
    if (sandbox) await removeSandbox(sandbox);
  });
}

describe('a long line', () => {
  let sandbox;
  let s;
  oneProgram('tovrin-long-lines-', (started) => ({ sandbox, s } = started));

  it('a 256 KiB one-line file shows with the page answering', async () => {
    // One run without a place to break: the case that held the page for 45 s.
    const path = join(sandbox.files, 'minified.txt');
    writeFileSync(path, 'x'.repeat(LENGTH - 'TAILMARK'.length) + 'TAILMARK');
    // A probe of the page's main thread: the longest wait of a setTimeout(0) loop.
    await installBlockProbe(s);
    await handOver(sandbox, [path]);
    await s.waitFor(() => !!document.querySelector('.viewer-content .code-line.code-cont'), { timeout: 30000 });

    // A real click on the language button, noted by the page when it is taken
    // and when its result shows.
    await s.run(() => {
      const label = document.querySelector('.lang-btn-text');
      const click = (window.__click = { pressed: null, shown: null, before: label.textContent });
      window.addEventListener('pointerdown', () => (click.pressed ??= performance.now()), { capture: true, once: true });
      new MutationObserver((_, observer) => {
        observer.disconnect();
        click.shown = performance.now();
      }).observe(label, { childList: true, characterData: true, subtree: true });
    });
    await s.click(await s.find(LANGUAGE_BUTTON));
    const click = await s.waitFor(() => window.__click.shown !== null && window.__click, { timeout: 60000 });
    const longest = await s.run(() => {
      window.__blockProbe.stop();
      return window.__blockProbe.read().worst;
    });
    console.log(`longest block of the page's main thread: ${Math.round(longest)} ms; click to its result: ${Math.round(click.shown - click.pressed)} ms`);
    assert.ok(click.shown - click.pressed < 1000, `the click took effect after ${Math.round(click.shown - click.pressed)} ms`);

    // Shown again after the switch: the line's first row, then rows going on
    // with it, unnumbered and marked, only as many as the first batch holds.
    const view = await s.waitFor((LENGTH, SHOWN) => {
      const rows = [...document.querySelectorAll('.viewer-content .code-line')];
      if (rows.length < 2) return null;
      return {
        first: rows[0].querySelector('.code-ln').textContent,
        shown: rows[0].querySelector('.code-content').textContent.length,
        going: rows.slice(1).every((row) => row.matches('.code-cont[data-line="1"]') && row.querySelector('.code-ln').textContent === ''),
        mark: getComputedStyle(rows[1].querySelector('.code-ln'), '::before').content,
        notes: document.querySelectorAll('.viewer-content .text-truncated').length,
        all: rows.length === Math.ceil(LENGTH / SHOWN),
      };
    }, { args: [LENGTH, SHOWN] });
    assert.deepEqual(view, { first: '1', shown: SHOWN, going: true, mark: '"\u21aa"', notes: 0, all: false });
  });

  it('finds and shows text anywhere in a long line, past the bound too, and edits the whole line', async () => {
    // The search bar, with real typing: the end of the line is found and brought into view.
    await s.run(() => document.querySelector('.viewer-scroll').focus());
    await s.actions([{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: 'f' }, { type: 'keyUp', value: 'f' }, { type: 'keyUp', value: '\uE009' }] }]);
    await s.waitFor(() => !!document.querySelector('.content-search-input'));
    await s.type(await s.find('.content-search-input'), 'tailmark');
    await countShows(s, '1/1');
    const { text, line } = await s.waitFor(matchInView, { timeout: 20000 });
    assert.deepEqual({ text, line }, { text: 'TAILMARK', line: '1' });
    // Every run of five is counted, row by row (a row ends at the bound: 2,000 in each full one).
    await s.run(() => (document.querySelector('.content-search-input').value = ''));
    await s.type(await s.find('.content-search-input'), 'xxxxx');
    const rowsFull = Math.floor((LENGTH - 'TAILMARK'.length) / SHOWN);
    const count = rowsFull * (SHOWN / 5) + Math.floor((LENGTH - 'TAILMARK'.length - rowsFull * SHOWN) / 5);
    await countShows(s, `1/${count}`);
    await s.click(await s.find('.content-search-btn:last-child'));

    // Edit mode gets the file's own text: the whole line, up to its end.
    await s.click(await s.find('.mode-switch .mode-btn:first-child'));
    await s.waitFor(() => !!document.querySelector('.editor-wrap .cm-line'), { timeout: 30000 });
    await s.click(await s.find('.editor-wrap .cm-line'));
    await s.actions([{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: '\uE010' }, { type: 'keyUp', value: '\uE010' }, { type: 'keyUp', value: '\uE009' }] }]);
    await s.waitFor(() => document.querySelector('.editor-wrap .cm-content').textContent.endsWith('TAILMARK'), { timeout: 10000 });
  });
});

describe('a long line in a fenced block and in a CSV cell', () => {
  let sandbox;
  let s;
  oneProgram('tovrin-long-cells-', (started) => ({ sandbox, s } = started));

  // A line of JSON data of 23,000 characters whose last word is found nowhere else.
  let line = '[';
  for (let i = 0; line.length < 23_000; i++) line += `{"id":${i},"name":"item ${i}","tags":["a","b"]},`;
  line = line.slice(0, 23_000 - 'Zebrafinch"]'.length) + 'Zebrafinch"]';

  for (const { name, text, holder, rows } of [
    { name: 'data.md', text: '# Data\n\n```json\n' + line + '\n```\n\nAfter the data.\n', holder: '.markdown-body pre.long-lines code', rows: '.row-cont' },
    { name: 'data.csv', text: 'id,data,note\n1,"' + line.replace(/"/g, '""') + '",short\n', holder: '.csv-table td.csv-long', rows: 'wbr' },
  ]) {
    it(`${name}: shows the whole line, and a search finds its last word and shows it`, async () => {
      const path = join(sandbox.files, name);
      writeFileSync(path, text);
      await handOver(sandbox, [path]);
      const shown = await s.waitFor(
        (holder, rows) => {
          const element = document.querySelector(holder);
          if (!element) return null;
          const mark = element.querySelector('.row-cont');
          return {
            length: element.textContent.replace(/\n$/, '').length,
            rows: element.querySelectorAll(rows).length + 1,
            notes: document.querySelectorAll('.viewer-content .text-truncated').length,
            mark: mark ? getComputedStyle(mark, '::before').content : null,
          };
        },
        { args: [holder, rows], timeout: 30000 },
      );
      assert.deepEqual(shown, { length: line.length, rows: 3, notes: 0, mark: rows === '.row-cont' ? '"\\a \u21aa\u00a0"' : null });

      if (!(await s.run(() => !!document.querySelector('.content-search-input')))) {
        await s.run(() => document.querySelector('.viewer-scroll').focus());
        await s.actions([{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: 'f' }, { type: 'keyUp', value: 'f' }, { type: 'keyUp', value: '\uE009' }] }]);
        await s.waitFor(() => !!document.querySelector('.content-search-input'));
      }
      await s.run(() => (document.querySelector('.content-search-input').value = ''));
      await s.type(await s.find('.content-search-input'), 'zebrafinch');
      await countShows(s, '1/1');
      // The match lies wholly within the pane, in the long line.
      const match = await s.waitFor(matchInView, { args: [true, holder], timeout: 20000 });
      assert.deepEqual({ text: match.text, inLine: match.inside }, { text: 'Zebrafinch', inLine: true });
    });
  }
});
