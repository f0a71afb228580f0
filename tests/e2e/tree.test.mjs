// The folder tree on the real program, with real files in a temporary folder:
// opening a folder (the open-folder panel and a drop), expanding, filtering,
// opening, renaming with open tabs below (the active document still reloads
// after a change outside), the move to the trash answered on
// the GTK question box with real key presses, and reloading after changes.
import { existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver, makeSandbox } from './lib/wd.mjs';
import { removeSandbox } from './lib/sandbox.mjs';
import { chooseFolderInPanel, closeAndWait, pressInWindow, windowsTitled, xdo } from './lib/x11.mjs';
import { DRAG_SOURCE, drop } from './lib/drag.mjs';
import { expectSoon } from './lib/app.mjs';

// In the page: the rows of the tree and the tabs, as short texts.
const rows = () => [...document.querySelectorAll('.tree-row')].map((row) => (row.classList.contains('active') ? '*' : '') + row.textContent);
const tabs = () => [...document.querySelectorAll('.tabbar .tab')].map((tab) => tab.getAttribute('title'));

// The tree row showing `name`.
function rowOf(s, name) {
  return s.run((n) => {
    const row = [...document.querySelectorAll('.tree-row')].find((r) => r.querySelector('.tree-name')?.textContent === n);
    if (!row) return null;
    const box = row.getBoundingClientRect();
    return { x: Math.round(box.left + 40), y: Math.round(box.top + box.height / 2) };
  }, name);
}

async function clickRow(s, name) {
  const at = await rowOf(s, name);
  assert.ok(at, `a row shows ${name}`);
  await s.actions([
    { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', x: at.x, y: at.y, origin: 'viewport' },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ] },
  ]);
  await s.cmd('DELETE', '/actions');
  // Two quick clicks on one row are a double click, which the tree answers once.
  await sleep(600);
}

/**
 * Right-clicks the row of `name` with the real X pointer and chooses the menu
 * entry labelled `label`. (The driver's own right button also sends the page
 * a primary click, which a real mouse never does.)
 */
async function chooseFromMenu(s, name, label) {
  const at = await rowOf(s, name);
  assert.ok(at, `a row shows ${name}`);
  const [id] = windowsTitled('Tovrin');
  const win = /Position:\s*(-?\d+),(-?\d+)/.exec(xdo('getwindowgeometry', id));
  xdo('mousemove', Number(win[1]) + at.x, Number(win[2]) + at.y);
  await sleep(100);
  xdo('click', 3);
  await s.waitFor(() => !!document.querySelector('.tree-context-menu'));
  const entries = await s.findAll('.tree-context-menu .tree-context-item');
  for (const entry of entries) {
    if ((await s.cmd('GET', `/element/${entry}/text`)) === label) return s.click(entry);
  }
  assert.fail(`the menu of ${name} has no entry ${label}`);
}

const ENTER = '\uE007';
const BACKSPACE = '\uE003';
const SELECT_ALL = ['\uE009', 'a'];
// Key actions of the driver: each key pressed and let go; a chord held around its last key.
const keys = (values) => values.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
const chord = ([held, key]) => [{ type: 'keyDown', value: held }, ...keys([key]), { type: 'keyUp', value: held }];

/** Renames `name` through the menu, typing `newName` into the field with real keys. */
async function renameRow(s, name, newName) {
  await chooseFromMenu(s, name, 'Rename…');
  await s.waitFor(() => document.activeElement?.classList.contains('tree-rename-input'));
  await s.actions([{ type: 'key', id: 'keyboard', actions: [...chord(SELECT_ALL), ...keys([...newName, ENTER])] }]);
  await s.cmd('DELETE', '/actions');
}

describe('the folder tree', () => {
  let sandbox;
  let driver;
  let s;
  let root;

  before(async () => {
    sandbox = makeSandbox('tovrin-tree-');
    driver = await Driver.start(sandbox.env);
    root = join(sandbox.files, 'work');
    mkdirSync(join(root, 'docs', 'deep'), { recursive: true });
    mkdirSync(join(root, 'notes'));
    writeFileSync(join(root, 'docs', 'guide.md'), '# Guide\n');
    writeFileSync(join(root, 'docs', 'deep', 'inner.md'), '# Inner\n');
    writeFileSync(join(root, 'notes', 'todo.md'), '# Todo\n');
    writeFileSync(join(root, 'README.md'), '# Readme\n\nfirst text\n');
    writeFileSync(join(root, 'trash-me.md'), '# Trash me\n');
    s = await driver.newSession();
    await s.waitFor(() => !!document.querySelector('.tree-empty-btn'));
    // English texts, so that the test names the menu entries and windows as shown.
    await s.run(() => {
      localStorage.setItem('tovrin.prefs', JSON.stringify({ lang: 'en' }));
      location.reload();
    });
    await s.waitFor(() => document.querySelector('.tree-empty-btn')?.textContent === 'Open Folder');
  });

  after(async () => {
    if (s) await closeAndWait(s);
    await driver?.stop();
    if (sandbox) await removeSandbox(sandbox);
  });

  it('opens a folder from the open-folder panel, expands, collapses and filters it', async () => {
    await s.click(await s.find('.tree-empty-btn'));
    await chooseFolderInPanel('Open Folder (browse Markdown inside)', root);
    await expectSoon(s, rows, ['docs', 'notes', 'README.md', 'trash-me.md'], 'the open folder');

    await clickRow(s, 'docs');
    await expectSoon(s, rows, ['docs', 'deep', 'guide.md', 'notes', 'README.md', 'trash-me.md'], 'docs expanded');
    await clickRow(s, 'docs');
    await expectSoon(s, rows, ['docs', 'notes', 'README.md', 'trash-me.md'], 'docs collapsed');

    await s.type(await s.find('.tree-filter'), 'inn');
    await expectSoon(s, rows, ['docs', 'deep', 'inner.md'], 'filtered');
    assert.equal(await s.run(() => document.querySelector('mark.filter-mark')?.textContent), 'inn');
    await s.actions([{ type: 'key', id: 'keyboard', actions: [...chord(SELECT_ALL), ...keys([BACKSPACE])] }]);
    await s.cmd('DELETE', '/actions');
    await expectSoon(s, rows, ['docs', 'notes', 'README.md', 'trash-me.md'], 'filter cleared');
  });

  it('opens files from the tree and renames a file and a folder with open tabs below them', async () => {
    await clickRow(s, 'docs');
    await clickRow(s, 'deep');
    await clickRow(s, 'inner.md');
    await clickRow(s, 'guide.md');
    await expectSoon(s, tabs, [join(root, 'docs', 'deep', 'inner.md'), join(root, 'docs', 'guide.md')], 'two tabs');
    await expectSoon(s, rows, ['docs', 'deep', 'inner.md', '*guide.md', 'notes', 'README.md', 'trash-me.md'], 'active row');

    await renameRow(s, 'guide.md', 'manual.md');
    await expectSoon(s, tabs, [join(root, 'docs', 'deep', 'inner.md'), join(root, 'docs', 'manual.md')], 'file renamed');
    assert.ok(existsSync(join(root, 'docs', 'manual.md')));
    await expectSoon(s, () => document.querySelector('.tabbar .tab.active .tab-name')?.textContent, 'manual.md', 'its tab');

    await renameRow(s, 'docs', 'papers');
    const papers = join(root, 'papers');
    await expectSoon(s, tabs, [join(papers, 'deep', 'inner.md'), join(papers, 'manual.md')], 'folder renamed');
    await expectSoon(s, rows, ['notes', 'papers', 'deep', 'inner.md', '*manual.md', 'README.md', 'trash-me.md'], 'expansion follows');
    assert.ok(existsSync(join(papers, 'deep', 'inner.md')));
  });

  it('reloads the active document after a change outside once its folder was renamed', async () => {
    const manual = join(root, 'papers', 'manual.md');
    writeFileSync(manual, '# Manual\n\nwritten outside after the rename\n');
    await s.waitFor(() => document.querySelector('.markdown-body')?.textContent.includes('written outside after the rename'), {
      timeout: 5000,
    });
  });

  it('moves a file to the trash after Yes on the GTK box, closing its tab', async () => {
    await clickRow(s, 'trash-me.md');
    await expectSoon(s, () => document.querySelector('.tabbar .tab.active')?.getAttribute('title'), join(root, 'trash-me.md'), 'open');
    await chooseFromMenu(s, 'trash-me.md', 'Move to Trash');
    await pressInWindow('Delete File', ['alt+y']);
    // Its tab is closed and its neighbour is active.
    await expectSoon(s, rows, ['notes', 'papers', 'deep', 'inner.md', '*manual.md', 'README.md'], 'gone from the tree');
    assert.ok(!existsSync(join(root, 'trash-me.md')));
    assert.deepEqual(readdirSync(join(sandbox.env.XDG_DATA_HOME, 'Trash', 'files')), ['trash-me.md']);
    assert.ok(!(await s.run(tabs)).includes(join(root, 'trash-me.md')));
  });

  it('reloads the active document after a change outside, and keeps it when it is deleted', async () => {
    await clickRow(s, 'README.md');
    await s.waitFor(() => document.querySelector('.markdown-body')?.textContent.includes('first text'));
    writeFileSync(join(root, 'README.md'), '# Readme\n\nsecond text\n');
    const changed = Date.now();
    await s.waitFor(() => document.querySelector('.markdown-body')?.textContent.includes('second text'));
    assert.ok(Date.now() - changed >= 500, 'not before the quiet time');

    rmSync(join(root, 'README.md'));
    await s.waitFor(() => document.querySelector('.app-error-text')?.textContent === '「README.md」已被删除或移动');
    assert.ok(await s.run(() => document.querySelector('.markdown-body')?.textContent.includes('second text')));
  });

  it('opens a folder dropped on the window', async () => {
    assert.ok(DRAG_SOURCE && existsSync(DRAG_SOURCE), 'TOVRIN_DRAG_SOURCE names the built e2e_drag_source program');
    const other = join(sandbox.files, 'dropped');
    mkdirSync(other);
    writeFileSync(join(other, 'x.md'), '# x\n');
    await drop([other]);
    await expectSoon(s, rows, ['x.md'], 'the dropped folder');
  });
});
