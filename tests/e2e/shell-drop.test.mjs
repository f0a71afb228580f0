// Files dropped on the window, with a real X drag and drop: a small window of
// ours offers the paths as text/uri-list and the X pointer (xdotool) carries
// them onto the program's window.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver, makeSandbox } from './lib/wd.mjs';
import { removeSandbox } from './lib/sandbox.mjs';
import { closeAndWait, dragWithPointer } from './lib/x11.mjs';

const DRAG_SOURCE = process.env.TOVRIN_DRAG_SOURCE;

// The program's window opens at the screen's top-left corner (1200 by 800);
// the drag source sits below and to the right of it.
const SOURCE_AT = { x: 1300, y: 850 };
const PRESS = { x: 1400, y: 900 };
const DROP = { x: 600, y: 400 };

/** Starts the drag source offering `paths`; resolves once its window is up. */
function startDragSource(paths) {
  const child = spawn(DRAG_SOURCE, [String(SOURCE_AT.x), String(SOURCE_AT.y), ...paths], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let out = '';
  child.stdout.on('data', (chunk) => (out += chunk));
  const ready = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the drag source did not come up')), 10000);
    child.stdout.on('data', () => {
      if (out.includes('ready\n')) {
        clearTimeout(timer);
        resolve();
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the drag source exited (${code})`));
    });
  });
  return {
    ready,
    ended: () => out.includes('drag-end\n'),
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) return resolve();
        child.once('exit', resolve);
        child.kill('SIGTERM');
      }),
  };
}

/** Drags `paths` from the drag source onto the program's window. */
async function drop(paths) {
  const source = startDragSource(paths);
  try {
    await source.ready;
    await dragWithPointer(PRESS, DROP);
    const end = Date.now() + 5000;
    while (!source.ended() && Date.now() < end) await sleep(50);
    assert.ok(source.ended(), 'the drag finished');
  } finally {
    await source.stop();
  }
}

function shown() {
  const record = JSON.parse(localStorage.getItem('tovrin.recent') ?? 'null');
  return {
    tabs: [...document.querySelectorAll('.tabbar .tab')].map((e) => e.getAttribute('title')),
    active: document.querySelector('.tabbar .tab.active')?.getAttribute('title') ?? null,
    sidebar: !!document.querySelector('.sidebar'),
    treeRoot: document.querySelector('.toolbar-center')?.getAttribute('title') ?? '',
    folder: record?.folder ?? null,
  };
}

describe('files dropped on the window', () => {
  let sandbox;
  let driver;

  before(async () => {
    assert.ok(DRAG_SOURCE && existsSync(DRAG_SOURCE), 'TOVRIN_DRAG_SOURCE names the built e2e_drag_source program');
    sandbox = makeSandbox('tovrin-drop-');
    driver = await Driver.start(sandbox.env);
  });

  after(async () => {
    await driver?.stop();
    if (sandbox) await removeSandbox(sandbox);
  });

  it('opens the first of the dropped items: a file as a tab, a folder in the shown side panel', async () => {
    const first = join(sandbox.files, 'first dropped.md');
    const second = join(sandbox.files, 'second.md');
    const third = join(sandbox.files, '第三.txt');
    const folder = join(sandbox.files, 'notes folder');
    mkdirSync(folder);
    for (const f of [first, second, third]) writeFileSync(f, '# dropped\n');

    const s = await driver.newSession();
    try {
      await s.waitFor(() => !!document.querySelector('.viewer-empty'));
      // [dropped paths, hide the side panel first, what the window shows after the drop]
      const cases = [
        [[first, second], false, { tabs: [first], active: first, sidebar: true, treeRoot: '', folder: null }],
        [[third, first, second], false, { tabs: [first, third], active: third, sidebar: true, treeRoot: '', folder: null }],
        // A dropped folder opens in the tree and brings the hidden side panel back.
        [[folder, second], true, { tabs: [first, third], active: third, sidebar: true, treeRoot: folder, folder }],
      ];
      for (const [paths, hideSidebar, want] of cases) {
        if (hideSidebar) {
          await s.click(await s.find('.sidebar-footer .tool-btn:nth-child(1)'));
          await s.waitFor(() => !document.querySelector('.sidebar'));
        }
        await drop(paths);
        try {
          await s.waitFor(`(w) => JSON.stringify((${shown})()) === w`, { args: [JSON.stringify(want)] });
        } catch {
          assert.deepEqual(await s.run(shown), want, `after dropping ${paths.join(', ')}`);
        }
      }
    } finally {
      await closeAndWait(s);
    }
  });
});
