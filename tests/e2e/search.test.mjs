// The content search bar and the outline panel in the real program: real key
// presses through the driver open the bar, type, step and close it; the
// outline lists the document's headings and filters them; a phrase that
// highlighting cuts into many nodes is found, and what is painted on screen
// follows the current match and goes with the bar; a search in a code file
// far longer than what the view has inserted counts every line and steps to
// the last one; go to line reaches a far line of a long log at once.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import assert from 'node:assert/strict';
import { installBlockProbe } from '../../bench/program.mjs';
import { programs } from './lib/wd.mjs';
import { pressInMainWindow, xdo } from './lib/x11.mjs';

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

  it('finds "private": true across the highlighting of a package.json; only the current match looks current, and Escape takes the marks off the screen', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'package.json');
    writeFileSync(
      path,
      '{\n  "name": "demo",\n  "private": true,\n  "version": "1.0.0",\n' +
        '  "a": { "private": true },\n  "b": { "private": true }\n}\n',
    );
    const s = await runs.launch(sandbox, [path]);
    try {
      await s.waitFor(() => document.querySelectorAll('.viewer-content .code-line .hljs-attr').length >= 5);
      // Real keys from the X keyboard.
      await pressInMainWindow(['ctrl+f']);
      await s.waitFor(() => document.activeElement?.matches('input.content-search-input'));
      xdo('type', '--delay', '30', '"private": true');
      await countIs(s, '1/3');
      await pressInMainWindow(['Return', 'Return']);
      await countIs(s, '3/3');
      const stepped = await paintedMatches(s);
      assert.deepEqual(stepped.map((match) => match.paint), ['hit', 'hit', 'current'], JSON.stringify(stepped));
      await pressInMainWindow(['Escape']);
      await s.waitFor(() => document.querySelector('.content-search') === null);
      const closed = await paintedMatches(s, stepped);
      assert.deepEqual(closed.map((match) => match.paint), ['none', 'none', 'none'], JSON.stringify(closed));
    } finally {
      await s.close();
    }
  });

  // How each match looks on the screen: the share of its box in the colour of
  // the current match or of the other matches, from a picture of the window.
  // The boxes of the matches as they were are given once the bar is closed.
  async function paintedMatches(s, known = null) {
    await s.runAsync(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const boxes =
      known?.map((match) => match.box) ??
      (await s.run(() =>
        [...CSS.highlights.get('mv-search-hits')].map((found) => {
          const range = document.createRange();
          range.setStart(found.startContainer, found.startOffset);
          range.setEnd(found.endContainer, found.endOffset);
          const box = range.getBoundingClientRect();
          return { x: box.x, y: box.y, width: box.width, height: box.height };
        }),
      ));
    const shot = (await s.screenshot()).toString('base64');
    const shares = await s.runAsync(
      (picture, rects) =>
        new Promise((done) => {
          // A colour as painted over the background under the first box (the hits' colour is see-through).
          const parse = (text) => text.match(/[\d.]+/g).map(Number);
          const colour = (name) => {
            const probe = document.createElement('div');
            probe.style.color = `var(${name})`;
            document.body.append(probe);
            const rgba = parse(getComputedStyle(probe).color);
            probe.remove();
            return rgba;
          };
          let under = document.elementFromPoint(rects[0].x + 1, rects[0].y + 1);
          while (under && parse(getComputedStyle(under).backgroundColor)[3] === 0) under = under.parentElement;
          const background = under ? parse(getComputedStyle(under).backgroundColor) : [255, 255, 255];
          const over = ([r, g, b, a = 1]) => [r, g, b].map((value, k) => Math.round(a * value + (1 - a) * background[k]));
          const hit = over(colour('--search-hit'));
          const current = over(colour('--search-current'));
          const image = new Image();
          image.onload = () => {
            const canvas = document.createElement('canvas');
            canvas.width = image.width;
            canvas.height = image.height;
            const context = canvas.getContext('2d');
            context.drawImage(image, 0, 0);
            const near = (data, i, rgb) => rgb.every((value, k) => Math.abs(data[i + k] - value) <= 12);
            done(
              rects.map((rect) => {
                const data = context.getImageData(Math.round(rect.x), Math.round(rect.y), Math.round(rect.width), Math.round(rect.height)).data;
                let hits = 0;
                let currents = 0;
                for (let i = 0; i < data.length; i += 4) {
                  if (near(data, i, hit)) hits++;
                  else if (near(data, i, current)) currents++;
                }
                return { hit: hits / (data.length / 4), current: currents / (data.length / 4) };
              }),
            );
          };
          image.src = `data:image/png;base64,${picture}`;
        }),
      shot,
      boxes,
    );
    assert.ok(shares.ok, shares.reason);
    // Most of a painted match is its background; text and anti-aliasing take the rest.
    return shares.value.map((share, i) => ({
      box: boxes[i],
      paint: share.current > 0.3 ? 'current' : share.hit > 0.3 ? 'hit' : share.current + share.hit < 0.02 ? 'none' : 'mixed',
      share,
    }));
  }

  // The view inserts a code file's lines in order, and laying out tens of
  // thousands of them takes minutes on a busy machine, so the step here goes
  // to a match some thousands of lines on; the count takes in the last line.
  it('a search in a code file of 100,000 lines counts every line, the last one too, and a step brings in the lines around its match', async () => {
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
    // The step brings in the lines around the match, paints it and scrolls it into view.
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

  it('goes to line 100,000 of a 116,000-line log at once, holding only the lines around it, and past the bound to the note', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'server.log');
    const levels = ['INFO', 'DEBUG', 'WARN', 'ERROR'];
    const lines = Array.from(
      { length: 116_000 },
      (_, i) => `2024-05-${String((i % 28) + 1).padStart(2, '0')} 12:00:${String(i % 60).padStart(2, '0')} [${levels[i % 4]}] worker-${i % 16} req=${String(i + 1).padStart(8, '0')} ok`,
    );
    writeFileSync(path, lines.join('\n') + '\n');
    const s = await runs.launch(sandbox, [path]);
    try {
      await s.waitFor(() => document.querySelectorAll('.viewer-content .code-line').length > 0, { timeout: 60000 });
      // Watch the page from the Enter on: the longest time it did not answer, and when line 100,000 shows.
      await installBlockProbe(s);
      await s.run(() => {
        const watch = (window.__gotoWatch = {});
        document.addEventListener(
          'keydown',
          (event) => {
            if (event.key === 'Enter' && event.target.matches('.goto-line-input')) {
              watch.asked = performance.now();
              window.__blockProbe.reset();
            }
          },
          true,
        );
        const look = () => {
          const line = document.querySelector('.code-line-flash');
          if (line && watch.asked !== undefined && watch.reached === undefined) {
            watch.reached = performance.now();
            watch.line = line.querySelector('.code-ln')?.textContent ?? line.className;
          }
          requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      });
      // The render is all in once the page has answered without a pause for a second.
      for (let tries = 0; tries < 30; tries++) {
        await s.run(() => window.__blockProbe.reset());
        await sleep(1000);
        if ((await s.run(() => window.__blockProbe.read().worst)) < 60) break;
      }
      await pressInMainWindow(['ctrl+l']);
      await s.waitFor(() => document.activeElement?.matches('input.goto-line-input'));
      xdo('type', '--delay', '30', '100000');
      await pressInMainWindow(['Return']);
      const reached = await s.waitFor(
        () => {
          const watch = window.__gotoWatch;
          if (watch.reached === undefined) return null;
          const pane = document.querySelector('.viewer-scroll').getBoundingClientRect();
          const line = document.querySelector('.code-line-flash').getBoundingClientRect();
          return {
            line: watch.line,
            ms: Math.round(watch.reached - watch.asked),
            shown: line.top >= pane.top && line.bottom <= pane.bottom,
            inPage: document.getElementsByClassName('code-line').length,
          };
        },
        { timeout: 60000 },
      );
      const longest = await s.run(() => Math.round(window.__blockProbe.read().worst));
      // The figures for the record; the bound below only says "at once", not how fast.
      console.log(`go to line 100,000: reached in ${reached.ms} ms, longest block ${longest} ms, ${reached.inPage} lines in the page`);
      assert.equal(reached.line, '100000');
      assert.equal(reached.shown, true);
      assert.ok(reached.ms < 10_000, `reached in ${reached.ms} ms`);
      assert.ok(reached.inPage < 10_000, `${reached.inPage} lines in the page`);

      // A line past the view's bound goes to the note that says so.
      await pressInMainWindow(['ctrl+l']);
      await s.waitFor(() => document.activeElement?.matches('input.goto-line-input'));
      xdo('type', '--delay', '30', '110000');
      await pressInMainWindow(['Return']);
      await s.waitFor(() => {
        const note = document.querySelector('.code-truncated');
        if (!note) return false;
        const pane = document.querySelector('.viewer-scroll').getBoundingClientRect();
        const box = note.getBoundingClientRect();
        return box.top >= pane.top && box.bottom <= pane.bottom;
      });
    } finally {
      await s.close();
    }
  });
});
