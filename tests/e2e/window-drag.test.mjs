// The toolbar is the window's drag region: a real press on its background moves
// the window, and so does a press on the file name; a press on one of its
// buttons does not.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver, makeSandbox } from './lib/wd.mjs';
import { dragWithPointer, windowsTitled, xdo } from './lib/x11.mjs';

function windowPosition(id) {
  const out = xdo('getwindowgeometry', id);
  const match = /Position:\s*(-?\d+),(-?\d+)/.exec(out);
  return { x: Number(match[1]), y: Number(match[2]) };
}

describe('window drag region', () => {
  let sandbox;
  let driver;
  let s;
  let id;

  before(async () => {
    sandbox = makeSandbox();
    const file = join(sandbox.files, 'named.md');
    writeFileSync(file, '# named\n');
    driver = await Driver.start(sandbox.env);
    s = await driver.newSession([file]);
    await s.waitFor(() => document.querySelector('.toolbar') && document.querySelectorAll('.tabbar .tab').length === 1);
    [id] = windowsTitled('Tovrin');
    assert.ok(id, 'the main window is on the display');
  });

  after(async () => {
    await s?.close();
    await driver?.stop();
    sandbox?.remove();
  });

  // Where an element lies on the screen: the page fills the window from its
  // top-left corner.
  async function screenPoint(locate) {
    const inPage = await s.run(locate);
    const win = windowPosition(id);
    return { x: win.x + Math.round(inPage.x), y: win.y + Math.round(inPage.y), target: inPage.target };
  }

  async function dragFrom(locate) {
    const start = await screenPoint(locate);
    const before = windowPosition(id);
    await dragWithPointer(start, { x: start.x + 60, y: start.y + 40 });
    await sleep(300);
    const after = windowPosition(id);
    return { target: start.target, dx: after.x - before.x, dy: after.y - before.y };
  }

  it('moves the window from the toolbar background and the file name, not from a button', async () => {
    const background = await dragFrom(() => {
      const bar = document.querySelector('.toolbar').getBoundingClientRect();
      // Right of the centre text and left of the buttons.
      const x = bar.left + bar.width * 0.7;
      const y = bar.top + bar.height / 2;
      const hit = document.elementFromPoint(x, y);
      return { x, y, target: hit.hasAttribute('data-drag-region') };
    });
    assert.ok(background.target, 'the point lies on the drag region itself');
    // The pointer settles 2 px past the target before it is released.
    assert.ok(Math.abs(background.dx - 62) <= 1 && Math.abs(background.dy - 42) <= 1, JSON.stringify(background));

    const button = await dragFrom(() => {
      const r = document.querySelector('.toolbar button').getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, target: true };
    });
    assert.deepEqual({ dx: button.dx, dy: button.dy }, { dx: 0, dy: 0 });

    const name = await dragFrom(() => {
      const centre = document.querySelector('.toolbar [data-drag-region]:not(.toolbar)') ?? document.querySelector('.toolbar');
      const text = [...centre.querySelectorAll('*')].find((e) => e.textContent === 'named.md' && !e.hasAttribute('data-drag-region'));
      const r = text.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, target: true };
    });
    assert.ok(Math.abs(name.dx - 62) <= 1 && Math.abs(name.dy - 42) <= 1, JSON.stringify(name));
  });
});
