// Office documents in the real program: packages that would expand beyond
// their bounds are refused while the page keeps answering, a long workbook and
// a long Word table show their first rows with a note, a second document of a
// kind is converted by the worker of the first, a legacy Word document's
// paper takes the dark theme's colours, and a .doc that is plain text shows
// its text while one of other bytes says why it is not shown.
import { copyFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { handOver } from './lib/app.mjs';
import { programs } from './lib/wd.mjs';
import { bigTextPptx, docx, wordParagraph, workbook } from './lib/office.mjs';

const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures');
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

  it('a workbook of 50,001 rows and a Word table of 3,000 rows show their first rows, each with a note', async () => {
    const sandbox = runs.sandbox();
    const book = join(sandbox.files, 'long.xlsx');
    const word = join(sandbox.files, 'long-table.docx');
    writeFileSync(book, workbook({ Orders: Array.from({ length: 50_001 }, (_, r) => Array.from({ length: 10 }, (_, c) => (c === 0 ? `order ${r}` : r * 10 + c))) }));
    const cell = (text) => `<w:tc>${wordParagraph(text)}</w:tc>`;
    const rows = Array.from({ length: 3000 }, (_, r) => `<w:tr>${Array.from({ length: 8 }, (_, c) => cell(`r${r}c${c}`)).join('')}</w:tr>`);
    writeFileSync(word, await docx(wordParagraph('Parts list') + `<w:tbl>${rows.join('')}</w:tbl>` + wordParagraph('End of list')));
    const s = await runs.launch(sandbox, [book, word]);
    try {
      // The first rows of the sheet, and its note with the sheet's whole extent
      // (rows go into a paper a part at a time: read once its last has come).
      await s.waitFor(() => document.querySelectorAll('.tabbar .tab-name').length === 2);
      await showTab(s, 'long.xlsx');
      const sheet = await s.waitFor(
        () => {
          const paper = document.querySelector('.doc-papers > .doc-paper');
          const rows = paper?.querySelectorAll('tr') ?? [];
          const last = rows[rows.length - 1];
          return last?.firstElementChild?.textContent === 'order 999' && { heading: paper.querySelector('h2')?.textContent, note: paper.querySelector('p')?.textContent, rows: rows.length, last: last.textContent };
        },
        { timeout: 60000 },
      );
      assert.deepEqual(sheet, {
        heading: 'Orders',
        note: '（数据量较大，仅显示前 1000 行 × 10 列，完整范围 50001 行 × 10 列）',
        rows: 1000,
        last: 'order 999' + Array.from({ length: 9 }, (_, c) => 9990 + c + 1).join(''),
      });

      // The table's first rows within the table cells shown, its note, and what follows it.
      await showTab(s, 'long-table.docx');
      const table = await s.waitFor(
        () => {
          const paper = document.querySelector('.doc-papers > .doc-paper');
          const rows = paper?.querySelectorAll('tr') ?? [];
          const texts = [...(paper?.querySelectorAll(':scope > p') ?? [])].map((p) => p.textContent);
          return texts.includes('End of list') && { rows: rows.length, last: rows[rows.length - 1]?.textContent, texts };
        },
        { timeout: 60000 },
      );
      const [total, shown] = await s.run(() => [(3000).toLocaleString(), (2500).toLocaleString()]);
      assert.deepEqual(table, {
        rows: 2500,
        last: Array.from({ length: 8 }, (_, c) => `r2499c${c}`).join(''),
        texts: ['Parts list', `… 表格共 ${total} 行，为保持流畅仅显示前 ${shown} 行`, 'End of list'],
      });
    } finally {
      await s.close();
    }
  });

  it("a legacy Word document's paragraphs take the dark theme's colours, not the converter's black on white", async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'legacy.doc');
    copyFileSync(join(FIXTURES, 'legacy-word.doc'), path);
    const s = await runs.launch(sandbox, []);
    try {
      // Once the page has written its preferences at start, dark ones are put in their place.
      await s.waitFor(() => !!document.querySelector('.tree-empty-btn'));
      await s.run(() => {
        localStorage.setItem('tovrin.prefs', JSON.stringify({ theme: 'dark' }));
        location.reload();
      });
      await s.waitFor(() => document.documentElement.getAttribute('data-theme') === 'dark' && !!document.querySelector('.lang-btn-text'));
      await handOver(sandbox, [path]);
      const looks = await s.waitFor(
        () => {
          const paper = document.querySelector('.doc-papers > .doc-paper');
          const paragraphs = [...(paper?.querySelectorAll('p') ?? [])].filter((p) => p.textContent.includes('Hello'));
          if (paragraphs.length === 0) return null;
          const style = getComputedStyle(paragraphs[0]);
          return { paper: getComputedStyle(paper).backgroundColor, background: style.backgroundColor, color: style.color, lineHeight: paragraphs[0].style.lineHeight };
        },
        { timeout: 20000 },
      );
      const light = (rgb) => rgb.match(/\d+/g).slice(0, 3).reduce((sum, v) => sum + Number(v), 0) / 3;
      assert.ok(looks.background === 'rgba(0, 0, 0, 0)' || light(looks.background) < 128, `paragraph background ${looks.background}`);
      assert.ok(light(looks.paper) < 128, `paper ${looks.paper}`);
      assert.ok(light(looks.color) > 128, `text colour ${looks.color}`);
      // The converter's other inline styles stay.
      assert.equal(looks.lineHeight, '4.166667mm');
    } finally {
      await s.close();
    }
  });

  it('a legacy Word document that is plain text shows its text; one of other bytes names why it is not shown', async () => {
    const sandbox = runs.sandbox();
    const notes = join(sandbox.files, 'notes.doc');
    const noise = join(sandbox.files, 'noise.doc');
    writeFileSync(notes, 'Tovrin manual\r\n\r\n  1. Open the folder.\r\n');
    writeFileSync(noise, Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 167 + 13) % 251)));
    // The last one handed over is shown first: its failure takes its tab away, and the other is shown.
    const s = await runs.launch(sandbox, [notes, noise]);
    try {
      const banner = await s.waitFor(() => document.querySelector('.app-error-text')?.textContent, { timeout: 20000 });
      assert.equal(banner, '.doc 转换失败: not a Word document (wvWare exited with status 255)');
      // Shown as plain text is shown: numbered lines, not a converted page.
      const lines = await s.waitFor(
        () => {
          const shown = [...document.querySelectorAll('.code-line')].map((line) => [line.querySelector('.code-ln').textContent, line.querySelector('.code-content').textContent.replace(/[\r\n]+$/, '')]);
          return shown.length > 0 && !document.querySelector('.doc-paper') ? shown : null;
        },
        { timeout: 20000 },
      );
      assert.deepEqual(lines, [['1', 'Tovrin manual'], ['2', ''], ['3', '  1. Open the folder.'], ['4', '']]);
      assert.deepEqual(await s.run(() => [...document.querySelectorAll('.tabbar .tab-name')].map((e) => e.textContent)), ['notes.doc']);
    } finally {
      await s.close();
    }
  });

  it('a second office document of one kind opened after a first is converted by the same worker, each showing its own sheets', async () => {
    const sandbox = runs.sandbox();
    const first = join(sandbox.files, 'first.xlsx');
    const second = join(sandbox.files, 'second.xlsx');
    writeFileSync(first, workbook({ Alpha: [['a1', 1]], Beta: [['b1']] }));
    writeFileSync(second, workbook({ Gamma: [['g1', 2], ['g2', 3]], Delta: [['d1']], Epsilon: [['e1']] }));
    const s = await runs.launch(sandbox, []);
    const papers = () => s.run(() => [...document.querySelectorAll('.doc-papers > .doc-paper')].map((p) => p.textContent));
    try {
      await s.waitFor(() => !!document.querySelector('.tree-empty-btn'));
      // Counts the workers the page starts from here on.
      await s.run(() => {
        const Original = window.Worker;
        window.__workers = [];
        window.Worker = function (url, options) {
          window.__workers.push(String(url));
          return new Original(url, options);
        };
        window.Worker.prototype = Original.prototype;
      });
      await handOver(sandbox, [first]);
      await s.waitFor(() => document.querySelectorAll('.doc-papers > .doc-paper').length === 2, { timeout: 20000 });
      assert.deepEqual(await papers(), ['Alphaa11', 'Betab1']);
      await handOver(sandbox, [second]);
      await s.waitFor(
        () => document.querySelector('.tabbar .tab.active .tab-name')?.textContent === 'second.xlsx' && document.querySelectorAll('.doc-papers > .doc-paper').length === 3,
        { timeout: 20000 },
      );
      assert.deepEqual(await papers(), ['Gammag12g23', 'Deltad1', 'Epsilone1']);
      const workers = await s.run(() => window.__workers.filter((url) => url.includes('office')));
      assert.equal(workers.length, 1, `office workers started: ${workers}`);
      await showTab(s, 'first.xlsx');
      await s.waitFor(() => document.querySelectorAll('.doc-papers > .doc-paper').length === 2);
      assert.deepEqual(await papers(), ['Alphaa11', 'Betab1']);
    } finally {
      await s.close();
    }
  });
});
