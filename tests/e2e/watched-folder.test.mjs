// The folder of the active document is renamed or removed outside the program:
// the watcher reports the folder itself, the document is read again, and the
// banner says it has gone, while the text shown stays.
import { mkdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, makeSandbox } from './lib/wd.mjs';

describe('the watched folder itself goes away', () => {
  const sandboxes = [];
  const drivers = [];

  after(async () => {
    for (const driver of drivers) await driver.stop();
    for (const sandbox of sandboxes) sandbox.remove();
  });

  const cases = [
    ['renamed', (folder) => renameSync(folder, folder + '-moved')],
    ['removed', (folder) => rmSync(folder, { recursive: true })],
  ];

  for (const [what, change] of cases) {
    it(`shows the deleted-document banner when the folder is ${what}`, async () => {
      const sandbox = makeSandbox('tovrin-watched-');
      sandboxes.push(sandbox);
      const folder = join(sandbox.files, 'notes');
      mkdirSync(folder);
      writeFileSync(join(folder, 'plan.md'), '# Plan\n\nthe text shown\n');
      const driver = await Driver.start(sandbox.env);
      drivers.push(driver);
      const s = await driver.newSession([join(folder, 'plan.md')]);
      try {
        await s.waitFor(() => document.querySelector('.markdown-body')?.textContent.includes('the text shown'));
        // The watch is asked for when the tab opens; give it a moment to be in place.
        await new Promise((resolve) => setTimeout(resolve, 500));
        change(folder);
        await s.waitFor(() => document.querySelector('.app-error-text')?.textContent === '「plan.md」已被删除或移动', {
          timeout: 5000,
        });
        assert.ok(await s.run(() => document.querySelector('.markdown-body')?.textContent.includes('the text shown')));
      } finally {
        await s.close();
      }
    });
  }
});
