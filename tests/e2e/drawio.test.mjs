// drawio diagrams in the real program: the library draws a diagram inside the
// view's sandboxed frame and the page sizes the frame to it; a hostile diagram's
// HTML labels stay inert, its pictures elsewhere are not fetched, and even
// script run inside the frame cannot reach the command bridge. A large
// diagram is drawn in slices; one too large to draw by itself says so, leaves
// the page answering, and is drawn when asked; one whose page inflates to
// hundreds of megabytes is not drawn at all.
import { existsSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { compressedDrawioFile, drawioFile } from './lib/drawio.mjs';
import { programs } from './lib/wd.mjs';
import { expectSoon, handOver } from './lib/app.mjs';
import { dragWithPointer, pressInMainWindow } from './lib/x11.mjs';

/** Waits until the diagram view's frame has reported a drawn height; returns the frame's box. */
function waitForDrawing(s) {
  return s.waitFor(
    () => {
      const frame = document.querySelector('.drawio-canvas iframe');
      const height = frame ? parseFloat(frame.style.height) : 0;
      if (!(height > 0)) return null;
      const box = frame.getBoundingClientRect();
      return { width: box.width, height: box.height, sandbox: frame.getAttribute('sandbox') };
    },
    { timeout: 20000 },
  );
}

/** Runs `fn` inside the diagram view's frame, then comes back to the page. */
async function inFrame(s, fn, ...args) {
  const frame = await s.find('.drawio-canvas iframe');
  await s.cmd('POST', '/frame', { id: { 'element-6066-11e4-a52e-4f735466cecf': frame } });
  try {
    return await s.runAsync(fn, ...args);
  } finally {
    await s.cmd('POST', '/frame/parent', {});
  }
}

describe('drawio diagrams', () => {
  const runs = programs('tovrin-drawio-');
  after(() => runs.cleanUp());

  it('draws a small diagram in its frame, sized to the drawing', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'flow.drawio');
    writeFileSync(
      path,
      drawioFile([
        { id: 'a', label: 'Start here', x: 40, y: 40 },
        { id: 'b', label: 'Then this', x: 260, y: 40 },
        { id: 'c', label: '最后', x: 480, y: 40 },
      ]),
    );
    const s = await runs.launch(sandbox, [path]);
    try {
      const drawn = await waitForDrawing(s);
      assert.equal(drawn.sandbox, 'allow-scripts');
      const page = await s.run(() => {
        const canvas = document.querySelector('.drawio-canvas').getBoundingClientRect();
        return { canvasWidth: canvas.width, error: document.querySelector('.drawio-error')?.textContent ?? null };
      });
      assert.equal(page.error, null);
      // Fitted to the column: the frame is as wide as the canvas inside its border.
      assert.ok(Math.abs(drawn.width - (page.canvasWidth - 2)) <= 1, JSON.stringify({ drawn, page }));
      // Three boxes 600 px across fitted into the column keep their proportions: wider than tall.
      assert.ok(drawn.height > 60 && drawn.height < drawn.width, JSON.stringify(drawn));
      const inside = await inFrame(s, () => ({
        origin: self.origin,
        labels: document.getElementById('diagram').textContent,
        svg: !!document.querySelector('#diagram svg'),
      }));
      assert.equal(inside.ok, true, JSON.stringify(inside));
      assert.equal(inside.value.origin, 'null', 'the frame has an opaque origin');
      assert.equal(inside.value.svg, true);
      for (const label of ['Start here', 'Then this', '最后']) assert.ok(inside.value.labels.includes(label), label);
    } finally {
      await s.close();
    }
  });

  it('zooms a diagram with Control+= to the board bounds and pans it by dragging', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'boxes.drawio');
    writeFileSync(path, drawioFile([{ id: 'a', label: 'One', x: 40, y: 40 }, { id: 'b', label: 'Two', x: 260, y: 140 }]));
    const s = await runs.launch(sandbox, [path]);
    try {
      const first = await waitForDrawing(s);
      const label = () => document.querySelector('.zoom-controls .zoom-label')?.textContent;
      await expectSoon(s, label, '100%');
      // The board family: 1.1 per step, the 24th step at 9.8505 and the 25th at the bound 10.
      for (let i = 0; i < 24; i++) await pressInMainWindow(['ctrl+equal']);
      await expectSoon(s, label, '985%');
      await pressInMainWindow(['ctrl+equal', 'ctrl+equal']);
      await expectSoon(s, label, '1000%');
      const zoomed = await waitForDrawing(s);
      assert.ok(zoomed.width > first.width * 5, JSON.stringify({ first, zoomed }));

      // Dragging with the real pointer moves the pane with it.
      const win = await s.cmd('GET', '/window/rect');
      const before = await s.run(() => {
        const pane = document.querySelector('.viewer-scroll');
        pane.scrollLeft = 1000;
        pane.scrollTop = 200;
        const r = pane.getBoundingClientRect();
        return { left: pane.scrollLeft, top: pane.scrollTop, x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      const from = { x: Math.round(win.x + before.x), y: Math.round(win.y + before.y) };
      await dragWithPointer(from, { x: from.x - 120, y: from.y - 60 });
      const after = await s.waitFor(() => {
        const pane = document.querySelector('.viewer-scroll');
        return !pane.classList.contains('scap-dragging') && pane.scrollLeft !== 1000 && { left: pane.scrollLeft, top: pane.scrollTop };
      });
      assert.ok(after.left > before.left + 60 && after.top > before.top + 20, JSON.stringify({ before, after }));

      // Going back never passes 1.
      for (let i = 0; i < 30; i++) await pressInMainWindow(['ctrl+minus']);
      await expectSoon(s, label, '100%');
    } finally {
      await s.close();
    }
  });

  it('keeps a hostile diagram inert and the command bridge out of the frame\'s reach', async () => {
    const sandbox = runs.sandbox();
    // A server on this machine standing in for the remote places a diagram may name.
    let requests = 0;
    const server = createServer((_request, response) => {
      requests += 1;
      response.end();
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    after(() => server.close());
    const remote = `http://127.0.0.1:${server.address().port}`;
    const markers = ['by-onerror', 'by-link', 'by-nested-frame', 'by-frame-script'].map((name) => join(sandbox.files, name));
    const write = (marker) =>
      `try{parent.__TOVRIN_INTERNALS__.invoke('write_file',{path:${JSON.stringify(marker)},content:'x'})}catch(e){}` +
      `try{top.__TOVRIN_INTERNALS__.invoke('write_file',{path:${JSON.stringify(marker)},content:'x'})}catch(e){}` +
      `try{top.document.title='owned'}catch(e){}`;
    const path = join(sandbox.files, 'hostile.drawio');
    writeFileSync(
      path,
      drawioFile([
        { id: 'a', label: `Picture <img src="x" onerror="${write(markers[0])}">`, x: 40, y: 40, html: true },
        { id: 'b', label: `<a href="javascript:${write(markers[1])}">Link</a>`, x: 260, y: 40, html: true },
        { id: 'c', label: `<iframe srcdoc="<script>${write(markers[2]).replace(/"/g, '&quot;')}</script>"></iframe>`, x: 480, y: 40, html: true },
        { id: 'd', label: `<img src="${remote}/label.png">`, x: 40, y: 160, html: true },
        { id: 'e', label: '', x: 260, y: 160, style: `shape=image;image=${remote}/shape.png;` },
      ]),
    );
    const s = await runs.launch(sandbox, [path]);
    try {
      await waitForDrawing(s);
      // The link is pressed from inside the frame, as a user could not (the canvas takes no pointer events).
      const clicked = await inFrame(s, () => {
        const link = document.querySelector('#diagram a');
        if (link) link.click();
        return { link: !!link, picture: !!document.querySelector('#diagram img') };
      });
      assert.deepEqual(clicked, { ok: true, value: { link: true, picture: true } });
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const page = await s.run(() => ({ title: document.title, alive: typeof window.__TOVRIN_INTERNALS__.invoke }));
      assert.notEqual(page.title, 'owned');
      assert.equal(page.alive, 'function');
      for (const marker of markers.slice(0, 3)) assert.equal(existsSync(marker), false, `${marker} was written`);
      assert.equal(requests, 0, 'the diagram reached the network');

      // Script that does run in the frame (here the driver's) finds no bridge
      // and no way to the page or the program.
      const reach = await inFrame(
        s,
        async (marker) => {
          const tries = {};
          try {
            tries.parentInternals = typeof parent.__TOVRIN_INTERNALS__;
          } catch (e) {
            tries.parentInternals = e.name;
          }
          tries.ownInternals = typeof window.__TOVRIN_INTERNALS__;
          try {
            const r = await fetch(`ipc://localhost/write_file?key=0`, {
              method: 'POST',
              body: JSON.stringify({ path: marker, content: 'x' }),
            });
            tries.fetch = r.status;
          } catch (e) {
            tries.fetch = e.name;
          }
          try {
            tries.storage = typeof localStorage.getItem('tovrin.prefs');
          } catch (e) {
            tries.storage = e.name;
          }
          return tries;
        },
        markers[3],
      );
      assert.equal(reach.ok, true, JSON.stringify(reach));
      assert.deepEqual(reach.value, {
        parentInternals: 'SecurityError',
        ownInternals: 'undefined',
        fetch: 'TypeError',
        storage: 'SecurityError',
      });
      assert.equal(existsSync(markers[3]), false, `${markers[3]} was written`);
    } finally {
      await s.close();
    }
  });

  it('answers clicks while a diagram too large to draw by itself is opened, and says why it is not drawn', async () => {
    const sandbox = runs.sandbox();
    const boxes = Array.from({ length: 2500 }, (_, i) => ({ id: `n${i}`, label: `Box ${i}`, x: (i % 50) * 180, y: Math.floor(i / 50) * 120 }));
    const large = join(sandbox.files, 'large.drawio');
    writeFileSync(large, drawioFile(boxes));
    const bomb = join(sandbox.files, 'bomb.drawio');
    writeFileSync(bomb, compressedDrawioFile(100 * 1024 * 1024));
    const s = await runs.launch(sandbox, []);
    try {
      await s.waitFor(() => !!document.querySelector('.lang-btn-text'));
      const language = await s.find('.toolbar-right .tool-btn:nth-child(1)');
      const label = () => s.run(() => document.querySelector('.lang-btn-text').textContent);
      await handOver(sandbox, [large]);
      await s.waitFor(() => document.querySelector('.tabbar .tab.active .tab-name')?.textContent === 'large.drawio');
      // Clicks while the view is made and after: each one shows at once
      // (drawing these 5,001 cells held the page for ten seconds and more).
      for (let i = 0; i < 4; i++) {
        const before = await label();
        const started = Date.now();
        await s.click(language);
        await s.waitFor((was) => document.querySelector('.lang-btn-text').textContent !== was, { args: [before], timeout: 5000 });
        const took = Date.now() - started;
        assert.ok(took < 1000, `click ${i + 1} took effect after ${took} ms`);
        await new Promise((resolve) => setTimeout(resolve, 300));
      }
      // The message of a view other than the one seen before.
      const shown = (selector) =>
        s.waitFor(
          (css) => {
            const error = document.querySelector(css);
            if (!error || error === window.__seenError) return null;
            window.__seenError = error;
            return error.textContent;
          },
          { args: [selector], timeout: 20000 },
        );
      const cells = await s.run(() => (5001).toLocaleString());
      assert.match(
        await shown('.drawio-canvas .drawio-waiting p'),
        new RegExp(`^(图表较大（${cells} 个单元），未自动绘制|Large diagram \\(${cells} cells\\), not drawn by itself)$`),
      );
      assert.equal(await s.run(() => document.querySelector('.drawio-canvas iframe')), null);

      await handOver(sandbox, [bomb]);
      await s.waitFor(() => document.querySelector('.tabbar .tab.active .tab-name')?.textContent === 'bomb.drawio');
      assert.match(await shown('.drawio-canvas .drawio-error'), /^(drawio 文件过大，无法显示（解压后过大）|drawio file too large to display \(too large once decompressed\))$/);
      assert.equal(await s.run(() => document.querySelector('.drawio-canvas button')), null);
    } finally {
      await s.close();
    }
  });

  /** Waits until the frame's page function `fn` gives something (the drawing's last slices are in), and gives that. */
  async function waitInFrame(s, fn) {
    await waitForDrawing(s);
    const end = Date.now() + 60000;
    for (;;) {
      const inside = await inFrame(s, fn);
      if (inside.ok && inside.value) return inside.value;
      if (Date.now() > end) throw new Error(`the drawing never came to ${fn}: ${JSON.stringify(inside)}`);
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }

  it('draws a network of 2,000 cells by itself, in slices, with all its boxes and their links', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'network.drawio');
    writeFileSync(path, drawioFile(Array.from({ length: 1000 }, (_, i) => ({ id: `n${i}`, label: `Host ${i}`, x: 40 + (i % 25) * 180, y: 40 + Math.floor(i / 25) * 120 }))));
    const s = await runs.launch(sandbox, [path]);
    try {
      // Its boxes come before its links in the file: the last link is the last in.
      const inside = await waitInFrame(s, () => {
        const svg = document.querySelector('#diagram svg');
        const links = svg?.querySelectorAll('path').length ?? 0;
        return links >= 999 && { labels: svg.textContent, boxes: svg.querySelectorAll('rect').length, links, width: svg.getBoundingClientRect().width };
      });
      for (const label of ['Host 0', 'Host 500', 'Host 999']) assert.ok(inside.labels.includes(label), label);
      assert.ok(inside.boxes >= 1000, JSON.stringify({ ...inside, labels: undefined }));
      // Fitted to the column: 25 boxes 180 px apart are drawn about as wide as the frame (4,500 px unfitted).
      const drawn = await waitForDrawing(s);
      assert.ok(inside.width < drawn.width * 1.1 && drawn.height > 200 && drawn.height < drawn.width * 1.5, JSON.stringify({ drawn, width: inside.width }));
      assert.equal(await s.run(() => document.querySelector('.drawio-error')), null);
    } finally {
      await s.close();
    }
  });

  it('draws a diagram too large to draw by itself when its button is pressed', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'plant.drawio');
    writeFileSync(path, drawioFile(Array.from({ length: 1600 }, (_, i) => ({ id: `n${i}`, label: `Unit ${i}`, x: (i % 40) * 180, y: Math.floor(i / 40) * 120 }))));
    const s = await runs.launch(sandbox, [path]);
    try {
      await s.waitFor(() => !!document.querySelector('.drawio-canvas button.drawio-draw'), { timeout: 20000 });
      await s.click(await s.find('.drawio-canvas button.drawio-draw'));
      await waitInFrame(s, () => document.querySelectorAll('#diagram svg path').length >= 1599 && document.getElementById('diagram').textContent.includes('Unit 1599'));
      assert.equal(await s.run(() => document.querySelector('.drawio-waiting')), null);
    } finally {
      await s.close();
    }
  });
});
