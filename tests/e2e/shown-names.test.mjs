// A name holding a right-to-left override on the real program: handed over at
// launch, the file opens in a tab, the toolbar and the open-files list show
// its name with the control as a visible mark and its letters drawn in the
// order they are written, and the tab shows the file's own document.
//
// Set TOVRIN_E2E_SHOTS to a path prefix (e.g. /tmp/shots-) to keep a
// screenshot of the window for a look by eye.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { programs } from './lib/wd.mjs';

const SHOTS = process.env.TOVRIN_E2E_SHOTS ?? '';

// In the page: the left edge of each of the given characters of the element's
// text, in the order they are written, as the window draws them.
function drawnLefts(selector, marks) {
  const element = document.querySelector(selector);
  const text = element?.firstChild;
  if (!text || text.nodeType !== Node.TEXT_NODE) return null;
  return marks.map((mark) => {
    const at = text.data.indexOf(mark);
    const range = document.createRange();
    range.setStart(text, at);
    range.setEnd(text, at + 1);
    return Math.round(range.getBoundingClientRect().left);
  });
}

describe('a name holding a direction control', () => {
  const runs = programs('tovrin-names-');
  after(() => runs.cleanUp());

  it('shows in the tab, the toolbar and the open-files list with the control visible and its letters in order', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'evil\u202Egpj.md');
    writeFileSync(path, '# Evil\n\nThe file named with an override.\n');
    const s = await runs.launch(sandbox, [path]);
    try {
      const shown = 'evil[U+202E]gpj.md';
      await s.waitFor(
        (name) => document.querySelector('.tabbar .tab.active .tab-name')?.textContent === name && !!document.querySelector('.markdown-body h1'),
        { args: [shown], timeout: 20000 },
      );
      const texts = await s.run(() => ({
        tab: document.querySelector('.tabbar .tab.active')?.getAttribute('title'),
        toolbar: document.querySelector('.toolbar-filename')?.textContent,
        list: document.querySelector('.panel-tab.active .panel-tab-name')?.textContent,
        heading: document.querySelector('.markdown-body h1')?.textContent,
      }));
      assert.deepEqual(texts, { tab: join(sandbox.files, shown), toolbar: shown, list: shown, heading: 'Evil' });
      // The override drawn as a mark steers nothing: the letters stand left to right as written.
      for (const selector of ['.tabbar .tab.active .tab-name', '.toolbar-filename', '.panel-tab.active .panel-tab-name']) {
        const lefts = await s.run(drawnLefts, selector, ['e', '[', 'g', 'j', 'm']);
        assert.ok(lefts && lefts.every((left, i) => i === 0 || left > lefts[i - 1]), `${selector} draws its letters in order: ${lefts}`);
      }
      if (SHOTS) {
        // The X display as drawn, once the page has drawn two more frames.
        await s.runAsync(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
        execFileSync('import', ['-window', 'root', `${SHOTS}shown-names.png`]);
      }
    } finally {
      await s.close();
    }
  });
});
