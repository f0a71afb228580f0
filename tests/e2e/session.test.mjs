// The page's session on the real program: thousands of paths handed over at
// once open as tabs without blocking the page, only the shown one read.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { handOver } from './lib/app.mjs';
import { programs } from './lib/wd.mjs';

describe('the session', () => {
  const runs = programs('tovrin-session-');

  after(async () => {
    await runs.cleanUp();
  });

  it('2,000 handed-over paths leave the page answering and show the last one', async () => {
    const sandbox = runs.sandbox();
    const folder = join(sandbox.files, 'many');
    mkdirSync(folder);
    const paths = [];
    for (let n = 1; n <= 2000; n++) {
      const path = join(folder, `doc-${String(n).padStart(4, '0')}.md`);
      writeFileSync(path, `# Doc ${n}\n\nText of document ${n}.\n`);
      paths.push(path);
    }
    const s = await (await runs.start(sandbox)).newSession([]);
    try {
      await s.waitFor(() => !!document.querySelector('.viewer-empty'));
      await handOver(sandbox, paths);
      // A click on the language button takes effect within a second while the
      // tabs open.
      await s.click(await s.find('.lang-btn-text'));
      await s.waitFor(() => document.querySelector('.lang-btn-text')?.textContent === 'EN', { timeout: 1000 });
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Doc 2000');
      const tabs = await s.run(() => document.querySelectorAll('.tabbar .tab').length);
      assert.equal(tabs, 2000);
      const record = JSON.parse(await s.run(() => localStorage.getItem('tovrin.recent')));
      assert.equal(record.tabs.length, 2000);
      assert.equal(record.activeFile, paths[1999]);
      // A tab not shown yet is read when it is shown.
      await s.click((await s.findAll('.tabbar .tab'))[0]);
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Doc 1');
    } finally {
      await s.close();
    }
  });
});
