// The shortcuts on the real program, pressed with the X keyboard: the open
// panels (closed again with a real Escape), cycling, closing and reopening
// tabs with the bracket keys and T, the zoom keys with the zoom buttons and
// the document's scale following them, and edit mode with its font size.
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { writeFileSync } from 'node:fs';
import { Driver, makeSandbox } from './lib/wd.mjs';
import { removeSandbox } from './lib/sandbox.mjs';
import { expectSoon, handOver } from './lib/app.mjs';
import { closeAndWait, pressInMainWindow, pressInWindow, titlePattern, windowsTitled } from './lib/x11.mjs';

const tabs = () => [...document.querySelectorAll('.tabbar .tab')].map((tab) => (tab.classList.contains('active') ? '*' : '') + tab.getAttribute('title'));

/** Presses `chord` (xdotool's names, e.g. "ctrl+shift+bracketright") with the program's window focused. */
async function press(chord) {
  await pressInMainWindow([chord]);
  await sleep(50);
}

/** Waits for the GTK panel titled `title` to come up, closes it with Escape and waits for it to go. */
async function escapePanel(title) {
  await pressInWindow(title, ['Escape']);
  const pattern = titlePattern(title);
  for (let i = 0; i < 100 && windowsTitled(pattern).length > 0; i++) await sleep(100);
  assert.equal(windowsTitled(pattern).length, 0, `${title} is closed`);
}

describe('the shortcuts with real keys', () => {
  let sandbox;
  let driver;
  let s;
  let paths;

  before(async () => {
    sandbox = makeSandbox('tovrin-keys-');
    driver = await Driver.start(sandbox.env);
    paths = ['a.md', 'b.md', 'c.md'].map((name) => join(sandbox.files, name));
    for (const path of paths) writeFileSync(path, `# Heading of ${path.slice(-4)}\n\nSome text to scale.\n`);
    s = await driver.newSession();
    await s.waitFor(() => !!document.querySelector('.viewer-empty'));
    // English texts, so that the panels are found by their English titles.
    await s.run(() => {
      localStorage.setItem('tovrin.prefs', JSON.stringify({ lang: 'en' }));
      location.reload();
    });
    await s.waitFor(() => document.querySelector('.viewer-empty h1 + p')?.textContent === 'Browse local text and image files fast');
  });

  after(async () => {
    if (s) await closeAndWait(s);
    await driver?.stop();
    if (sandbox) await removeSandbox(sandbox);
  });

  it('the empty state names the keys as Linux does', async () => {
    const hints = await s.run(() => [...document.querySelectorAll('.viewer-empty kbd')].map((kbd) => kbd.textContent));
    assert.deepEqual(hints, ['Ctrl+O', 'Ctrl+Shift+O', 'Ctrl+P', 'Ctrl+F']);
  });

  it('Control+O opens the file panel and Control+Shift+O the folder panel; Escape closes each', async () => {
    await press('ctrl+o');
    await escapePanel('Open File');
    await press('ctrl+shift+o');
    await escapePanel('Open Folder (browse Markdown inside)');
    assert.equal(await s.run(() => document.querySelectorAll('.tabbar .tab').length), 0, 'a cancelled panel opens nothing');
  });

  it('Control+Shift+] and Control+Shift+[ cycle the tabs; Control+W closes and Control+Shift+T reopens', async () => {
    await handOver(sandbox, paths);
    await expectSoon(s, tabs, [paths[0], paths[1], '*' + paths[2]]);
    await s.run(() => {
      window.__keysSeen = [];
      window.addEventListener('keydown', (event) => window.__keysSeen.push([event.key, event.code]), { capture: true });
    });
    await press('ctrl+shift+bracketright');
    await expectSoon(s, tabs, ['*' + paths[0], paths[1], paths[2]], 'the strip wraps from the last tab to the first');
    // The keyboard names the key by its shifted character; only its physical key says bracket.
    assert.deepEqual((await s.run(() => window.__keysSeen)).at(-1), ['}', 'BracketRight']);
    await press('ctrl+shift+bracketright');
    await expectSoon(s, tabs, [paths[0], '*' + paths[1], paths[2]]);
    await press('ctrl+shift+bracketleft');
    await press('ctrl+shift+bracketleft');
    await expectSoon(s, tabs, [paths[0], paths[1], '*' + paths[2]], 'and from the first back to the last');
    await press('ctrl+w');
    await expectSoon(s, tabs, [paths[0], '*' + paths[1]]);
    await press('ctrl+shift+t');
    await expectSoon(s, tabs, [paths[0], paths[1], '*' + paths[2]]);
  });

  it('Control+= / Control+- / Control+0 change the zoom shown in the buttons and the document\'s scale', async () => {
    await s.waitFor(() => !!document.querySelector('.viewer-content h1') && document.fonts.status === 'loaded');
    // WebKit gives the boxes inside a zoomed element in its own, unzoomed pixels:
    // at 121 % the same pane holds a layout 1.21 times narrower.
    const zoomShown = () => ({
      label: document.querySelector('.corner-controls .zoom-controls .zoom-label')?.textContent,
      scale: getComputedStyle(document.querySelector('.viewer-content')).zoom,
      width: document.querySelector('.viewer-content').getBoundingClientRect().width,
    });
    const start = await s.run(zoomShown);
    assert.deepEqual([start.label, start.scale], ['100%', '1']);
    await press('ctrl+equal');
    await press('ctrl+equal');
    await expectSoon(s, () => document.querySelector('.zoom-label')?.textContent, '121%');
    const bigger = await s.run(zoomShown);
    assert.equal(bigger.scale, '1.21');
    assert.ok(Math.abs(start.width / bigger.width - 1.21) < 0.01, `the document is drawn 1.21 times larger: ${start.width} → ${bigger.width}`);
    await press('ctrl+minus');
    await expectSoon(s, () => document.querySelector('.zoom-label')?.textContent, '110%');
    await press('ctrl+0');
    await expectSoon(s, zoomShown, start);
  });

  it('Control+E switches to the editor, whose font follows the zoom, and back from inside it', async () => {
    const fontSize = () => document.querySelector('.editor-wrap')?.style.fontSize ?? null;
    await press('ctrl+e');
    await s.waitFor(() => !!document.querySelector('.editor-wrap .cm-content'), { timeout: 20000 });
    assert.equal(await s.run(fontSize), '15px');
    await press('ctrl+equal');
    // 15 px at 110 %: 16.5, a half rounding up.
    await expectSoon(s, fontSize, '17px');
    await s.click(await s.find('.editor-wrap .cm-content'));
    await press('ctrl+e');
    await s.waitFor(() => !!document.querySelector('.viewer-content h1') && !document.querySelector('.editor-wrap'));
    await press('ctrl+0');
    await expectSoon(s, () => document.querySelector('.zoom-label')?.textContent, '100%');
    assert.equal(await s.run(() => document.querySelector('.modified-badge')), null, 'nothing was typed into the document');
  });

  it('in the editor Control+L selects the line, one more on each press, and Control+Shift+] / [ switch tabs', async () => {
    await expectSoon(s, tabs, [paths[0], paths[1], '*' + paths[2]]);
    await press('ctrl+e');
    await s.waitFor(() => !!document.querySelector('.editor-wrap .cm-content'), { timeout: 20000 });
    await s.click(await s.find('.editor-wrap .cm-line'));
    const selected = () => ({ text: getSelection().toString(), bar: !!document.querySelector('.goto-line') });
    await press('ctrl+l');
    await expectSoon(s, selected, { text: '# Heading of c.md\n', bar: false }, 'the first line with its break');
    await press('ctrl+l');
    await expectSoon(s, selected, { text: '# Heading of c.md\n\n', bar: false }, 'and the empty line after it');
    // The heading is foldable: the keys fold nothing, they leave the document.
    await press('ctrl+shift+bracketleft');
    await expectSoon(s, tabs, [paths[0], '*' + paths[1], paths[2]]);
    assert.equal(await s.run(() => document.querySelectorAll('.cm-foldPlaceholder').length), 0);
    await press('ctrl+shift+bracketright');
    await expectSoon(s, tabs, [paths[0], paths[1], '*' + paths[2]]);
    await s.waitFor(() => document.activeElement?.matches('.editor-wrap .cm-content'), { timeout: 20000 });
    await press('ctrl+shift+bracketright');
    await expectSoon(s, tabs, ['*' + paths[0], paths[1], paths[2]], 'from the editor too, wrapping to the first tab');
    assert.equal(await s.run(() => document.querySelector('.modified-badge')), null, 'nothing was typed into the document');
  });
});
