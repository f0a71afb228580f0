// The restore at start waits for the scan of the stored folder before it
// brings the tabs back, so that the tree and the tabs appear together. A
// folder without a natural end (it holds a link to "/") must not keep the tabs
// away: the scan stops at its entry budget, and the tabs follow.
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, makeSandbox } from './lib/wd.mjs';

describe('restore of a folder without end', () => {
  let sandbox;
  let driver;

  after(async () => {
    await driver?.stop();
    sandbox?.remove();
  });

  it('brings back the tabs of a stored folder that holds a link to the root', async () => {
    sandbox = makeSandbox('tovrin-restore-');
    const folder = join(sandbox.files, 'everything');
    mkdirSync(folder);
    const doc = join(folder, 'kept.md');
    writeFileSync(doc, '# Kept while the scan runs\n');
    symlinkSync('/', join(folder, 'root'));
    driver = await Driver.start(sandbox.env);
    const s = await driver.newSession([]);
    try {
      await s.waitFor(() => document.querySelector('.app'));
      // The record a previous run left, then the page as it starts again.
      await s.run(
        (record) => {
          localStorage.setItem('tovrin.recent', record);
          setTimeout(() => location.reload(), 0);
        },
        JSON.stringify({ folder, tabs: [doc], activeFile: doc }),
      );
      const started = Date.now();
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Kept while the scan runs', {
        timeout: 60000,
      });
      console.log(`the restored tab shows after ${((Date.now() - started) / 1000).toFixed(1)} s`);
    } finally {
      await s.close();
    }
  });
});
