// Files dropped on the window, with a real X drag and drop (lib/drag.mjs).
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, makeSandbox } from './lib/wd.mjs';
import { removeSandbox } from './lib/sandbox.mjs';
import { closeAndWait } from './lib/x11.mjs';
import { DRAG_SOURCE, drop } from './lib/drag.mjs';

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
