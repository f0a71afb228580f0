// Changes outside the program to what the active tab shows: its folder renamed
// or removed (the watcher reports the folder itself, the document is read again
// and the banner says it has gone, while the text shown stays), and a picture
// replaced on disk (shown anew after the quiet time).
import { mkdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { png } from './lib/png.mjs';
import { programs } from './lib/wd.mjs';

describe('changes outside the program', () => {
  const runs = programs('tovrin-watched-');
  after(() => runs.cleanUp());

  const cases = [
    ['renamed', (folder) => renameSync(folder, folder + '-moved')],
    ['removed', (folder) => rmSync(folder, { recursive: true })],
  ];

  for (const [what, change] of cases) {
    it(`shows the deleted-document banner when the folder is ${what}`, async () => {
      const sandbox = runs.sandbox();
      const folder = join(sandbox.files, 'notes');
      mkdirSync(folder);
      writeFileSync(join(folder, 'plan.md'), '# Plan\n\nthe text shown\n');
      const s = await runs.launch(sandbox, [join(folder, 'plan.md')]);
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

  it('shows a picture replaced on disk anew, after the quiet time', async () => {
    const sandbox = runs.sandbox();
    const picture = join(sandbox.files, 'dot.png');
    writeFileSync(picture, png(4, 3));
    const s = await runs.launch(sandbox, [picture]);
    const shownWidth = () => {
      const img = document.querySelector('.viewer-image img');
      return img && img.complete && img.naturalWidth > 0 ? img.naturalWidth : null;
    };
    try {
      assert.equal(await s.waitFor(shownWidth), 4);
      await new Promise((resolve) => setTimeout(resolve, 500));
      writeFileSync(picture, png(8, 6));
      const changed = Date.now();
      await s.waitFor(() => {
        const img = document.querySelector('.viewer-image img');
        return img && img.complete && img.naturalWidth === 8;
      });
      assert.ok(Date.now() - changed >= 500, 'not before the quiet time');
    } finally {
      await s.close();
    }
  });
});
