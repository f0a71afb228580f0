// A folder without a natural end (it holds a link to "/") opened from the
// open-folder panel on the real program: only the scan's entry budget stops
// it, and its answer is hundreds of thousands of entries. While it is scanned,
// read and drawn, the page keeps answering: every click on the language
// button, made with the real pointer, takes effect within a second.
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { programs } from './lib/wd.mjs';
import { chooseFolderInPanel, pressInMainWindow, windowsTitled, xdo } from './lib/x11.mjs';

const CLICKS = 9;
const CLICK_EVERY_MS = 400;

describe('a folder without end', () => {
  const runs = programs('tovrin-vast-');
  after(() => runs.cleanUp());

  it('opens with the page answering a click on the language button within a second throughout', async () => {
    const sandbox = runs.sandbox();
    const folder = join(sandbox.files, 'everything');
    mkdirSync(folder);
    writeFileSync(join(folder, 'kept.md'), '# Kept\n');
    symlinkSync('/', join(folder, 'root'));
    const s = await runs.launch(sandbox, []);

    try {
      await s.waitFor(() => !!document.querySelector('.tree-empty-btn'));
      await s.run(() => {
        localStorage.setItem('tovrin.prefs', JSON.stringify({ lang: 'en' }));
        location.reload();
      });
      await s.waitFor(() => document.querySelector('.tree-empty-btn')?.textContent === 'Open Folder');
      // Where the language button is on the screen, and a record in the page of
      // each change of its label, on the clock the test shares with the page.
      const button = await s.run(() => {
        const box = document.querySelector('.lang-btn-text').getBoundingClientRect();
        const label = document.querySelector('.lang-btn-text');
        let last = label.textContent;
        window.__labels = [];
        new MutationObserver(() => {
          if (label.textContent !== last) window.__labels.push([Date.now(), (last = label.textContent)]);
        }).observe(label, { subtree: true, childList: true, characterData: true });
        const rows = new MutationObserver(() => {
          if (!document.querySelector('.tree-row')) return;
          window.__rowsAt = Date.now();
          rows.disconnect();
        });
        rows.observe(document.body, { subtree: true, childList: true });
        return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
      });
      const [id] = windowsTitled('Tovrin');
      const win = /Position:\s*(-?\d+),(-?\d+)/.exec(xdo('getwindowgeometry', id));
      const at = { x: Number(win[1]) + button.x, y: Number(win[2]) + button.y };

      // The panel's answer starts the scan; the clicks follow it at once. The
      // panel comes from the shortcut: a focused open-folder button would take
      // a late Enter meant for the panel as a request for another panel.
      await pressInMainWindow(['ctrl+shift+o']);
      await chooseFolderInPanel('Open Folder (browse Markdown inside)', folder);
      const clicks = [];
      for (let i = 0; i < CLICKS; i++) {
        xdo('mousemove', at.x, at.y);
        clicks.push(Date.now());
        xdo('click', 1);
        await sleep(CLICK_EVERY_MS);
      }
      await s.waitFor((n) => window.__labels.length >= n, { args: [CLICKS], timeout: 20000 }).catch(() => {});
      const labels = await s.run(() => window.__labels);
      const lags = labels.map(([time], i) => time - clicks[i]);
      const rowsAt = await s.run(() => window.__rowsAt ?? null);
      console.log(`clicks took effect after ${lags.join(', ')} ms; the tree showed ${rowsAt === null ? 'after the clicks' : `${rowsAt - clicks[0]} ms after the first`}`);
      assert.equal(labels.length, CLICKS, 'every click took effect once');
      assert.ok(lags.every((lag) => lag >= 0 && lag < 1000), `each within a second: ${lags}`);
      assert.equal(labels.at(-1)[1], '中', 'an odd number of clicks leaves the other language');
      await s.waitFor(() => [...document.querySelectorAll('.tree-name')].some((e) => e.textContent === 'kept.md'), { timeout: 60000 });
    } finally {
      await s.close();
    }
  });
});
