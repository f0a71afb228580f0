// Office documents in the real program: packages that would expand beyond
// their bounds are refused while the page keeps answering.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { programs } from './lib/wd.mjs';
import { bigTextPptx, docx } from './lib/office.mjs';

const LANGUAGE_BUTTON = '.toolbar-right .tool-btn:nth-child(1)';

describe('office documents', () => {
  const runs = programs('tovrin-office-');
  after(() => runs.cleanUp());

  async function showTab(s, name) {
    const at = await s.run((n) => [...document.querySelectorAll('.tabbar .tab-name')].findIndex((e) => e.textContent === n), name);
    assert.ok(at >= 0, `no tab ${name}`);
    await s.click((await s.findAll('.tabbar .tab-name'))[at]);
    await s.waitFor((n) => document.querySelector('.tabbar .tab.active .tab-name')?.textContent === n, { args: [name] });
  }

  // A click on the language button, and the milliseconds until its label shows the other language.
  async function languageClick(s) {
    const before = await s.run(() => document.querySelector('.lang-btn-text').textContent);
    const started = Date.now();
    await s.click(await s.find(LANGUAGE_BUTTON));
    await s.waitFor((b) => document.querySelector('.lang-btn-text').textContent !== b, { args: [before], timeout: 5000 });
    return Date.now() - started;
  }

  it('a slide of 1 GiB of text and a Word document of 2 million paragraphs leave the page answering and say why they are not shown', async () => {
    const sandbox = runs.sandbox();
    const slides = join(sandbox.files, 'huge-text.pptx');
    const word = join(sandbox.files, 'many-paragraphs.docx');
    writeFileSync(slides, bigTextPptx(1024 * 1024 * 1024));
    writeFileSync(word, await docx('<w:p/>'.repeat(2_000_000)));
    const s = await runs.launch(sandbox, [slides, word]);
    try {
      // While both convert, the page answers a click at once.
      assert.ok((await languageClick(s)) < 1000, 'the click took a second or more');
      const reasons = { 'huge-text.pptx': /(其中一个部件展开后超过|a part expands to more than) 16 MB/, 'many-paragraphs.docx': /(段落超过|more than) 50,?000( paragraphs| 个)/ };
      for (const [name, reason] of Object.entries(reasons)) {
        await showTab(s, name);
        const text = await s.waitFor(() => document.querySelector('.doc-papers .render-error')?.textContent, { timeout: 30000 });
        assert.match(text, /^(文档转换失败: 文档过大|Document conversion failed: Document too large): /);
        assert.match(text, reason);
      }
      assert.ok((await languageClick(s)) < 1000, 'the click took a second or more');
    } finally {
      await s.close();
    }
  });
});
