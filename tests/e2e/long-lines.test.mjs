// A file of one long line (a minified file, a line of data) shows without
// holding the page: the view shows the line's start with a note, the page
// answers a click meanwhile, a search finds nothing of what is not shown,
// and the editor still gets the whole line.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { installBlockProbe } from '../../bench/program.mjs';
import { handOver } from './lib/app.mjs';
import { Driver, makeSandbox } from './lib/wd.mjs';
import { removeSandbox } from './lib/sandbox.mjs';

const LANGUAGE_BUTTON = '.toolbar-right .tool-btn:nth-child(1)';
const KIB = 1024;
// The bound of a line shown, in characters.
const SHOWN = 10_000;

describe('a long line', () => {
  let sandbox;
  let driver;
  let s;

  before(async () => {
    sandbox = makeSandbox('tovrin-long-lines-');
    driver = await Driver.start(sandbox.env);
    s = await driver.newSession();
    await s.waitFor(() => !!document.querySelector('.lang-btn-text'));
  });

  after(async () => {
    await s?.close();
    await driver?.stop();
    if (sandbox) await removeSandbox(sandbox);
  });

  it('a 256 KiB one-line file shows with the page answering', async () => {
    // One run without a place to break: the case that held the page for 45 s.
    const path = join(sandbox.files, 'minified.txt');
    writeFileSync(path, 'x'.repeat(256 * KIB - 'TAILMARK'.length) + 'TAILMARK');
    // A probe of the page's main thread: the longest wait of a setTimeout(0) loop.
    await installBlockProbe(s);
    await handOver(sandbox, [path]);
    await s.waitFor(() => !!document.querySelector('.viewer-content .code-line .text-truncated'), { timeout: 30000 });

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

    // Shown again in English: the line's start, and the note after it.
    const view = await s.waitFor(() => {
      const line = document.querySelector('.viewer-content .code-line');
      const mark = line?.querySelector('.text-truncated');
      if (!mark || !mark.dataset.note.includes('characters')) return null;
      return {
        lines: document.querySelectorAll('.viewer-content .code-line').length,
        shown: line.querySelector('.code-content').textContent.length,
        note: getComputedStyle(mark, '::after').content,
      };
    });
    assert.deepEqual({ ...view, note: view.note.replace(/[,.\u00a0\u202f](?=\d{3})/g, '') }, {
      lines: 1,
      shown: SHOWN,
      note: `"… ${256 * KIB} characters here; showing first ${SHOWN} for smoothness"`,
    });
  });

  it('finds nothing of a long line beyond what it shows, and edits the whole line', async () => {
    // The search bar, with real typing: the mark at the end of the file is not shown, so not found.
    await s.run(() => document.querySelector('.viewer-scroll').focus());
    await s.actions([{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: 'f' }, { type: 'keyUp', value: 'f' }, { type: 'keyUp', value: '\uE009' }] }]);
    await s.waitFor(() => !!document.querySelector('.content-search-input'));
    await s.type(await s.find('.content-search-input'), 'tailmark');
    await s.waitFor(() => document.querySelector('.content-search-count')?.textContent === 'No results', { timeout: 10000 });
    await s.run(() => document.querySelector('.content-search-input').value = '');
    await s.type(await s.find('.content-search-input'), 'xxxxx');
    await s.waitFor(() => document.querySelector('.content-search-count')?.textContent === '1/2000', { timeout: 10000 });
    await s.click(await s.find('.content-search-btn:last-child'));

    // Edit mode gets the file's own text: the whole line, up to its end.
    await s.click(await s.find('.mode-switch .mode-btn:first-child'));
    await s.waitFor(() => !!document.querySelector('.editor-wrap .cm-line'), { timeout: 30000 });
    await s.click(await s.find('.editor-wrap .cm-line'));
    await s.actions([{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: '\uE010' }, { type: 'keyUp', value: '\uE010' }, { type: 'keyUp', value: '\uE009' }] }]);
    await s.waitFor(() => document.querySelector('.editor-wrap .cm-content').textContent.endsWith('TAILMARK'), { timeout: 10000 });
  });
});
