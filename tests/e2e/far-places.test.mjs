// Far places in long documents, in the real program: a search lands on a
// rare word near the end of a long Markdown handbook and it stays in view,
// also when typed while the document is still arriving; one for the last
// part of a textbook dense with formulas finds them typeset; Page Down goes
// on through a long document after a click in it; a
// zoom keeps the heading or the line at the top of the view at the top; the
// switch back from the editor lands where the editor was. The documents are
// generated in the test.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { partsText } from '../../bench/render_fixtures.mjs';
import { matchInView } from './lib/search.mjs';
import { programs } from './lib/wd.mjs';
import { pressInMainWindow, xdo } from './lib/x11.mjs';

const CONTROL = '\uE009';
const down = (value) => ({ type: 'keyDown', value });
const up = (value) => ({ type: 'keyUp', value });
const keys = (...actions) => [{ type: 'key', id: 'keyboard', actions }];

/** A handbook of `chapters` chapters (about 600 bytes each), `word` written once, in chapter `at`. */
function handbook(chapters, at, word) {
  const parts = ['# Handbook', ''];
  for (let i = 1; i <= chapters; i++) {
    const sentence = `This is chapter ${i} of the handbook. It explains a topic in plain words, with a few lines of text to read. `;
    parts.push(`## Chapter ${i}`, '', sentence.repeat(4) + (i === at ? `The ${word} lives here.` : ''), '', `- item one of ${i}`, `- item two of ${i}`, '');
  }
  return parts.join('\n');
}

/** Release notes of about 900 KB: a heading per version, newest first, each with sixty changes. */
function releases() {
  const parts = ['# Releases', ''];
  for (let v = 120; v >= 0; v--) {
    parts.push(`## Version 1.${v}.0`, '');
    for (let k = 0; k < 60; k++) parts.push(`- Change ${k} of release 1.${v}.0: fixed a thing in module ${k} so that \`call(${k})\` works.`);
    parts.push('', '### Notes', '', `Some words on release 1.${v}.0. `.repeat(10), '');
  }
  return parts.join('\n');
}

/** A textbook of `parts` short parts, each with three inline formulas and a displayed matrix. */
function textbook(parts) {
  const lines = ['# Exercises', ''];
  for (let i = 1; i <= parts; i++) {
    lines.push(`## Part ${i}`, '', `Part ${i} weighs $\\int_0^1 x^{${i}}\\,dx$ against $\\sum_{k=1}^{n} k^{2}$ and $\\alpha_{${i}}$ here.`, '');
    lines.push('$$', '\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}', '$$', '');
  }
  return lines.join('\n');
}

// In the page: the heading at the top of the view (the first whose box ends
// below the top) and how far below the top it starts, in the pane's pixels.
const headingAtTop = () => {
  const pane = document.querySelector('.viewer-scroll');
  const content = document.querySelector('.viewer-content');
  // Boxes inside a zoomed document come in its own pixels.
  const scale = pane.clientWidth / content.getBoundingClientRect().width;
  const top = pane.getBoundingClientRect().top + pane.clientTop;
  for (const heading of content.querySelectorAll('h2')) {
    const box = (heading.closest('.md-folded') ?? heading).getBoundingClientRect();
    if (box.bottom * scale > top) return { text: heading.textContent, offset: Math.round(box.top * scale - top) };
  }
  return null;
};

// In the page: the numbered line at the top of a code view (the first whose
// middle lies below the top) and how far below the top it starts.
const lineAtTop = () => {
  const pane = document.querySelector('.viewer-scroll');
  const top = pane.getBoundingClientRect().top + pane.clientTop;
  const line = [...document.querySelectorAll('.viewer-content .code-line')].find((row) => {
    const box = row.getBoundingClientRect();
    return box.bottom - box.height / 2 > top;
  });
  return line ? { text: line.querySelector('.code-ln').textContent, offset: Math.round(line.getBoundingClientRect().top - top) } : null;
};

// In the page: the data row at the top of a CSV table (the first whose
// middle lies below the top, under the header that stays there) and how far
// below the top it starts.
const rowAtTop = () => {
  const pane = document.querySelector('.viewer-scroll');
  const header = document.querySelector('.csv-table thead th').getBoundingClientRect();
  const row = [...document.querySelectorAll('.csv-table tbody tr')].find((tr) => {
    const box = tr.getBoundingClientRect();
    return box.bottom - box.height / 2 > header.bottom;
  });
  return row ? { text: row.querySelector('.csv-row-num').textContent, offset: Math.round(row.getBoundingClientRect().top - header.bottom) } : null;
};

/**
 * The value of the page function `fn` once it satisfies `ok` and reads the
 * same three times in a row, 100 ms apart: a scroll to a place has come to rest.
 */
async function steady(s, fn, ok, timeout = 20000) {
  let last = null;
  let same = 0;
  for (const end = Date.now() + timeout; Date.now() < end; await sleep(100)) {
    const now = await s.run(fn);
    same = JSON.stringify(now) === JSON.stringify(last) ? same + 1 : 0;
    last = now;
    if (same >= 2 && ok(now)) return now;
  }
  assert.fail(`no steady place: ${JSON.stringify(last)}`);
}

/**
 * Jumps to the heading `title` through the outline: its filter first (a long
 * outline shows only the entries near its own view), then a click on the entry.
 */
async function jumpThroughOutline(s, title) {
  await s.waitFor(() => document.querySelectorAll('.outline-item').length > 0, { timeout: 30000 });
  await s.click(await s.find('.outline-top .tree-filter'));
  xdo('type', '--delay', '20', title);
  // The list filtered by every key typed: the entry also matches a shorter
  // filter, further down a longer list that the last keys then change.
  await s.waitFor(
    (t) => {
      const items = [...document.querySelectorAll('.outline-item')];
      return items.some((item) => item.title === t) && items.every((item) => item.title.includes(t));
    },
    { args: [title], timeout: 30000 },
  );
  await s.click(await s.find(`.outline-item[title="${title}"]`));
}

/** Resolves once a timer the page sets now has run `ms` later: every earlier timer of the page has run by then. */
function pageTimePassed(s, ms) {
  return s.runAsync((wait) => new Promise((done) => setTimeout(done, wait)), ms);
}

/** A program showing a textbook of 1,500 parts (6,000 formulas), once all of it is in. */
async function openTextbook(runs) {
  const sandbox = runs.sandbox();
  const path = join(sandbox.files, 'textbook.md');
  writeFileSync(path, textbook(1500));
  const s = await runs.launch(sandbox, [path]);
  await s.waitFor(() => [...document.querySelectorAll('.viewer-content h2')].at(-1)?.textContent === 'Part 1500', { timeout: 60000 });
  return s;
}

describe('far places in long documents', () => {
  const runs = programs('tovrin-far-');
  after(() => runs.cleanUp());

  it('a search for a word in chapter 2,400 of a 2,500-chapter handbook lands on it, and it stays in view, after Enter too', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'handbook.md');
    writeFileSync(path, handbook(2500, 2400, 'quokkaberry'));
    const s = await runs.launch(sandbox, [path]);
    try {
      // All of it in first, far sections folded at their estimated heights, as a reader finds it.
      await s.waitFor(() => [...document.querySelectorAll('.viewer-content h2')].at(-1)?.textContent === 'Chapter 2500', { timeout: 60000 });
      await pressInMainWindow(['ctrl+f']);
      await s.waitFor(() => document.activeElement?.matches('input.content-search-input'));
      xdo('type', '--delay', '30', 'quokkaberry');
      await s.waitFor(() => document.querySelector('.content-search-count')?.textContent === '1/1', { timeout: 30000 });
      for (const step of ['the search', 'Enter']) {
        if (step === 'Enter') await pressInMainWindow(['Return']);
        assert.equal((await s.waitFor(matchInView, { timeout: 20000 })).text, 'quokkaberry', `in view after ${step}`);
        // Its section used to fold again 3 s after the jump; past that, it is still there.
        await pageTimePassed(s, 3500);
        assert.equal((await s.run(matchInView))?.text, 'quokkaberry', `still in view 3.5 s after ${step}`);
      }
    } finally {
      await s.close();
    }
  });

  it('Page Down pages on through a long textbook after a click in its first part', async () => {
    const s = await openTextbook(runs);
    try {
      // The click leaves the caret in the title; its part goes far from the view after a few pages.
      await s.click(await s.find('.viewer-content h1'));
      let top = 0;
      for (let page = 1; page <= 10; page++) {
        xdo('key', 'Page_Down');
        await s.waitFor((before) => document.querySelector('.viewer-scroll').scrollTop > before, { args: [top], timeout: 10000 })
          .catch(() => assert.fail(`page ${page} did not move on from ${top}`));
        // Its smooth scroll at rest before the next key.
        top = await steady(s, () => document.querySelector('.viewer-scroll').scrollTop, () => true);
      }
      const pane = await s.run(() => document.querySelector('.viewer-scroll').clientHeight);
      assert.ok(top > 5 * pane, `ten pages down: ${top} px, a page ${pane} px`);
    } finally {
      await s.close();
    }
  });

  it('a search for the last part of a textbook of 6,000 formulas lands on it, and its formulas are typeset', async () => {
    const s = await openTextbook(runs);
    try {
      // Far from the view, the last part holds its formulas as their source.
      assert.ok(await s.run(() => !!document.querySelector('.viewer-content .md-section:last-child .math-lazy')));
      await pressInMainWindow(['ctrl+f']);
      await s.waitFor(() => document.activeElement?.matches('input.content-search-input'));
      xdo('type', '--delay', '30', 'Part 1500 weighs');
      await s.waitFor(() => document.querySelector('.content-search-count')?.textContent === '1/1', { timeout: 30000 });
      assert.equal((await s.waitFor(matchInView, { timeout: 20000 })).text, 'Part 1500 weighs');
      // The last part: its heading and what follows it, in the last section.
      const typeset = await s.waitFor(
        () => {
          const heading = [...document.querySelectorAll('.viewer-content .md-section:last-child h2')].at(-1);
          if (heading?.textContent !== 'Part 1500') return null;
          let formulas = 0;
          for (let block = heading.nextElementSibling; block; block = block.nextElementSibling) {
            if (block.querySelector('.math-lazy') || block.matches('.math-lazy')) return null;
            formulas += block.querySelectorAll('.katex').length;
          }
          return formulas;
        },
        { timeout: 20000 },
      );
      assert.equal(typeset, 4, 'typeset formulas in the last part');
    } finally {
      await s.close();
    }
  });

  it('a search typed as a 10 MB document starts to show counts its rare word near the end once it comes, and shows it without Enter, never saying "No results"', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'parts.md');
    writeFileSync(path, partsText(10 * 1024 * 1024, 'zebrafinch', 0.95));
    const s = await runs.launch(sandbox, [path]);
    try {
      // Searched as soon as the first screen shows: the render of the rest is still under way.
      await s.waitFor(() => document.querySelector('.viewer-content h2'), { timeout: 60000 });
      await s.actions(keys(down(CONTROL), down('f'), up('f'), up(CONTROL)));
      await s.waitFor(() => document.activeElement?.matches('input.content-search-input'));
      // Every count the bar shows on the way.
      await s.run(() => {
        const count = document.querySelector('.content-search-count');
        const seen = (window.__countsSeen = []);
        new MutationObserver(() => seen.push(count.textContent)).observe(count, { childList: true, subtree: true, characterData: true });
        return true;
      });
      await s.actions(keys(...[...'zebrafinch'].flatMap((key) => [down(key), up(key)])));
      await s.waitFor(() => document.querySelector('.content-search-count')?.textContent === '1/1', { timeout: 120000 });
      assert.equal((await s.waitFor(matchInView, { timeout: 120000 })).text, 'zebrafinch');
      const seen = await s.run(() => window.__countsSeen);
      assert.deepEqual(seen.filter((text) => text !== '' && text !== '1/1'), [], `counts shown: ${JSON.stringify(seen)}`);
    } finally {
      await s.close();
    }
  });

  it('a zoom in and out keeps what is at the top at the top: a heading of long release notes, a line of a long code file, a row of a CSV table', async () => {
    const sandbox = runs.sandbox();
    const notes = join(sandbox.files, 'RELEASES.md');
    writeFileSync(notes, releases());
    const code = join(sandbox.files, 'long.js');
    writeFileSync(code, Array.from({ length: 20_000 }, (_, i) => `const value${i + 1} = compute(${i + 1}); // line ${i + 1}`).join('\n') + '\n');
    const table = join(sandbox.files, 'people.csv');
    writeFileSync(table, 'id,name,city\n' + Array.from({ length: 1000 }, (_, i) => `${i + 1},person ${i + 1},city ${i % 50}`).join('\n') + '\n');
    const s = await runs.launch(sandbox, [code, notes, table]);
    try {
      const cases = [
        {
          name: 'RELEASES.md',
          atTop: headingAtTop,
          want: 'Version 1.50.0',
          // The outline's jump puts the heading at the top.
          go: () => jumpThroughOutline(s, 'Version 1.50.0'),
        },
        {
          name: 'long.js',
          atTop: lineAtTop,
          want: '15000',
          // Go to line, then the line up to the top.
          go: async () => {
            await pressInMainWindow(['ctrl+l']);
            await s.waitFor(() => document.activeElement?.matches('input.goto-line-input'));
            xdo('type', '--delay', '30', '15000');
            await pressInMainWindow(['Return']);
            await s.waitFor(() => document.querySelector('.code-line-flash .code-ln')?.textContent === '15000', { timeout: 20000 });
            // Once go to line has put it in the middle and rests, the reader brings it up.
            await steady(s, lineAtTop, (at) => at !== null);
            await s.run(() => {
              const pane = document.querySelector('.viewer-scroll');
              const line = document.querySelector('.code-line-flash');
              pane.scrollTop += line.getBoundingClientRect().top - pane.getBoundingClientRect().top - pane.clientTop;
            });
          },
        },
        {
          name: 'people.csv',
          atTop: rowAtTop,
          want: '800',
          // The reader scrolls row 800 up under the header.
          go: async () => {
            await s.waitFor(() => document.querySelectorAll('.csv-table tbody tr').length === 1000, { timeout: 20000 });
            // Twice: the header sticks to the top only once the table has scrolled under it.
            for (let i = 0; i < 2; i++) {
              await s.run(() => {
                const pane = document.querySelector('.viewer-scroll');
                const row = document.querySelectorAll('.csv-table tbody tr')[799];
                pane.scrollTop += row.getBoundingClientRect().top - document.querySelector('.csv-table thead th').getBoundingClientRect().bottom;
              });
            }
          },
        },
      ];
      await s.waitFor(() => document.querySelectorAll('.tabbar .tab-name').length === 3, { timeout: 20000 });
      for (const { name, atTop, want, go } of cases) {
        const tabs = await s.findAll('.tabbar .tab-name');
        const names = await s.run(() => [...document.querySelectorAll('.tabbar .tab-name')].map((tab) => tab.textContent));
        await s.click(tabs[names.indexOf(name)]);
        await s.waitFor((n) => document.querySelector('.tabbar .tab.active .tab-name')?.textContent === n, { args: [name], timeout: 20000 });
        await s.waitFor(() => document.querySelector('.viewer-content')?.firstChild, { timeout: 30000 });
        await go();
        // Where the place stands at 100 %, once there: a heading a margin below the top.
        let before = await steady(s, atTop, (at) => at?.text === want && Math.abs(at.offset) <= 20);
        let zoomBefore = 100;
        for (const [keys, label] of [['ctrl+equal', '110%'], ['ctrl+equal', '121%'], ['ctrl+minus', '110%'], ['ctrl+minus', '100%'], ['ctrl+minus', '91%'], ['ctrl+0', '100%']]) {
          await pressInMainWindow([keys]);
          await s.waitFor((shown) => document.querySelector('.zoom-label')?.textContent === shown, { args: [label] });
          // Once the page has drawn two frames at the new zoom, the place is still at the top (its margin scaled).
          await s.runAsync(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
          const at = await s.run(atTop);
          // Each zoom scales the gap above the place with everything else.
          const expected = (before.offset * parseInt(label, 10)) / zoomBefore;
          assert.equal(at?.text, want, `${name} at ${label}: ${JSON.stringify(at)}`);
          assert.ok(Math.abs(at.offset - expected) <= 3, `${name} at ${label}: ${want} ${at.offset} px from the top, not ${expected}`);
          before = at;
          zoomBefore = parseInt(label, 10);
        }
      }
    } finally {
      await s.close();
    }
  });

  it('the switch back from the editor puts chapter 2,000 of the handbook at the top again, and it stays', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'handbook.md');
    writeFileSync(path, handbook(2500, 0, ''));
    const s = await runs.launch(sandbox, [path]);
    try {
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Handbook', { timeout: 30000 });
      await jumpThroughOutline(s, 'Chapter 2000');
      // The heading at the top, a margin or a line below it (the editor's top line is the line before the heading).
      const atChapter = (at) => at?.text === 'Chapter 2000' && at.offset >= 0 && at.offset <= 80;
      await steady(s, headingAtTop, atChapter);
      await pressInMainWindow(['ctrl+e']);
      await s.waitFor(() => document.activeElement?.matches('.editor-wrap .cm-content'), { timeout: 20000 });
      await s.waitFor(() => [...document.querySelectorAll('.cm-line')].some((line) => line.textContent === '## Chapter 2000'));
      await pressInMainWindow(['ctrl+e']);
      await s.waitFor(() => !document.querySelector('.editor-wrap') && document.querySelector('.viewer-content h1'), { timeout: 20000 });
      await steady(s, headingAtTop, atChapter, 30000);
      await pageTimePassed(s, 3500);
      const at = await s.run(headingAtTop);
      assert.ok(atChapter(at), `back from the editor: ${JSON.stringify(at)}`);
    } finally {
      await s.close();
    }
  });
});
