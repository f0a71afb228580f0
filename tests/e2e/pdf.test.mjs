// PDF documents in the real program, with real keys and pointer: a page whose
// picture is too large to decode says so while the view keeps answering; a
// page wider than the column, or zoomed past it, is reachable to its left edge;
// zooming, by keys or by Control and the wheel, keeps the page being read
// under the top of the view; the page indicator and the zoom controls are both
// in reach in every window size; a PDF that cannot be opened looks like a
// picture that cannot.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { expectSoon } from './lib/app.mjs';
import { bigPicturePdf, textPdf } from './lib/pdf.mjs';
import { programs } from './lib/wd.mjs';
import { pressInMainWindow, windowsTitled, xdo } from './lib/x11.mjs';

/**
 * Twelve A4 pages of numbered lines, page 3 in landscape twice as wide; each
 * page's first line names it, page 3's its left edge.
 */
const mixedPdf = () =>
  textPdf(
    12,
    (i) => [i === 3 ? 'Left edge of the landscape page' : `Page ${i} top`, ...Array.from({ length: 30 }, (_, k) => `line ${k + 1} of page ${i}`)],
    (i) => (i === 3 ? [1190, 842] : [595, 842]),
  );

/** The column's box on the screen and where its pages are: left edges, in window pixels. */
function column() {
  const pane = document.querySelector('.viewer-pdf');
  const box = pane.getBoundingClientRect();
  const x = window.screenX + (window.outerWidth - window.innerWidth);
  const y = window.screenY + (window.outerHeight - window.innerHeight);
  return { left: box.left, top: box.top, right: box.left + pane.clientWidth, bottom: box.top + pane.clientHeight, screenX: x, screenY: y, scrollLeft: pane.scrollLeft };
}

/** The page box under the column's top edge (its index) and how far into it that edge lies, as a fraction of its height. */
function pageAtTop() {
  const pane = document.querySelector('.viewer-pdf').getBoundingClientRect();
  for (const box of document.querySelectorAll('.pdf-page')) {
    const rect = box.getBoundingClientRect();
    if (rect.top <= pane.top && rect.bottom > pane.top) return { page: Number(box.dataset.page), into: (pane.top - rect.top) / rect.height };
  }
  return null;
}

/**
 * Waits until the column has stopped scrolling and its pages have stopped
 * moving (a zoom lays them out again as they are drawn), i.e. three readings
 * 250 ms apart agree, and returns its `pageAtTop`; fails after `timeout` ms
 * with the last reading.
 */
async function settled(s, { timeout = 20000 } = {}) {
  const end = Date.now() + timeout;
  let last = null;
  let same = 0;
  while (Date.now() < end) {
    const now = JSON.stringify([await s.run(() => document.querySelector('.viewer-pdf').scrollTop), await s.run(pageAtTop)]);
    same = now === last ? same + 1 : 0;
    if (same === 2) return JSON.parse(now)[1];
    last = now;
    await sleep(250);
  }
  throw new Error(`the column did not hold still within ${timeout} ms; last [scrollTop, pageAtTop]: ${last}`);
}

/** Turns the real wheel over the column `clicks` times: 4 up, 5 down, 6 left, 7 right. */
async function wheel(s, button, clicks) {
  const c = await s.run(column);
  xdo('mousemove', Math.round(c.screenX + (c.left + c.right) / 2), Math.round(c.screenY + (c.top + c.bottom) / 2));
  xdo('click', '--repeat', clicks, '--delay', 15, button);
}

describe('PDF viewer', () => {
  const runs = programs('tovrin-pdf-');
  after(() => runs.cleanUp());

  it('leaves out a picture too large to decode, says so on its page, and keeps answering', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'huge-picture.pdf');
    // 30000 × 30000 pixels, one bit each: 110 KB on disk, 3.6 GB as a canvas picture.
    writeFileSync(path, await bigPicturePdf(30000, 30000, { components: 1, bits: 1 }));
    const s = await runs.launch(sandbox, [path]);
    try {
      const note = () => document.querySelector('.pdf-page[data-page="0"] .pdf-page-note')?.textContent;
      assert.equal(await s.waitFor(note, { timeout: 20000 }), '此页有图片过大，未显示');
      const width = () => Math.round(document.querySelector('.pdf-page[data-page="0"]').getBoundingClientRect().width);
      const before = await s.run(width);
      await pressInMainWindow(['ctrl+equal']);
      await expectSoon(s, () => document.querySelector('.zoom-label')?.textContent, '110%');
      await expectSoon(s, width, Math.round(before * 1.1));
      assert.equal(await s.waitFor(note), '此页有图片过大，未显示');
    } finally {
      await s.close();
    }
  });

  /** The program showing the mixed PDF (portrait pages and a landscape page 3). */
  async function launchMixed() {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'mixed.pdf');
    writeFileSync(path, mixedPdf());
    return runs.launch(sandbox, [path]);
  }

  it('lets the reader reach the left edge of a page wider than the column, and of a zoomed page', async () => {
    const s = await launchMixed();
    try {
      await s.waitFor(() => document.querySelector('.pdf-page[data-page="0"] .pdf-text span'), { timeout: 20000 });
      // Page 3 brought to the top; drawn, it takes its own width, twice the column's.
      await s.run(() => {
        const pane = document.querySelector('.viewer-pdf');
        pane.scrollTop = document.querySelector('.pdf-page[data-page="2"]').offsetTop - pane.offsetTop;
      });
      const sizes = await s.waitFor(() => {
        const pane = document.querySelector('.viewer-pdf');
        const page = document.querySelector('.pdf-page[data-page="2"]');
        return page.querySelector('.pdf-text span') && page.offsetWidth > pane.clientWidth ? { page: page.offsetWidth, pane: pane.clientWidth } : null;
      });
      assert.ok(sizes.page > 1.8 * sizes.pane, JSON.stringify(sizes));
      await wheel(s, 7, 10);
      await s.waitFor(() => document.querySelector('.viewer-pdf').scrollLeft > 0);
      await wheel(s, 6, 40);
      await s.waitFor(() => document.querySelector('.viewer-pdf').scrollLeft === 0);
      // The page's left edge and the start of its first line are in the column, and under the pointer's reach.
      const edge = await s.run(() => {
        const pane = document.querySelector('.viewer-pdf').getBoundingClientRect();
        const page = document.querySelector('.pdf-page[data-page="2"]').getBoundingClientRect();
        const span = [...document.querySelectorAll('.pdf-page[data-page="2"] .pdf-text span')].find((e) => e.textContent.startsWith('Left edge'));
        const text = span.getBoundingClientRect();
        const hit = document.elementFromPoint(text.left + 2, text.top + text.height / 2);
        return { pageLeft: page.left - pane.left, textLeft: text.left - pane.left, hit: hit === span };
      });
      assert.deepEqual(edge, { pageLeft: 16, textLeft: edge.textLeft, hit: true });
      assert.ok(edge.textLeft > 16, JSON.stringify(edge));

      // Page 1 at 161 %: wider than the column, its left edge reachable as well.
      await s.run(() => (document.querySelector('.viewer-pdf').scrollTop = 0));
      for (let i = 0; i < 5; i++) await pressInMainWindow(['ctrl+equal']);
      await expectSoon(s, () => document.querySelector('.zoom-label')?.textContent, '161%');
      await wheel(s, 6, 40);
      await s.waitFor(() => document.querySelector('.viewer-pdf').scrollLeft === 0);
      const zoomed = await s.run(() => {
        const pane = document.querySelector('.viewer-pdf');
        const page = document.querySelector('.pdf-page[data-page="0"]').getBoundingClientRect();
        return { left: page.left - pane.getBoundingClientRect().left, wider: page.width > pane.clientWidth };
      });
      assert.deepEqual(zoomed, { left: 16, wider: true });
    } finally {
      await s.close();
    }
  });

  /** Puts the top of the column `into` (a fraction of its height) into page `index` (from 0). */
  const placeAt = (s, index, into) =>
    s.run(
      (i, fraction) => {
        const pane = document.querySelector('.viewer-pdf');
        const page = document.querySelector(`.pdf-page[data-page="${i}"]`);
        pane.scrollTop = page.offsetTop - pane.offsetTop + page.offsetHeight * fraction;
      },
      index,
      into,
    );

  const indicator = () => document.querySelector('.pdf-page-indicator')?.textContent;
  const zoomLabel = () => document.querySelector('.zoom-label')?.textContent;

  it('keeps the page being read under the top of the view across zooming, and the indicator with it', async () => {
    const s = await launchMixed();
    try {
      await s.waitFor(() => document.querySelector('.pdf-page[data-page="0"] .pdf-text span'), { timeout: 20000 });
      await placeAt(s, 5, 0.3);
      const before = await settled(s);
      assert.equal(before.page, 5, JSON.stringify(before));
      assert.ok(Math.abs(before.into - 0.3) < 0.02, JSON.stringify(before));
      await expectSoon(s, indicator, '6 / 12');
      for (let i = 0; i < 4; i++) await pressInMainWindow(['ctrl+equal']);
      await expectSoon(s, zoomLabel, '146%');
      const after = await settled(s);
      assert.equal(after.page, 5, JSON.stringify({ before, after }));
      assert.ok(Math.abs(after.into - before.into) < 0.01, JSON.stringify({ before, after }));
      assert.equal(await s.run(indicator), '6 / 12');
      // And back out: still page 6.
      for (let i = 0; i < 6; i++) await pressInMainWindow(['ctrl+minus']);
      await expectSoon(s, zoomLabel, '83%');
      const out = await settled(s);
      assert.equal(out.page, 5, JSON.stringify({ before, out }));
      assert.equal(await s.run(indicator), '6 / 12');
    } finally {
      await s.close();
    }
  });

  it('zooms with Control and the real wheel, keeping the page being read under the top of the view', async () => {
    const s = await launchMixed();
    try {
      await s.waitFor(() => document.querySelector('.pdf-page[data-page="0"] .pdf-text span'), { timeout: 20000 });
      await placeAt(s, 5, 0.3);
      const before = await settled(s);
      assert.equal(before.page, 5, JSON.stringify(before));
      xdo('keydown', 'ctrl');
      try {
        await wheel(s, 4, 3);
      } finally {
        xdo('keyup', 'ctrl');
      }
      const zoomed = await s.waitFor(() => (document.querySelector('.zoom-label')?.textContent !== '100%' ? document.querySelector('.zoom-label').textContent : null));
      assert.ok(parseInt(zoomed, 10) > 100, `zoomed in to ${zoomed}`);
      const after = await settled(s);
      assert.equal(after.page, 5, JSON.stringify({ before, after }));
      assert.ok(Math.abs(after.into - before.into) < 0.01, JSON.stringify({ before, after }));
      assert.equal(await s.run(indicator), '6 / 12');
    } finally {
      await s.close();
    }
  });

  it('keeps the page indicator and the zoom controls apart, each under the pointer at its own centre', async () => {
    const s = await launchMixed();
    try {
      await s.waitFor(() => document.querySelector('.pdf-page-indicator'), { timeout: 20000 });
      const [id] = windowsTitled('Tovrin');
      // The initial size, the smallest the window takes (800 × 500) and a large one.
      for (const size of [null, [800, 500], [1550, 980]]) {
        if (size) {
          const before = await s.run(() => window.innerWidth);
          xdo('windowsize', '--sync', id, ...size);
          await s.waitFor((w) => window.innerWidth !== w, { args: [before] });
          await sleep(300);
        }
        const hits = await s.run(() => {
          const centre = (element) => {
            const box = element.getBoundingClientRect();
            return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
          };
          const indicator = document.querySelector('.pdf-page-indicator');
          const zoom = document.querySelector('.corner-controls .zoom-controls');
          const at = (element) => {
            const { x, y } = centre(element);
            return element.contains(document.elementFromPoint(x, y));
          };
          return { indicator: at(indicator), zoom: at(zoom), plus: at(zoom.querySelector('.tool-btn:last-child')) };
        });
        assert.deepEqual(hits, { indicator: true, zoom: true, plus: true }, JSON.stringify(size));
      }
      // The real pointer on the zoom controls' last button zooms in.
      const plus = await s.run(() => {
        const box = document.querySelector('.corner-controls .zoom-controls .tool-btn:last-child').getBoundingClientRect();
        return { x: window.screenX + box.left + box.width / 2, y: window.screenY + (window.outerHeight - window.innerHeight) + box.top + box.height / 2 };
      });
      xdo('mousemove', Math.round(plus.x), Math.round(plus.y));
      xdo('click', 1);
      await expectSoon(s, () => document.querySelector('.zoom-label')?.textContent, '110%');
    } finally {
      await s.close();
    }
  });

  it('shows a damaged PDF the way it shows a broken picture: centred on the picture pane', async () => {
    const sandbox = runs.sandbox();
    const pdf = join(sandbox.files, 'damaged.pdf');
    const png = join(sandbox.files, 'broken.png');
    writeFileSync(pdf, '%PDF-1.4 and nothing more');
    writeFileSync(png, 'not a picture');
    const s = await runs.launch(sandbox, [png, pdf]);
    try {
      await s.waitFor(() => document.querySelectorAll('.tabbar .tab').length === 2);
      const look = async (name) => {
        const names = await s.run(() => [...document.querySelectorAll('.tabbar .tab-name')].map((e) => e.textContent));
        await s.click((await s.findAll('.tabbar .tab-name'))[names.indexOf(name)]);
        return s.waitFor(
          (n) => {
            const card = document.querySelector('.viewer-image-error:has(.viewer-image-error-name)');
            if (card?.querySelector('.viewer-image-error-name').textContent !== n) return null;
            const box = card.getBoundingClientRect();
            const pane = card.parentElement.getBoundingClientRect();
            return {
              background: getComputedStyle(card.parentElement).backgroundColor,
              pane: [pane.left, pane.top, pane.width, pane.height].map(Math.round),
              centre: [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)],
            };
          },
          { args: [name], timeout: 20000 },
        );
      };
      const picture = await look('broken.png');
      const document = await look('damaged.pdf');
      assert.deepEqual(document, picture);
      // Centred in the pane, which fills the document area.
      const [left, top, width, height] = document.pane;
      assert.ok(Math.abs(document.centre[0] - (left + width / 2)) <= 1 && Math.abs(document.centre[1] - (top + height / 2)) <= 1, JSON.stringify(document));
    } finally {
      await s.close();
    }
  });
});
