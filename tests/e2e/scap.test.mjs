// A Scapple whiteboard in the real program: drawn as notes, a shape and links,
// hostile text shown as text, zoomed by the real wheel within 1 to 10 and
// panned by dragging with the real pointer. The board is written here.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { programs } from './lib/wd.mjs';
import { scapBoard } from './lib/scap.mjs';
import { xdo } from './lib/x11.mjs';

const BOARD = `<?xml version="1.0" encoding="UTF-8"?>
<ScappleDocument Version="1.0" ID="0">
  <Notes>
    <Note ID="1" FontSize="13.0" Position="100,100" Width="120">
      <Appearance><Alignment>Center</Alignment><Fill>0.85 0.93 1.0</Fill><Border Weight="1">0.2 0.4 0.8</Border></Appearance>
      <String>Plan the garden</String>
      <ConnectedNoteIDs>2-3</ConnectedNoteIDs>
      <PointsToNoteIDs>2</PointsToNoteIDs>
    </Note>
    <Note ID="2" FontSize="13.0" Position="360,60" Width="140">
      <String>Buy seeds 种子 and a very long line that wraps</String>
      <ConnectedNoteIDs>1</ConnectedNoteIDs>
    </Note>
    <Note ID="3" FontSize="13.0" Position="300,240" Width="160">
      <String>&lt;img src=x onerror="window.__scapHit=1"&gt;&lt;script&gt;window.__scapHit=2&lt;/script&gt;</String>
      <ConnectedNoteIDs>1-2, 10-2000000000</ConnectedNoteIDs>
    </Note>
  </Notes>
  <BackgroundShapes>
    <Shape ID="9" Position="230,150" Width="420" Height="300"><Appearance><Fill>0.9 0.8 0.6</Fill></Appearance></Shape>
  </BackgroundShapes>
  <NoteStyles><Style><Note ID="1"><String>a template, never drawn</String></Note></Style></NoteStyles>
</ScappleDocument>
`;

describe('the Scapple whiteboard', () => {
  const runs = programs('tovrin-scap-');
  after(() => runs.cleanUp());

  it('draws the board, zooms it by the wheel within 1 to 10 and pans it by dragging', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'garden.scap');
    writeFileSync(path, BOARD);
    const s = await runs.launch(sandbox, [path]);
    try {
      const drawn = await s.waitFor(
        () => {
          const svg = document.querySelector('.viewer-scroll .scap-content .scap-canvas svg');
          if (!svg) return null;
          return {
            texts: [...svg.querySelectorAll('text')].map((t) => t.textContent),
            links: [...svg.querySelectorAll('line')].map((l) => l.getAttribute('class') + ' ' + (l.getAttribute('marker-end') ?? '-')),
            shapes: svg.querySelectorAll(':scope > rect').length,
            scripts: document.querySelectorAll('.scap-canvas script, .scap-canvas img').length,
            hit: window.__scapHit ?? null,
            width: document.querySelector('.scap-canvas').getBoundingClientRect().width,
            svgHeight: svg.getBoundingClientRect().height,
          };
        },
        { timeout: 20000 },
      );
      assert.equal(drawn.texts[0], 'Plan the garden');
      assert.ok(drawn.texts.some((t) => t.includes('种子')));
      assert.ok(drawn.texts.length > 4, 'long notes wrap: ' + JSON.stringify(drawn.texts));
      assert.ok(drawn.texts.join('').includes('<img src=x onerror="window.__scapHit=1"><script>'), JSON.stringify(drawn.texts));
      assert.ok(!drawn.texts.some((t) => t.includes('template')));
      assert.deepEqual(drawn.links.sort(), ['scap-link -', 'scap-link -', 'scap-link scap-arrow url(#scap-arrow-head)'].sort());
      assert.equal(drawn.shapes, 1);
      assert.equal(drawn.scripts, 0);
      assert.equal(drawn.hit, null);
      assert.ok(drawn.width > 300 && drawn.width <= 1100, JSON.stringify(drawn));
      assert.ok(drawn.svgHeight > 100, JSON.stringify(drawn));

      // The real wheel, on the X display, over the pane.
      const win = await s.cmd('GET', '/window/rect');
      const middle = await s.run(() => {
        const r = document.querySelector('.viewer-scroll').getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      xdo('mousemove', Math.round(win.x + middle.x), Math.round(win.y + middle.y));
      const canvasWidth = () => s.run(() => document.querySelector('.scap-canvas').getBoundingClientRect().width);
      const wheelUntil = async (button, done) => {
        for (let i = 0; i < 200; i++) {
          const width = await canvasWidth();
          if (done(width)) return width;
          xdo('click', button);
          await sleep(20);
        }
        return canvasWidth();
      };
      const top = await wheelUntil(4, (width) => width >= 11000);
      assert.equal(top, 11000);
      for (let i = 0; i < 5; i++) xdo('click', 4);
      await sleep(300);
      assert.equal(await canvasWidth(), 11000, 'zoom stops at 10');

      // Panning: a drag with the primary button, the content following the pointer.
      const start = await s.run(() => {
        const pane = document.querySelector('.viewer-scroll');
        pane.scrollLeft = 4000;
        pane.scrollTop = 1500;
        return { left: pane.scrollLeft, top: pane.scrollTop };
      });
      assert.deepEqual(start, { left: 4000, top: 1500 });
      const x = Math.round(win.x + middle.x);
      const y = Math.round(win.y + middle.y);
      xdo('mousemove', x, y);
      await sleep(100);
      xdo('mousedown', 1);
      await sleep(100);
      for (let i = 1; i <= 6; i++) {
        xdo('mousemove', x - 20 * i, y - 10 * i);
        await sleep(50);
      }
      // Input reaches the page a little later than the commands that sent it.
      const during = await s.waitFor(() => {
        const pane = document.querySelector('.viewer-scroll');
        return pane.classList.contains('scap-dragging') && { cursor: getComputedStyle(document.querySelector('.scap-content')).cursor };
      });
      assert.equal(during.cursor, 'grabbing');
      xdo('mouseup', 1);
      const panned = await s.waitFor(() => {
        const pane = document.querySelector('.viewer-scroll');
        return !pane.classList.contains('scap-dragging') && { left: pane.scrollLeft, top: pane.scrollTop };
      });
      assert.deepEqual(panned, { left: start.left + 120, top: start.top + 60 });

      // Back down to 1, where it stays: the canvas as wide as the column again.
      const bottom = await wheelUntil(5, (width) => width === drawn.width);
      assert.equal(bottom, drawn.width);
      for (let i = 0; i < 5; i++) xdo('click', 5);
      await sleep(300);
      assert.equal(await canvasWidth(), drawn.width, 'zoom stops at 1');
    } finally {
      await s.close();
    }
  });

  it('fills the arrowheads with the theme\'s faint text colour, light and dark', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'garden.scap');
    writeFileSync(path, BOARD);
    const s = await runs.launch(sandbox, [path]);
    try {
      await s.waitFor(() => !!document.querySelector('.scap-canvas line[marker-end]'), { timeout: 20000 });
      const colours = () =>
        s.run(() => {
          const probe = document.createElement('span');
          probe.style.color = 'var(--text-faint)';
          document.body.append(probe);
          const faint = getComputedStyle(probe).color;
          probe.remove();
          return { fill: getComputedStyle(document.querySelector('#scap-arrow-head path')).fill, faint };
        });
      // The program starts light; the theme button then makes it dark.
      await s.waitFor(() => document.documentElement.dataset.theme === 'light');
      const seen = { light: await colours() };
      await s.click(await s.find('.toolbar-right .tool-btn:nth-child(3)'));
      await s.waitFor(() => document.documentElement.dataset.theme === 'dark');
      seen.dark = await colours();
      for (const theme of ['light', 'dark']) assert.equal(seen[theme].fill, seen[theme].faint, theme);
      assert.notEqual(seen.light.faint, seen.dark.faint, 'the two themes differ');
    } finally {
      await s.close();
    }
  });

  it('names a file that is not a whiteboard, one without notes and one with too many', async () => {
    const sandbox = runs.sandbox();
    const files = {
      'broken.scap': ['<ScappleDocument><Note>', /^(不是有效的 Scapple 文件（无法解析为白板 XML）|Not a valid Scapple file \(cannot parse as whiteboard XML\))$/],
      'empty.scap': ['<ScappleDocument><NoteStyles><Note/></NoteStyles></ScappleDocument>', /^(白板中没有可显示的便签|No notes to display on the whiteboard)$/],
      'crowded.scap': [scapBoard({ notes: 10_001 }), /^(Scapple 文件过大，无法显示（便签过多）|Scapple file too large to display \(too many notes\))$/],
    };
    for (const [name, [text]] of Object.entries(files)) writeFileSync(join(sandbox.files, name), text);
    const s = await runs.launch(sandbox, Object.keys(files).map((name) => join(sandbox.files, name)));
    try {
      await s.waitFor(() => document.querySelectorAll('.tabbar .tab').length === 3);
      const tabs = await s.findAll('.tabbar .tab-name');
      for (const [at, [name, [, message]]] of Object.entries(files).entries()) {
        await s.click(tabs[at]);
        const shown = await s.waitFor(
          (n) =>
            document.querySelector('.tabbar .tab.active .tab-name')?.textContent === n &&
            document.querySelector('.scap-content .drawio-error')?.textContent,
          { args: [name], timeout: 20000 },
        );
        assert.match(shown, message, name);
      }
    } finally {
      await s.close();
    }
  });
});
