// What floats over the document never hides it, in the real program with the
// X keyboard and pointer: a zoomed picture can be scrolled and dragged to each
// of its corners, the last line of a long code file and of the editor come
// clear of the corner controls, the search bar and the error banner keep off
// the tabs, and the open-files list off the outline toggle. Beside them the
// small view faults: the scroll bar's room kept in a short document, Escape in
// a settings number being typed, a broken video, a broken picture replaced by
// a good one.
import { randomBytes } from 'node:crypto';
import { writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { png, pngOfRows, readPng } from './lib/png.mjs';
import { programs } from './lib/wd.mjs';
import { closeAndWait, dragWithPointer, pressInMainWindow, xdo } from './lib/x11.mjs';

const BAR = 200;

/** A 4000 × 3000 grey picture with black bars BAR px wide along its top and left edges. */
function barsPicture() {
  const width = 4000;
  const black = Buffer.alloc(width * 4);
  const row = Buffer.alloc(width * 4);
  for (let x = 0; x < width; x++) {
    black.writeUInt32BE(0x000000ff, x * 4);
    row.writeUInt32BE(x < BAR ? 0x000000ff : 0xc8c8c8ff, x * 4);
  }
  return pngOfRows(width, 3000, (y) => (y < BAR ? black : row));
}

/** In the page: the boxes that decide what is covered, in client pixels. */
function boxes() {
  const box = (element) => {
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  };
  const pane = document.querySelector('.viewer-image, .viewer-scroll, .cm-scroller');
  const inner = pane && box(pane);
  if (inner) {
    // The part scrolled content shows in: less the scroll bars.
    inner.right = inner.left + pane.clientWidth;
    inner.bottom = inner.top + pane.clientHeight;
  }
  const pills = [...document.querySelectorAll('.corner-controls, .corner-controls-left')].map(box);
  return {
    pane: inner,
    scroll: pane && { left: pane.scrollLeft, top: pane.scrollTop, width: pane.scrollWidth, height: pane.scrollHeight },
    picture: box(document.querySelector('.viewer-image img')),
    pillsTop: Math.min(...pills.map((p) => p.top)),
    zoom: document.querySelector('.zoom-label')?.textContent,
  };
}

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const isBlack = ([r, g, b]) => r < 40 && g < 40 && b < 40;

describe('nothing covered, everything in reach', () => {
  const runs = programs('tovrin-reach-');
  after(() => runs.cleanUp());

  it('shows each edge of a picture at 300 % when it is scrolled or dragged to that corner, above the corner controls', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'bars.png');
    writeFileSync(path, barsPicture());
    const s = await runs.launch(sandbox, [path]);
    try {
      await s.waitFor(() => {
        const img = document.querySelector('.viewer-image img');
        return img && img.complete && img.naturalWidth === 4000 && img.style.width !== '';
      });
      await pressInMainWindow(Array(12).fill('ctrl+equal'));
      await s.waitFor(() => document.querySelector('.zoom-label')?.textContent === '300%');
      const win = await s.cmd('GET', '/window/rect');

      // Each edge of the corner reached is inside the pane, its bar read back
      // from the screen, and the bottom edge clear of the corner controls.
      const check = async (corner, how) => {
        const at = await s.run(boxes);
        const { pane, picture } = at;
        const label = `${corner} by ${how}: ${JSON.stringify(at)}`;
        const middle = { x: (pane.left + pane.right) / 2, y: (pane.top + at.pillsTop) / 2 };
        // Half the bar's width as shown.
        const inBar = (BAR * (picture.right - picture.left)) / 4000 / 2;
        const points = {
          ...(corner.includes('left') ? { left: [pane.left + inBar, middle.y] } : {}),
          ...(corner.includes('top') ? { top: [middle.x, pane.top + inBar] } : {}),
        };
        // The scroll is read at once; the frame showing it may come a little later.
        let shot = null;
        for (let i = 0; i < 10; i++) {
          shot = readPng(await s.screenshot());
          if (Object.values(points).every(([x, y]) => isBlack(shot.at(x, y)))) break;
          await sleep(100);
        }
        if (corner.includes('left')) {
          assert.ok(picture.left >= pane.left - 0.5 && picture.left <= pane.left + 0.5, label);
          assert.ok(isBlack(shot.at(...points.left)), `left bar on screen, ${label}`);
        } else {
          assert.ok(Math.abs(picture.right - pane.right) <= 0.5, label);
        }
        if (corner.includes('top')) {
          assert.ok(picture.top >= pane.top - 0.5 && picture.top <= pane.top + 0.5, label);
          assert.ok(isBlack(shot.at(...points.top)), `top bar on screen, ${label}`);
        } else {
          assert.ok(picture.bottom <= at.pillsTop, `bottom edge above the corner controls, ${label}`);
        }
      };

      const corners = ['top left', 'top right', 'bottom right', 'bottom left'];
      for (const corner of corners) {
        await s.run((right, bottom) => {
          const pane = document.querySelector('.viewer-image');
          pane.scrollLeft = right ? pane.scrollWidth : 0;
          pane.scrollTop = bottom ? pane.scrollHeight : 0;
        }, corner.includes('right'), corner.includes('bottom'));
        await check(corner, 'scrolling');
      }

      // The content follows the pointer: to reach the left, drag to the right.
      for (const corner of corners) {
        for (let i = 0; i < 8; i++) {
          const { pane, scroll, pillsTop } = await s.run(boxes);
          const max = { left: scroll.width - (pane.right - pane.left), top: scroll.height - (pane.bottom - pane.top) };
          const wantLeft = corner.includes('right') ? max.left : 0;
          const wantTop = corner.includes('bottom') ? max.top : 0;
          if (Math.abs(scroll.left - wantLeft) < 1 && Math.abs(scroll.top - wantTop) < 1) break;
          // Across the pane on each axis still short of its end; along it on one that is there.
          const span = (low, high, scrolled, want) =>
            Math.abs(scrolled - want) < 1 ? [(low + high) / 2, (low + high) / 2] : want > scrolled ? [high, low] : [low, high];
          const [fromX, toX] = span(pane.left + 40, pane.right - 40, scroll.left, wantLeft);
          const [fromY, toY] = span(pane.top + 40, pillsTop - 20, scroll.top, wantTop);
          await dragWithPointer(
            { x: Math.round(win.x + fromX), y: Math.round(win.y + fromY) },
            { x: Math.round(win.x + toX), y: Math.round(win.y + toY) },
            { steps: 6, pause: 30 },
          );
        }
        await check(corner, 'dragging');
      }

      // A zoom step keeps the same point of the picture at the top left corner.
      const before = await s.run(() => {
        const pane = document.querySelector('.viewer-image');
        pane.scrollLeft = 700;
        pane.scrollTop = 500;
        return { left: pane.scrollLeft, top: pane.scrollTop, width: pane.scrollWidth, height: pane.scrollHeight };
      });
      await pressInMainWindow(['ctrl+minus']);
      await s.waitFor(() => document.querySelector('.zoom-label')?.textContent === '273%');
      const kept = (await s.run(boxes)).scroll;
      assert.ok(Math.abs(kept.left - (before.left * kept.width) / before.width) <= 1, JSON.stringify({ before, kept }));
      assert.ok(Math.abs(kept.top - (before.top * kept.height) / before.height) <= 1, JSON.stringify({ before, kept }));
    } finally {
      await closeAndWait(s);
    }
  });

  it('brings the last line of a long code file and of the editor above the corner controls, and keeps floating bars off the tabs and the list', async () => {
    const sandbox = runs.sandbox();
    const line = (i) => `def step_${i}(x):  # line ${i}, long enough to reach well past the middle of the pane`;
    const code = Array.from({ length: 400 }, (_, i) => line(i + 1)).join('\n') + '\n';
    const names = Array.from({ length: 9 }, (_, i) => `note-${i + 1}.md`);
    const paths = names.map((name) => join(sandbox.files, name));
    for (const path of paths) writeFileSync(path, '# A note\n\nSome text.\n');
    const codePath = join(sandbox.files, 'long.py');
    writeFileSync(codePath, code);
    const s = await runs.launch(sandbox, [...paths, codePath]);
    try {
      // The code view scrolled to its end.
      await s.waitFor(() => document.querySelectorAll('.code-line').length === 401);
      const view = await s.run(() => {
        const pane = document.querySelector('.viewer-scroll');
        pane.scrollTop = pane.scrollHeight;
        const lines = document.querySelectorAll('.code-line');
        return { last: lines[lines.length - 1].getBoundingClientRect().bottom, width: pane.clientWidth };
      });
      const viewAt = await s.run(boxes);
      assert.ok(view.last <= viewAt.pillsTop, `last code line ${view.last} above the controls at ${viewAt.pillsTop}`);

      // The editor: the line typed at the end, then the end scrolled to.
      await pressInMainWindow(['ctrl+e']);
      const content = await s.waitFor(() => document.querySelector('.cm-content') && true);
      assert.ok(content);
      const win = await s.cmd('GET', '/window/rect');
      const middle = await s.run(() => {
        const r = document.querySelector('.cm-content').getBoundingClientRect();
        return { x: r.left + 200, y: r.top + 100 };
      });
      xdo('mousemove', Math.round(win.x + middle.x), Math.round(win.y + middle.y));
      xdo('click', 1);
      await pressInMainWindow(['ctrl+End', 'Return']);
      xdo('type', '--delay', '20', 'typed at the very end');
      await s.waitFor(() => document.querySelector('.cm-activeLine')?.textContent === 'typed at the very end');
      const typing = await s.run(() => {
        const active = document.querySelector('.cm-activeLine').getBoundingClientRect().bottom;
        const pills = [...document.querySelectorAll('.corner-controls, .corner-controls-left')].map((p) => p.getBoundingClientRect().top);
        return { active, pillsTop: Math.min(...pills) };
      });
      assert.ok(typing.active <= typing.pillsTop, `the line typed ${JSON.stringify(typing)}`);
      const end = await s.run(() => {
        const scroller = document.querySelector('.cm-scroller');
        scroller.scrollTop = scroller.scrollHeight;
        return new Promise((resolve) =>
          requestAnimationFrame(() => {
            const lines = [...document.querySelectorAll('.cm-line')];
            const pills = [...document.querySelectorAll('.corner-controls, .corner-controls-left')].map((p) => p.getBoundingClientRect().top);
            resolve({ last: lines[lines.length - 1].getBoundingClientRect().bottom, pillsTop: Math.min(...pills) });
          }),
        );
      });
      assert.ok(end.last <= end.pillsTop, `the editor's last line ${JSON.stringify(end)}`);

      // The search bar and the banner of a deleted document stand below the tabs.
      await s.click((await s.findAll('.tabbar .tab-name'))[0]);
      await s.waitFor(() => document.querySelector('.tabbar .tab.active .tab-name')?.textContent === 'note-1.md');
      // A short document keeps the scroll bar's room like a long one: its text is laid out as wide.
      const shortWidth = await s.waitFor(() => document.querySelector('.viewer-scroll h1') && document.querySelector('.viewer-scroll').clientWidth);
      assert.equal(shortWidth, view.width, 'the pane of a short document is as wide as that of a long one');
      await pressInMainWindow(['ctrl+f']);
      await s.waitFor(() => !!document.querySelector('.content-search'));
      rmSync(paths[0]);
      await s.waitFor(() => document.querySelector('.app-error-text')?.textContent === '「note-1.md」已被删除或移动', { timeout: 5000 });
      const top = await s.run(() => {
        const box = (css) => {
          const r = document.querySelector(css).getBoundingClientRect();
          return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
        };
        return { tabs: box('.tabbar-wrap'), search: box('.content-search'), banner: box('.app-error') };
      });
      assert.ok(!overlaps(top.search, top.tabs), `search bar off the tabs ${JSON.stringify(top)}`);
      assert.ok(!overlaps(top.banner, top.tabs), `banner off the tabs ${JSON.stringify(top)}`);
      assert.ok(!overlaps(top.banner, top.search), `banner off the search bar ${JSON.stringify(top)}`);

      // No entry of the open-files list lies under the outline toggle, scrolled either way.
      for (const end of [0, 1]) {
        const covered = await s.run((toEnd) => {
          const list = document.querySelector('.panel-tabs-list');
          list.scrollTop = toEnd ? list.scrollHeight : 0;
          const shown = list.getBoundingClientRect();
          const t = document.querySelector('.outline-panel .outline-toggle').getBoundingClientRect();
          // The part of each entry the list shows, against the toggle's rows.
          return [...document.querySelectorAll('.panel-tab')]
            .filter((entry) => {
              const r = entry.getBoundingClientRect();
              return Math.max(r.top, shown.top) < Math.min(r.bottom, shown.bottom, t.bottom) && Math.min(r.bottom, shown.bottom) > t.top;
            })
            .map((entry) => entry.textContent);
        }, end);
        assert.deepEqual(covered, [], `entries under the toggle with the list scrolled ${end ? 'to its end' : 'to its top'}`);
      }
    } finally {
      await closeAndWait(s);
    }
  });

  it('Escape in a settings number being typed keeps the value it had', async () => {
    const sandbox = runs.sandbox();
    const s = await runs.launch(sandbox, []);
    try {
      await s.waitFor(() => !!document.querySelector('.viewer-empty'));
      const gutter = () => getComputedStyle(document.documentElement).getPropertyValue('--gutter-left').trim();
      const before = await s.run(gutter);
      await pressInMainWindow(['ctrl+comma']);
      await s.waitFor(() => !!document.querySelector('.settings-dialog'));
      const win = await s.cmd('GET', '/window/rect');
      const field = await s.run(() => {
        const r = document.querySelectorAll('.settings-input')[1].getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2, value: document.querySelectorAll('.settings-input')[1].value };
      });
      // The keys go to the field only once a click has given it the focus (on
      // a busy machine the first click can come before the dialog takes it).
      const focused = () => document.activeElement === document.querySelectorAll('.settings-input')[1];
      for (let attempt = 1; ; attempt++) {
        xdo('mousemove', Math.round(win.x + field.x), Math.round(win.y + field.y));
        xdo('click', 1);
        try {
          await s.waitFor(focused, { timeout: 3000 });
          break;
        } catch (error) {
          if (attempt === 3) throw error;
        }
      }
      await pressInMainWindow(['ctrl+a', '9', '9']);
      await s.waitFor(() => document.querySelectorAll('.settings-input')[1]?.value === '99');
      await pressInMainWindow(['Escape']);
      await s.waitFor(() => !document.querySelector('.settings-dialog'));
      assert.equal(await s.run(gutter), before);
      assert.equal(await s.run(() => JSON.parse(localStorage.getItem('tovrin.prefs')).layout.gutterLeft), Number(field.value));
      await pressInMainWindow(['ctrl+comma']);
      await s.waitFor(() => !!document.querySelector('.settings-dialog'));
      assert.equal(await s.run(() => document.querySelectorAll('.settings-input')[1].value), field.value);
    } finally {
      await closeAndWait(s);
    }
  });

  it('keeps a short open-files list still: two entries do not make it scroll', async () => {
    const sandbox = runs.sandbox();
    const a = join(sandbox.files, 'a.md');
    const b = join(sandbox.files, 'b.txt');
    writeFileSync(a, '# A\n');
    writeFileSync(b, 'b\n');
    const s = await runs.launch(sandbox, [a, b]);
    try {
      await s.waitFor(() => document.querySelectorAll('.panel-tab').length === 2 && !!document.querySelector('.viewer-scroll'));
      const list = await s.run(() => {
        const element = document.querySelector('.panel-tabs-list');
        return { scrollHeight: element.scrollHeight, clientHeight: element.clientHeight };
      });
      assert.ok(list.scrollHeight <= list.clientHeight, `the list scrolls ${JSON.stringify(list)}`);
    } finally {
      await closeAndWait(s);
    }
  });

  it('says a broken video cannot be played, and shows a broken picture once a good one replaces it', async () => {
    const sandbox = runs.sandbox();
    const video = join(sandbox.files, 'broken.mp4');
    const picture = join(sandbox.files, 'broken.png');
    writeFileSync(video, randomBytes(4096));
    writeFileSync(picture, randomBytes(4096));
    const s = await runs.launch(sandbox, [picture, video]);
    try {
      await s.waitFor(() => document.querySelector('.viewer-video .viewer-media-error')?.textContent === 'broken.mp4视频加载失败', {
        timeout: 15000,
      });
      await s.click((await s.findAll('.tabbar .tab-name'))[0]);
      await s.waitFor(() => document.querySelector('.viewer-image-error')?.textContent === 'broken.png图片加载失败');
      writeFileSync(picture, png(300, 200));
      await s.waitFor(
        () => {
          const img = document.querySelector('.viewer-image img');
          return img && img.complete && img.naturalWidth === 300 && !document.querySelector('.viewer-image-error');
        },
        { timeout: 10000 },
      );
    } finally {
      await closeAndWait(s);
    }
  });
});
