// Quick open, stepping through the folder's files and the recent items on the
// real program, driven with real X key presses: Control+P, typing and Enter
// open a file; Control+] and Control+[ step through the folder; files chosen
// in the GTK open panel are listed in the recents popover, which reopens one;
// the real pointer resting over the list leaves the keyboard's selection alone.
//
// Set TOVRIN_E2E_SHOTS to a path prefix (e.g. /tmp/shots-) to keep screenshots
// of quick open and of the recents popover for a look by eye.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver, makeSandbox } from './lib/wd.mjs';
import { removeSandbox } from './lib/sandbox.mjs';
import { openFolderInEnglish } from './lib/app.mjs';
import { chooseFileInPanel, closeAndWait, pressInMainWindow, windowsTitled, xdo } from './lib/x11.mjs';

const SHOTS = process.env.TOVRIN_E2E_SHOTS ?? '';

// The X display as drawn, overlays included.
// The frame is given a moment to reach the screen first.
const shot = async (name) => {
  await sleep(3000);
  execFileSync('import', ['-window', 'root', `${SHOTS}${name}.png`]);
};

const tabs = () => [...document.querySelectorAll('.tabbar .tab')].map((tab) => tab.getAttribute('title'));
const active = () => document.querySelector('.tabbar .tab.active')?.getAttribute('title') ?? null;

/** Waits until the page function `fn` gives `want` (compared as JSON); fails with what it gave last. */
async function expectSoon(s, fn, want, label) {
  try {
    await s.waitFor(`(w) => JSON.stringify((${fn})()) === w`, { args: [JSON.stringify(want)] });
  } catch {
    assert.deepEqual(await s.run(fn), want, label);
  }
}

describe('quick open, stepping and recent items', () => {
  let sandbox;
  let driver;
  let s;
  let root;
  const files = {};

  before(async () => {
    sandbox = makeSandbox('tovrin-quickopen-');
    driver = await Driver.start(sandbox.env);
    root = join(sandbox.files, 'work');
    mkdirSync(join(root, 'many'), { recursive: true });
    for (let i = 0; i < 40; i++) writeFileSync(join(root, 'many', `note-${String(i).padStart(2, '0')}.md`), `# Note ${i}\n`);
    for (const name of ['alpha.md', 'gamma.md', 'omega.md']) {
      files[name] = join(root, name);
      writeFileSync(files[name], `# ${name}\n`);
    }
    s = await driver.newSession();
    await openFolderInEnglish(s, root);
    await s.waitFor(() => document.querySelectorAll('.tree-row').length === 4);
  });

  after(async () => {
    if (s) await closeAndWait(s);
    await driver?.stop();
    if (sandbox) await removeSandbox(sandbox);
  });

  it('Control+P, typing and Enter open the file; Escape closes an empty query', async () => {
    await pressInMainWindow(['ctrl+p']);
    await s.waitFor(() => document.activeElement?.classList.contains('quickopen-input'));
    // With no query, the first fifty files by name, the folder's own files among them.
    assert.equal(await s.run(() => document.querySelectorAll('.quickopen-item').length), 43);
    xdo('type', '--delay', '40', 'gamm');
    await expectSoon(s, () => [...document.querySelectorAll('.quickopen-item .quickopen-name')].map((e) => e.textContent), ['gamma.md'], 'one match');
    if (SHOTS) await shot('quickopen');
    xdo('key', 'Return');
    await expectSoon(s, tabs, [files['gamma.md']], 'opened');
    assert.equal(await s.run(() => document.querySelector('.quickopen')), null);

    await pressInMainWindow(['ctrl+p']);
    await s.waitFor(() => document.activeElement?.classList.contains('quickopen-input'));
    assert.equal(await s.run(() => document.querySelector('.quickopen-input').value), '', 'each showing starts empty');
    xdo('key', 'Escape');
    await s.waitFor(() => document.querySelector('.quickopen') === null);
  });

  it('the arrow keys bring the selection into view', async () => {
    await pressInMainWindow(['ctrl+p']);
    await s.waitFor(() => document.activeElement?.classList.contains('quickopen-input'));
    for (let i = 0; i < 35; i++) xdo('key', 'Down');
    await expectSoon(s, () => document.querySelector('.quickopen-item.active .quickopen-name')?.textContent, 'note-33.md', 'selected');
    const seen = await s.run(() => {
      const list = document.querySelector('.quickopen-list').getBoundingClientRect();
      const row = document.querySelector('.quickopen-item.active').getBoundingClientRect();
      return { scrolled: document.querySelector('.quickopen-list').scrollTop > 0, inside: row.top >= list.top && row.bottom <= list.bottom };
    });
    assert.deepEqual(seen, { scrolled: true, inside: true });
    xdo('key', 'Escape');
    await s.waitFor(() => document.querySelector('.quickopen') === null);
  });

  it('Control+] and Control+[ step through the folder in place of the tab, stopping at the ends', async () => {
    // The folder's files: many/note-00 … many/note-39, then alpha, gamma, omega.
    await pressInMainWindow(['ctrl+bracketright']);
    await expectSoon(s, tabs, [files['omega.md']], 'next');
    await pressInMainWindow(['ctrl+bracketright']);
    await sleep(300);
    assert.deepEqual(await s.run(tabs), [files['omega.md']], 'no wrap-around');
    await pressInMainWindow(['ctrl+bracketleft', 'ctrl+bracketleft', 'ctrl+bracketleft']);
    await expectSoon(s, tabs, [join(root, 'many', 'note-39.md')], 'three back');
    assert.equal(await s.run(active), join(root, 'many', 'note-39.md'));
    assert.deepEqual(await s.run(() => JSON.parse(localStorage.getItem('tovrin.recents')).items.map((i) => i.path)), [root], 'stepping adds no recents');
  });

  it('lists the files chosen in the open panel in the recents popover and reopens one', async () => {
    for (const name of ['alpha.md', 'gamma.md']) {
      await pressInMainWindow(['ctrl+o']);
      await chooseFileInPanel('Open File', files[name]);
      await expectSoon(s, active, files[name], `${name} opened`);
    }
    // Alpha's tab is closed, to be opened again from the list.
    await s.click(await s.find(`.tabbar .tab[title=${JSON.stringify(files['alpha.md'])}] .tab-close`));
    await expectSoon(s, tabs, [join(root, 'many', 'note-39.md'), files['gamma.md']], 'alpha closed');
    await s.click(await s.find('.sidebar-footer .tool-btn[title="Recent"]'));
    await s.waitFor(() => !!document.querySelector('.recents-popover'));
    const listed = () =>
      [...document.querySelectorAll('.recents-row .recents-item')].map(
        (item) => `${item.querySelector('.recents-name').textContent} ${item.querySelector('.recents-dir').textContent}`,
      );
    assert.deepEqual(await s.run(listed), [`gamma.md ${root}`, `alpha.md ${root}`, `work ${sandbox.files}`]);
    if (SHOTS) await shot('recents');

    // Opened from the list: the popover goes and the order stays.
    const [, alphaItem] = await s.findAll('.recents-row .recents-item');
    await s.click(alphaItem);
    await expectSoon(s, active, files['alpha.md'], 'reopened');
    assert.equal(await s.run(() => document.querySelector('.recents-popover')), null);
    await s.click(await s.find('.sidebar-footer .tool-btn[title="Recent"]'));
    await s.waitFor(() => !!document.querySelector('.recents-popover'));
    assert.deepEqual(await s.run(listed), [`gamma.md ${root}`, `alpha.md ${root}`, `work ${sandbox.files}`]);
    xdo('key', 'Escape');
    await s.waitFor(() => document.querySelector('.recents-popover') === null);
  });

  it('a pointer resting over the list leaves the selection to the keys while the rows scroll beneath it', async () => {
    // Where the fourth row shows, in the screen's coordinates.
    await pressInMainWindow(['ctrl+p']);
    await s.waitFor(() => document.activeElement?.classList.contains('quickopen-input'));
    const row = await s.run(() => {
      const box = document.querySelectorAll('.quickopen-item')[3].getBoundingClientRect();
      return { x: Math.round(box.left + 60), y: Math.round(box.top + box.height / 2) };
    });
    xdo('key', 'Escape');
    await s.waitFor(() => document.querySelector('.quickopen') === null);
    const [id] = windowsTitled('Tovrin');
    const win = /Position:\s*(-?\d+),(-?\d+)/.exec(xdo('getwindowgeometry', id));
    xdo('mousemove', Number(win[1]) + row.x, Number(win[2]) + row.y);
    await sleep(200);

    // The list by name: alpha.md, gamma.md, many/note-00.md … : the 26th is note-23.md.
    await pressInMainWindow(['ctrl+p']);
    await s.waitFor(() => document.activeElement?.classList.contains('quickopen-input'));
    for (let i = 0; i < 25; i++) {
      xdo('key', 'Down');
      await sleep(40);
    }
    await sleep(300);
    await expectSoon(s, () => document.querySelector('.quickopen-item.active .quickopen-name')?.textContent, 'note-23.md', 'the 26th selected');
    xdo('key', 'Return');
    await expectSoon(s, active, join(root, 'many', 'note-23.md'), 'the 26th opened');
  });
});
