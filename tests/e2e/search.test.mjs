// The content search bar and the outline panel in the real program: real key
// presses through the driver open the bar, type, step and close it; the
// outline lists the document's headings and filters them; a search in a code
// file far longer than what the view has inserted counts every line and
// steps to the last one.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { programs } from './lib/wd.mjs';

// Set TOVRIN_E2E_SHOTS to a path prefix (e.g. /tmp/shots-) to keep a picture
// of the search bar over its matches beside the outline.
const SHOTS = process.env.TOVRIN_E2E_SHOTS ?? '';

// Special keys are the protocol's code points.
const CONTROL = '\uE009';
const SHIFT = '\uE008';
const ENTER = '\uE007';
const ESCAPE = '\uE00C';
const down = (value) => ({ type: 'keyDown', value });
const up = (value) => ({ type: 'keyUp', value });
const keyActions = (...actions) => [{ type: 'key', id: 'keyboard', actions }];
const typed = (text) => [...text].flatMap((value) => [down(value), up(value)]);

// In the page: the count shown, and how many ranges each highlight holds.
const searchState = () => {
  const size = (name) => globalThis.CSS?.highlights?.get(name)?.size ?? 0;
  return {
    bar: document.querySelector('.viewer-wrap > .content-search') !== null,
    count: document.querySelector('.content-search-count')?.textContent ?? null,
    hits: size('mv-search-hits'),
    current: size('mv-search-current'),
  };
};

describe('content search and outline', () => {
  const runs = programs('tovrin-search-');
  after(() => runs.cleanUp());

  async function openSearch(s) {
    await s.actions(keyActions(down(CONTROL), down('f'), up('f'), up(CONTROL)));
    await s.waitFor(() => document.activeElement?.matches('.content-search > input.content-search-input'));
  }

  async function countIs(s, text) {
    await s.waitFor((want) => document.querySelector('.content-search-count')?.textContent === want, {
      args: [text],
      timeout: 20000,
    });
  }

  it('Control+F finds foo, FOO and Foo, Shift+Enter steps back round, Escape closes; the outline lists and filters the headings', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'notes.md');
    writeFileSync(
      path,
      '# Notes\n\nThe word foo comes first.\n\n## Details\n\nThen FOO, loudly.\n\n### Deeper still\n\nAnd Foo at the end.\n',
    );
    const s = await runs.launch(sandbox, [path]);
    try {
      await searchAndOutline(s);
    } finally {
      await s.close();
    }
  });

  async function searchAndOutline(s) {
    await s.waitFor(() => document.querySelectorAll('.viewer-content h3').length === 1);

    await openSearch(s);
    await s.actions(keyActions(...typed('Foo')));
    await countIs(s, '1/3');
    const found = await s.run(searchState);
    assert.deepEqual(found, { bar: true, count: '1/3', hits: 3, current: 1 });

    await s.actions(keyActions(down(SHIFT), down(ENTER), up(ENTER), up(SHIFT)));
    await countIs(s, '3/3');
    const current = await s.run(() => {
      const range = [...CSS.highlights.get('mv-search-current')][0];
      return range.startContainer.data.slice(range.startOffset, range.endOffset);
    });
    assert.equal(current, 'Foo');

    const outline = await s.run(() =>
      [...document.querySelectorAll('.outline-panel .outline-top nav.outline .outline-item')].map((item) => [
        item.textContent,
        getComputedStyle(item).paddingLeft,
      ]),
    );
    assert.deepEqual(outline, [
      ['Notes', '6px'],
      ['Details', '18px'],
      ['Deeper still', '30px'],
    ]);
    if (SHOTS) {
      // The picture is of the last frame drawn: let the page draw the step first.
      await s.runAsync(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      writeFileSync(`${SHOTS}search-outline.png`, await s.screenshot());
    }

    await s.actions(keyActions(down(ESCAPE), up(ESCAPE)));
    await s.waitFor(() => document.querySelector('.content-search') === null);
    assert.deepEqual(await s.run(searchState), { bar: false, count: null, hits: 0, current: 0 });

    await s.click(await s.find('.outline-top .tree-filter'));
    await s.actions(keyActions(...typed('zzz')));
    // The program starts in its first language; either names the empty result.
    const empty = await s.waitFor(() =>
      ['没有匹配的标题', 'No matching headings'].includes(document.querySelector('.outline-top .tree-empty')?.textContent),
    );
    assert.ok(empty);
    assert.equal(await s.run(() => document.querySelectorAll('.outline-top .outline-item').length), 0);
  }

  // The view inserts a code file's lines in order, and laying out tens of
  // thousands of them takes minutes on a busy machine, so the step here goes
  // to a match some thousands of lines on; the count takes in the last line.
  it('a search in a code file of 100,000 lines counts every line, the last one too, and a step inserts the lines up to its match', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'long.js');
    const lines = Array.from({ length: 100_000 }, (_, i) => `const value${i + 1} = ${i + 1}; // plain line`);
    for (const n of [7, 5_000, 100_000]) lines[n - 1] = `const zebra${n} = "Zebra crossing"; // line ${n}`;
    writeFileSync(path, lines.join('\n') + '\n');
    const s = await runs.launch(sandbox, [path]);
    try {
      await searchLongCode(s);
    } finally {
      await s.close();
    }
  });

  async function searchLongCode(s) {
    await s.waitFor(() => document.querySelectorAll('.viewer-content .code-line').length >= 1200, { timeout: 60000 });
    const inserted = await s.run(() => document.querySelectorAll('.viewer-content .code-line').length);
    assert.ok(inserted < 5_000, `only the first lines are inserted at first (${inserted})`);

    await openSearch(s);
    await s.actions(keyActions(...typed('zebra crossing')));
    await countIs(s, '1/3');

    await s.actions(keyActions(down(ENTER), up(ENTER)));
    await countIs(s, '2/3');
    // The step inserts the lines up to the match, paints it and scrolls it into view.
    const reached = await s.waitFor(
      () => {
        const range = [...(CSS.highlights.get('mv-search-current') ?? [])][0];
        const line = range?.startContainer.parentElement?.closest('.code-line');
        if (!line || line.querySelector('.code-ln').textContent !== '5000') return null;
        const pane = document.querySelector('.viewer-scroll').getBoundingClientRect();
        const box = line.getBoundingClientRect();
        if (box.top < pane.top || box.bottom > pane.bottom) return null;
        return {
          hits: CSS.highlights.get('mv-search-hits').size,
          all: document.querySelectorAll('.viewer-content .code-line').length === 100_000,
        };
      },
      { timeout: 120000 },
    );
    assert.deepEqual(reached, { hits: 2, all: false });
  }
});
