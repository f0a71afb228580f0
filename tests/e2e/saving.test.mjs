// Saving never corrupts a file, on the real program: a copy is not written over
// a file grown so large that only its start is loaded; a Latin-1 file cannot
// enter edit mode; a UTF-8 file keeps its byte-order mark; and a file changed
// on disk, or replaced by a link to a file elsewhere, since its copy was
// started is written only after the native question, answered with real key
// presses (No keeps what is on disk, Yes writes).
import { appendFileSync, lstatSync, mkdirSync, readFileSync, statSync, symlinkSync, unlinkSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { programOf, watchesFolder } from './lib/app.mjs';
import { Driver, makeSandbox } from './lib/wd.mjs';
import { removeSandbox } from './lib/sandbox.mjs';
import { closeAndWait, pressInMainWindow, pressInWindow, windowsTitled } from './lib/x11.mjs';

const QUESTION = '文件已更改';
const SMALL = 'a small file, 27 bytes long';

const keys = (...values) => [
  { type: 'key', id: 'keyboard', actions: values.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]) },
];
const END = '\uE010';

/** Whether the active tab shows its unsaved marks. */
const marked = () => !!document.querySelector('.modified-badge') && !!document.querySelector('.tabbar .tab.active .tab-modified');

describe('saving on the real program', () => {
  let sandbox;
  let driver;
  let s;
  let paths;
  let elsewhere;

  before(async () => {
    sandbox = makeSandbox('tovrin-saving-');
    elsewhere = join(sandbox.files, '..', 'elsewhere');
    mkdirSync(elsewhere);
    paths = {
      small: join(sandbox.files, 'small.md'),
      latin: join(sandbox.files, 'latin.txt'),
      bom: join(sandbox.files, 'bom.txt'),
      changed: join(sandbox.files, 'changed.md'),
      sym: join(sandbox.files, 'sym.md'),
      other: join(elsewhere, 'other.md'),
    };
    assert.equal(SMALL.length, 27);
    writeFileSync(paths.small, SMALL);
    writeFileSync(paths.latin, Buffer.from('caf\xe9 na\xefve\n', 'latin1'));
    writeFileSync(paths.bom, '\ufeffwith a mark\n');
    writeFileSync(paths.changed, '# Mine\n');
    writeFileSync(paths.sym, '# A regular file\n');
    writeFileSync(paths.other, 'precious text elsewhere\n');
    driver = await Driver.start(sandbox.env);
    const opened = [paths.small, paths.latin, paths.bom, paths.changed, paths.sym];
    s = await driver.newSession(opened);
    await s.waitFor((n) => document.querySelectorAll('.tabbar .tab').length === n && !document.querySelector('.viewer-pending'), {
      args: [opened.length],
    });
  });

  after(async () => {
    if (s) await closeAndWait(s);
    await driver?.stop();
    if (sandbox) await removeSandbox(sandbox);
  });

  /** Selects the tab of `path`, waits until its folder is watched, and types `text` at the end of its first line. */
  async function editTab(path, text) {
    await s.click(await s.find(`.tabbar .tab[title="${path}"]`));
    await s.waitFor((p) => document.querySelector('.tabbar .tab.active')?.getAttribute('title') === p, { args: [path] });
    const program = programOf(driver);
    for (const end = Date.now() + 10000; !watchesFolder(program, dirname(path)); await sleep(50)) {
      assert.ok(Date.now() < end, `the program watches ${dirname(path)}`);
    }
    await s.click(await s.find('.mode-switch .mode-btn:nth-child(1)'));
    await s.waitFor(() => !!document.querySelector('.editor-wrap .cm-content'));
    await s.click(await s.find('.editor-wrap .cm-line'));
    await s.actions(keys(END, ...text));
    await s.waitFor(marked);
  }

  /** Starts noting, in the page, the paths of every change the watcher reports. */
  const noteChanges = () =>
    s.runAsync(() => {
      const shell = window.__TOVRIN_INTERNALS__;
      window.__changes = [];
      const handler = shell.transformCallback((event) => window.__changes.push(...event.payload));
      return shell.invoke('event.listen', { event: 'file-changed', handler });
    });

  /** Presses Control+S on the main window with the X keyboard. */
  const save = () => pressInMainWindow(['ctrl+s']);

  /** Waits for the question of a change on disk and answers it with a real key press. */
  async function answer(key) {
    await pressInWindow(QUESTION, [key]);
    for (let i = 0; i < 100 && windowsTitled(QUESTION).length > 0; i++) await sleep(50);
    assert.equal(windowsTitled(QUESTION).length, 0, 'the question is gone');
  }

  it('a copy is not written over a file grown since so much that only its start is loaded', async () => {
    await editTab(paths.small, '!');
    // Another program appends 70 MiB; the document is read again, cut.
    appendFileSync(paths.small, Buffer.alloc(70 * 1024 * 1024, 'x'));
    const size = statSync(paths.small).size;
    await s.waitFor(() => document.querySelector('.mode-switch .mode-btn:nth-child(1)')?.disabled === true, { timeout: 20000 });
    assert.equal(
      await s.run(() => document.querySelector('.mode-switch .mode-btn:nth-child(1)').title),
      '文件过大，仅载入了开头部分，不能编辑',
    );
    await save();
    await s.waitFor(() => document.querySelector('.app-error-text')?.textContent === '文件过大，仅载入了开头部分，不能保存');
    assert.equal(statSync(paths.small).size, size, 'the grown file is intact');
    assert.equal(windowsTitled(QUESTION).length, 0, 'nothing is asked');
    assert.ok(await s.run(marked), 'the copy and its mark stay');
    await s.click(await s.find('.app-error-close'));
  });

  it('a Latin-1 file cannot enter edit mode, and its bytes stay as they are', async () => {
    await s.click(await s.find(`.tabbar .tab[title="${paths.latin}"]`));
    await s.waitFor(() => document.querySelector('.viewer-content')?.textContent.includes('caf\uFFFD'));
    const edit = await s.run(() => {
      const button = document.querySelector('.mode-switch .mode-btn:nth-child(1)');
      return { disabled: button.disabled, title: button.title };
    });
    assert.deepEqual(edit, { disabled: true, title: '文件不是有效的 UTF-8 文本，不能编辑' });
    await pressInMainWindow(['ctrl+e']);
    await s.waitFor(() => document.querySelector('.app-error-text')?.textContent === '文件不是有效的 UTF-8 文本，不能编辑');
    assert.equal(await s.run(() => !!document.querySelector('.editor-wrap')), false, 'Control+E does not open the editor');
    await s.click(await s.find('.app-error-close'));
    assert.deepEqual(readFileSync(paths.latin), Buffer.from('caf\xe9 na\xefve\n', 'latin1'));
  });

  it('a file that begins with a byte-order mark keeps it', async () => {
    await editTab(paths.bom, '!');
    await save();
    await s.waitFor(() => !document.querySelector('.modified-badge'));
    assert.equal(readFileSync(paths.bom, 'utf8'), '\ufeffwith a mark!\n');
  });

  it('a file changed on disk is overwritten only after Yes; No keeps the change and the copy', async () => {
    await editTab(paths.changed, ' and more');
    assert.equal((await noteChanges()).ok, true);
    writeFileSync(paths.changed, '# Changed by another program\n');
    // The watcher's report has reached the page, which reads the document
    // again a moment later, before the save or after it: the copy keeps
    // priority, and the save asks, either way.
    await s.waitFor((path) => window.__changes.includes(path), { args: [paths.changed] });
    await save();
    await answer('alt+n');
    assert.equal(readFileSync(paths.changed, 'utf8'), '# Changed by another program\n');
    assert.ok(await s.run(marked), 'No keeps the copy and its mark');

    await save();
    await answer('alt+y');
    await s.waitFor(() => !document.querySelector('.modified-badge'));
    assert.equal(readFileSync(paths.changed, 'utf8'), '# Mine and more\n');

    // What the program wrote itself is no change: the next save asks nothing.
    await editTab(paths.changed, '!');
    await save();
    await s.waitFor(() => !document.querySelector('.modified-badge'));
    assert.equal(windowsTitled(QUESTION).length, 0);
    assert.equal(readFileSync(paths.changed, 'utf8'), '# Mine and more!\n');
  });

  it('a link swapped in for the file leaves the file elsewhere intact unless Yes', async () => {
    await editTab(paths.sym, '?');
    unlinkSync(paths.sym);
    symlinkSync(paths.other, paths.sym);
    await save();
    await answer('alt+n');
    assert.equal(readFileSync(paths.other, 'utf8'), 'precious text elsewhere\n');
    assert.ok(await s.run(marked));

    await save();
    await answer('alt+y');
    await s.waitFor(() => !document.querySelector('.modified-badge'));
    assert.equal(readFileSync(paths.other, 'utf8'), '# A regular file?\n', 'Yes writes through the link');
    assert.ok(lstatSync(paths.sym).isSymbolicLink(), 'the link stays');
  });
});
