// PDF documents in the real program, with real keys and pointer: a page whose
// picture is too large to decode says so while the view keeps answering.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { expectSoon } from './lib/app.mjs';
import { bigPicturePdf } from './lib/pdf.mjs';
import { programs } from './lib/wd.mjs';
import { pressInMainWindow } from './lib/x11.mjs';

describe('PDF viewer', () => {
  const runs = programs('tovrin-pdf-');
  after(() => runs.cleanUp());

  it('leaves out a picture too large to decode, says so on its page, and keeps answering', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'huge-picture.pdf');
    // 30000 × 30000 pixels, one bit each: 110 KB on disk, 3.6 GB as a canvas picture.
    writeFileSync(path, await bigPicturePdf(30000, 30000, { components: 1, bits: 1 }));
    const s = await runs.launch(sandbox, [path]);
    try {
      const note = () => document.querySelector('.pdf-page[data-page="0"] .pdf-page-note')?.textContent;
      assert.equal(await s.waitFor(note, { timeout: 20000 }), '图片加载失败');
      const width = () => Math.round(document.querySelector('.pdf-page[data-page="0"]').getBoundingClientRect().width);
      const before = await s.run(width);
      await pressInMainWindow(['ctrl+equal']);
      await expectSoon(s, () => document.querySelector('.zoom-label')?.textContent, '110%');
      await expectSoon(s, width, Math.round(before * 1.1));
      assert.equal(await s.waitFor(note), '图片加载失败');
    } finally {
      await s.close();
    }
  });
});
