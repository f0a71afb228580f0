// Crowds on the real program: tens of thousands of documents handed over at
// once, the list of open files following the active document, and a folder
// flooded with new files while one of its documents is shown. Throughout, a
// click on the language button made with the real pointer takes effect
// within a second, as the page's record of each change of the label shows.
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { handOver } from './lib/app.mjs';
import { programs } from './lib/wd.mjs';
import { windowsTitled, xdo } from './lib/x11.mjs';

const CLICK_EVERY_MS = 400;

function makeDocs(folder, count) {
  mkdirSync(folder, { recursive: true });
  const paths = [];
  for (let n = 1; n <= count; n++) {
    const path = join(folder, `doc-${String(n).padStart(5, '0')}.md`);
    writeFileSync(path, `# Doc ${n}\n\nText of document ${n}.\n`);
    paths.push(path);
  }
  return paths;
}

/**
 * Starts a record in the page of each change of the language button's label,
 * on the clock the test shares with the page, and returns a function that
 * clicks the button with the real pointer and gives the time of the click.
 */
async function languageClicker(s) {
  const button = await s.run(() => {
    const label = document.querySelector('.lang-btn-text');
    const box = label.getBoundingClientRect();
    let last = label.textContent;
    window.__labels = [];
    new MutationObserver(() => {
      if (label.textContent !== last) window.__labels.push([Date.now(), (last = label.textContent)]);
    }).observe(label, { subtree: true, childList: true, characterData: true });
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
  });
  const [id] = windowsTitled('Tovrin');
  const win = /Position:\s*(-?\d+),(-?\d+)/.exec(xdo('getwindowgeometry', id));
  const at = { x: Number(win[1]) + button.x, y: Number(win[2]) + button.y };
  return () => {
    xdo('mousemove', at.x, at.y);
    const clicked = Date.now();
    xdo('click', 1);
    return clicked;
  };
}

/** Waits for the label changes of `clicks` and checks that each came within a second of its click. */
async function expectEachAnsweredWithinASecond(s, clicks) {
  await s.waitFor((n) => window.__labels.length >= n, { args: [clicks.length], timeout: 60000 }).catch(() => {});
  const labels = await s.run(() => window.__labels);
  const lags = labels.map(([time], i) => time - clicks[i]);
  assert.equal(labels.length, clicks.length, `every click took effect once: ${lags}`);
  assert.ok(lags.every((lag) => lag >= 0 && lag < 1000), `each within a second: ${lags}`);
}

// In the page: whether the active entry of the strip and of the open-files
// list each lie wholly inside their list's view.
const activeInView = () =>
  [
    ['.tabbar', '.tabbar .tab.active', 'left', 'right'],
    ['.panel-tabs-list', '.panel-tab.active', 'top', 'bottom'],
  ].map(([list, entry, start, end]) => {
    const view = document.querySelector(list)?.getBoundingClientRect();
    const box = document.querySelector(entry)?.getBoundingClientRect();
    return !!view && !!box && box[start] >= view[start] - 0.5 && box[end] <= view[end] + 0.5;
  });

const heading = () => document.querySelector('.viewer-content h1')?.textContent ?? null;

describe('crowds', () => {
  const runs = programs('tovrin-crowds-');
  after(() => runs.cleanUp());

  it('80 handed-over files leave the active one in view in the strip and in the open-files list', async () => {
    const sandbox = runs.sandbox();
    const paths = makeDocs(join(sandbox.files, 'eighty'), 80);
    const s = await runs.launch(sandbox, []);
    try {
      await s.waitFor(() => !!document.querySelector('.viewer-empty'));
      await handOver(sandbox, paths);
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Doc 80');
      await s.waitFor(() => activeInView().every(Boolean)).catch(() => {});
      assert.deepEqual(await s.run(activeInView), [true, true]);
      assert.equal(await s.run(() => document.querySelector('.panel-tab.active')?.textContent), 'doc-00080.md');
    } finally {
      await s.close();
    }
  });

  it('20,000 handed-over files leave a click taking effect at once and show the last one, in view', async () => {
    const sandbox = runs.sandbox();
    const paths = makeDocs(join(sandbox.files, 'many'), 20000);
    const s = await runs.launch(sandbox, []);
    try {
      await s.waitFor(() => !!document.querySelector('.viewer-empty'));
      const click = await languageClicker(s);
      await handOver(sandbox, paths);
      const clicks = [];
      for (let i = 0; i < 5; i++) {
        clicks.push(click());
        await sleep(CLICK_EVERY_MS);
      }
      await expectEachAnsweredWithinASecond(s, clicks);
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Doc 20000', { timeout: 60000 });
      assert.deepEqual(await s.run(activeInView), [true, true]);
      const record = JSON.parse(await s.run(() => localStorage.getItem('tovrin.recent')));
      assert.equal(record.tabs.length, 20000);
      assert.equal(record.activeFile, paths[19999]);
      // Every tab is there: the first one, once scrolled to, is read when chosen.
      await s.run(() => {
        document.querySelector('.panel-tabs-list').scrollTop = 0;
      });
      await s.waitFor(() => !!document.querySelector('.panel-tab[title$="doc-00001.md"]'));
      await s.click(await s.find('.panel-tab[title$="doc-00001.md"]'));
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Doc 1');
    } finally {
      await s.close();
    }
  });

  it('a folder receiving 60,000 new files keeps a click answered and the shown document read again after', async () => {
    const sandbox = runs.sandbox();
    const folder = join(sandbox.files, 'flooded');
    mkdirSync(folder);
    const shown = join(folder, 'shown.md');
    writeFileSync(shown, '# Shown\n');
    const s = await runs.launch(sandbox, []);
    try {
      // The folder open in the tree, its document shown (and so watched).
      await s.waitFor(() => !!document.querySelector('.viewer-empty'));
      await s.run((record) => {
        localStorage.setItem('tovrin.recent', record);
        location.reload();
      }, JSON.stringify({ folder, tabs: [shown], activeFile: shown }));
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Shown' && !!document.querySelector('.tree-row'));
      const click = await languageClicker(s);

      // Another program writes the files, as a download or an unpacking would.
      const writer = spawn(
        process.execPath,
        ['-e', "const fs = require('fs'); for (let n = 0; n < 60000; n++) fs.writeFileSync(process.argv[1] + '/new-' + n + '.md', '# New\\n');", folder],
        { stdio: 'inherit' },
      );
      let written = false;
      const ended = new Promise((done) => writer.once('exit', (code) => done(code)));
      void ended.then(() => (written = true));
      const clicks = [];
      while (!written || clicks.length < 3) {
        clicks.push(click());
        await sleep(CLICK_EVERY_MS);
      }
      assert.equal(await ended, 0, 'the writer wrote every file');
      await expectEachAnsweredWithinASecond(s, clicks);

      // The shown document changed after the flood is shown anew.
      writeFileSync(shown, '# Shown again\n');
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Shown again', { timeout: 30000 });
      assert.equal(await s.run(heading), 'Shown again');
    } finally {
      await s.close();
    }
  });
});
