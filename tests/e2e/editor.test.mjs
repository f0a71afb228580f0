// Editing on the real program: edit mode, typing with real keys, the marks,
// saving with the badge, line ends kept, a failed save, the editor's
// own search, and the question when the window closes with unsaved copies
// (answered on the native box with real key presses).
import { chmodSync, readdirSync, readFileSync, statSync, unlinkSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver, makeSandbox } from './lib/wd.mjs';
import { removeSandbox } from './lib/sandbox.mjs';
import { pressInMainWindow, running, windowPid, windowsTitled, xdo } from './lib/x11.mjs';

/** A fresh home with `files` ({name: text}) and a session on them, removed afterwards. */
async function withFiles(files, fn) {
  const sandbox = makeSandbox('tovrin-edit-');
  const driver = await Driver.start(sandbox.env);
  const paths = {};
  for (const [name, text] of Object.entries(files)) {
    paths[name] = join(sandbox.files, name);
    writeFileSync(paths[name], text);
  }
  let s = null;
  try {
    s = await driver.newSession(Object.values(paths));
    await s.waitFor((n) => document.querySelectorAll('.tabbar .tab').length === n && !document.querySelector('.viewer-pending'), {
      args: [Object.keys(files).length],
    });
    await fn(s, paths);
  } finally {
    // A test that failed half-way leaves no program behind to take over the next launch.
    await s?.close();
    await driver.stop();
    await removeSandbox(sandbox);
  }
}

const keys = (...values) => [
  { type: 'key', id: 'keyboard', actions: values.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]) },
];
const CONTROL = '\uE009';
const END = '\uE010';

/** Switches the active tab to edit mode and puts the caret at the end of the first line. */
async function editFirstLine(s) {
  await s.click(await s.find('.mode-switch .mode-btn:nth-child(1)'));
  await s.waitFor(() => !!document.querySelector('.editor-wrap .cm-content'));
  await s.click(await s.find('.editor-wrap .cm-line'));
  await s.actions(keys(END));
}

/** What shows that the active document is changed: the tab's mark and the badge. */
function marks() {
  return {
    tab: !!document.querySelector('.tabbar .tab.active .tab-modified'),
    badge: document.querySelector('.modified-badge')?.textContent ?? null,
  };
}

async function waitForMarks(s, marked) {
  await s.waitFor((want) => !!document.querySelector('.modified-badge') === want && !!document.querySelector('.tabbar .tab.active .tab-modified') === want, {
    args: [marked],
  });
}

describe('the editor', () => {
  it('edits with real keys, shows the marks and the edit rendered, and saves with the badge', async () => {
    await withFiles({ 'a.md': '# Alpha\n\nbody\n' }, async (s, p) => {
      chmodSync(p['a.md'], 0o640);
      const folder = readdirSync(dirname(p['a.md']));
      await editFirstLine(s);
      await s.actions(keys(...' beta'));
      await waitForMarks(s, true);
      assert.deepEqual(await s.run(marks), { tab: true, badge: '未保存' });
      // The edit shows rendered in view mode, with its mark still there.
      await s.click(await s.find('.mode-switch .mode-btn:nth-child(2)'));
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Alpha beta');
      await s.click(await s.find('.modified-badge'));
      await waitForMarks(s, false);
      assert.equal(readFileSync(p['a.md'], 'utf8'), '# Alpha beta\n\nbody\n');
      // The document keeps its mode, and nothing is left beside it.
      assert.equal(statSync(p['a.md']).mode & 0o7777, 0o640);
      assert.deepEqual(readdirSync(dirname(p['a.md'])), folder);
      // Typing a character and deleting it again leaves no mark.
      await editFirstLine(s);
      await s.actions(keys('x'));
      await waitForMarks(s, true);
      await s.actions(keys('\uE003'));
      await waitForMarks(s, false);
      // The editor's own search opens with Control+F inside it.
      await s.actions([
        {
          type: 'key',
          id: 'keyboard',
          actions: [
            { type: 'keyDown', value: CONTROL },
            { type: 'keyDown', value: 'f' },
            { type: 'keyUp', value: 'f' },
            { type: 'keyUp', value: CONTROL },
          ],
        },
      ]);
      await s.waitFor(() => !!document.querySelector('.editor-wrap .cm-search'));
      assert.equal(await s.run(() => !!document.querySelector('.content-search')), false);
      // A copy that equals its document asks nothing: the close button ends the program.
      await closeWithButton(s);
    });
  });

  it('keeps "\\r\\n" line ends, and a save of a deleted file shows the error and keeps the mark', async () => {
    await withFiles({ 'gone.md': 'gone\n', 'crlf.md': 'one\r\ntwo\r\n' }, async (s, p) => {
      await editFirstLine(s);
      await s.actions(keys('!'));
      await waitForMarks(s, true);
      await s.click(await s.find('.modified-badge'));
      await waitForMarks(s, false);
      assert.equal(readFileSync(p['crlf.md'], 'utf8'), 'one!\r\ntwo\r\n');

      await s.click(await s.find('.tabbar .tab:nth-child(1)'));
      await editFirstLine(s);
      await s.actions(keys('?'));
      await waitForMarks(s, true);
      unlinkSync(p['gone.md']);
      await s.click(await s.find('.modified-badge'));
      await s.waitFor(() => document.querySelector('.app-error-text')?.textContent?.startsWith('无法访问文件'));
      assert.deepEqual(await s.run(marks), { tab: true, badge: '未保存' });
      assert.throws(() => statSync(p['gone.md']), 'no file is made');
      await s.close();
    });
  });

  it('Control+E puts the focus in the editor at the line the view showed, so typing goes straight in there; and back, the view shows the editor\'s top line', async () => {
    const text = Array.from({ length: 400 }, (_, i) => `let line${i + 1} = ${i + 1};`).join('\n') + '\n';
    await withFiles({ 'long.js': text }, async (s, p) => {
      await s.waitFor(() => document.querySelectorAll('.viewer-content .code-line').length >= 200);
      // Lines change height once the code font has come.
      await s.runAsync(() => document.fonts.ready.then(() => new Promise((done) => requestAnimationFrame(() => done()))));
      // The view scrolled so that line 120 stands at the top.
      await s.run(() => {
        const pane = document.querySelector('.viewer-scroll');
        const line = [...document.querySelectorAll('.code-line')].find((el) => el.querySelector('.code-ln').textContent === '120');
        pane.scrollTop += line.getBoundingClientRect().top - pane.getBoundingClientRect().top;
      });
      await s.waitFor(`(want) => (${topLine})() === want`, { args: [120] }).catch(() => {});
      assert.equal(await s.run(topLine), 120);
      await pressInMainWindow(['ctrl+e']);
      await s.waitFor(() => document.activeElement?.matches('.editor-wrap .cm-content'));
      await s.waitFor(`(want) => (${topLine})() === want`, { args: [120], timeout: 2000 }).catch(() => {});
      assert.equal(await s.run(topLine), 120);
      xdo('type', '--delay', '30', 'Q');
      await s.waitFor(() => [...document.querySelectorAll('.cm-line')].some((line) => line.textContent === 'Qlet line120 = 120;'));
      // The wheel scrolls the editor on; back in the view, the line at the editor's top is at the top.
      const box = await s.run(() => {
        const scroller = document.querySelector('.cm-scroller').getBoundingClientRect();
        return { x: scroller.x + screenX + scroller.width / 2, y: scroller.y + screenY + scroller.height / 2 };
      });
      xdo('mousemove', Math.round(box.x), Math.round(box.y));
      xdo('click', '--repeat', 30, '--delay', 15, 5);
      await s.waitFor(`() => (${topLine})() > 140`);
      // Wheel steps still queued on a slow machine go on scrolling, and the
      // editor draws the lines it scrolled to in its next frame: its place is
      // read once it has held still for a while.
      const editorTop = await settledTopLine(s);
      await pressInMainWindow(['ctrl+e']);
      await s.waitFor(() => document.querySelector('.viewer-content .code-line') !== null);
      await s.waitFor(`(want) => (${topLine})() === want`, { args: [editorTop] }).catch(() => {});
      assert.equal(await s.run(topLine), editorTop);
      assert.ok(editorTop > 140, `the editor was at line ${editorTop}`);
      assert.equal(readFileSync(p['long.js'], 'utf8'), text, 'nothing is saved unasked');
      await s.close();
    });
  });

  it('a change on disk to a document without a copy keeps the editor\'s caret and scroll', async () => {
    const text = (line99) => Array.from({ length: 300 }, (_, i) => (i === 98 ? line99 : `let line${i + 1} = ${i + 1};`)).join('\n') + '\n';
    await withFiles({ 'reload.js': text('let line99 = 99;') }, async (s, p) => {
      await s.click(await s.find('.mode-switch .mode-btn:nth-child(1)'));
      await s.waitFor(() => !!document.querySelector('.editor-wrap .cm-content'));
      await s.run(() => {
        const scroller = document.querySelector('.cm-scroller');
        scroller.scrollTop = (scroller.scrollHeight / 300) * 100 - scroller.clientHeight / 2;
      });
      // A real click on line 100, once it is drawn in view.
      const spot = await s.waitFor(() => {
        const line = [...document.querySelectorAll('.cm-line')].find((el) => el.textContent === 'let line100 = 100;');
        const box = line?.getBoundingClientRect();
        const pane = document.querySelector('.cm-scroller').getBoundingClientRect();
        if (!box || box.top < pane.top || box.bottom > pane.bottom) return null;
        return { x: Math.round(screenX + box.x + 40), y: Math.round(screenY + box.y + box.height / 2) };
      });
      xdo('mousemove', spot.x, spot.y);
      xdo('click', 1);
      await s.waitFor(() => document.querySelector('.cm-activeLine')?.textContent === 'let line100 = 100;');
      const place = () => ({ caret: document.querySelector('.cm-activeLine')?.textContent, top: Math.round(document.querySelector('.cm-scroller').scrollTop) });
      const before = await s.run(place);
      assert.equal(before.caret, 'let line100 = 100;');
      assert.ok(before.top > 1000, `the editor was scrolled to ${before.top}`);

      writeFileSync(p['reload.js'], text('let line99 = 99; // changed on disk'));
      await s.waitFor(() => [...document.querySelectorAll('.cm-line')].some((line) => line.textContent === 'let line99 = 99; // changed on disk'));
      assert.deepEqual(await s.run(place), before);
      assert.deepEqual(await s.run(marks), { tab: false, badge: null });
      await s.close();
    });
  });

  it('asks before the window closes with an unsaved copy: No keeps it, Yes ends the program', async () => {
    await withFiles({ 'a.md': '# A\n' }, async (s) => {
      await editFirstLine(s);
      await s.actions(keys('!'));
      await waitForMarks(s, true);
      const [main] = windowsTitled('Tovrin');
      const question = async () => {
        clickCloseButton(main);
        for (let i = 0; i < 100 && windowsTitled('关闭全部标签').length === 0; i++) await sleep(100);
        const [box] = windowsTitled('关闭全部标签');
        assert.ok(box, 'the close-all question is on the display');
        xdo('windowfocus', '--sync', box);
        return box;
      };

      await question();
      xdo('key', 'Escape');
      await sleep(1500);
      assert.equal(windowsTitled('Tovrin').length, 1, 'No keeps the window');
      assert.deepEqual(await s.run(marks), { tab: true, badge: '未保存' });
      // Past the time the window gives the page to answer: No was final.
      await sleep(4500);
      assert.equal(windowsTitled('Tovrin').length, 1);

      await question();
      await closeWithButton(s, () => xdo('key', 'alt+y'));
    });
  });
});

/**
 * In the page: the number of the first line not wholly above the top of the
 * editor, or of the view when no editor is shown.
 */
/** The line at the top once it has stayed the same over several reads some 150 ms apart. */
async function settledTopLine(s) {
  let last = await s.run(topLine);
  for (let same = 0, tries = 0; same < 3 && tries < 60; tries++) {
    await sleep(150);
    const now = await s.run(topLine);
    same = now === last ? same + 1 : 0;
    last = now;
  }
  return last;
}

function topLine() {
  const editor = document.querySelector('.editor-wrap .cm-scroller');
  const pane = editor ?? document.querySelector('.viewer-scroll');
  const top = pane.getBoundingClientRect().top + 1;
  const cells = editor ? [...document.querySelectorAll('.cm-lineNumbers .cm-gutterElement')] : [...document.querySelectorAll('.code-line .code-ln')];
  // The editor's gutter keeps a hidden spacer of no height.
  const first = cells.find((cell) => {
    const box = (editor ? cell : cell.parentElement).getBoundingClientRect();
    return cell.textContent !== '' && box.height > 0 && box.bottom > top;
  });
  return first ? Number(first.textContent) : null;
}

/** Presses the window's own close button, drawn over its top-left corner, with the real pointer. */
function clickCloseButton(id) {
  const out = xdo('getwindowgeometry', id);
  const match = /Position:\s*(-?\d+),(-?\d+)/.exec(out);
  xdo('mousemove', Number(match[1]) + 19, Number(match[2]) + 19);
  xdo('click', 1);
}

/**
 * Closes the window with its button, or with `answer` (a key on the question
 * already shown), and waits for the program to end.
 */
async function closeWithButton(s, answer = null) {
  const [main] = windowsTitled('Tovrin');
  const pid = windowPid(main);
  if (answer === null) clickCloseButton(main);
  else answer();
  for (let i = 0; i < 100 && running(pid); i++) await sleep(100);
  assert.equal(running(pid), false, 'the program ended');
  await s.close();
}
