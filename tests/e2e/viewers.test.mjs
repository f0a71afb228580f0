// Office documents, PDF, pictures, audio and video in the real program: each
// office kind laid out as papers, PDF pages with their indicator and text, a
// picture fitted, zoomed and dragged, and the media players playing. Real
// files made here in a temporary folder.
import { execFileSync } from 'node:child_process';
import { copyFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { png } from './lib/png.mjs';
import { programs } from './lib/wd.mjs';
import { docx, pptx, slideXml, wordParagraph, workbook } from './lib/office.mjs';
import { craftedFontPdf, lockedPdf, textPdf } from './lib/pdf.mjs';
import { xdo } from './lib/x11.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const FIXTURES = join(HERE, '..', 'fixtures');

describe('document viewers', () => {
  const runs = programs('tovrin-viewers-');
  const newSandbox = () => runs.sandbox();
  const launch = (sandbox, args) => runs.launch(sandbox, args);
  after(() => runs.cleanUp());

  async function showTab(s, name) {
    const names = await s.run(() => [...document.querySelectorAll('.tabbar .tab-name')].map((e) => e.textContent));
    const at = names.indexOf(name);
    assert.ok(at >= 0, `no tab ${name} in ${names}`);
    await s.click((await s.findAll('.tabbar .tab-name'))[at]);
    await s.waitFor((n) => document.querySelector('.tabbar .tab.active .tab-name')?.textContent === n, { args: [name] });
  }

  it('shows Word, workbook, slide and legacy Word documents as papers, leaving the folder as it was', async () => {
    const sandbox = newSandbox();
    const dir = sandbox.files;
    writeFileSync(
      join(dir, 'report.docx'),
      await docx(wordParagraph('Intro text') + wordParagraph('Part one', 'Heading2') + wordParagraph('First body') + wordParagraph('Part two', 'Heading2')),
    );
    const sheets = { Fruit: [['Name', 'Count'], ['<b>apples</b>', 3]], Second: [['second']] };
    writeFileSync(join(dir, 'book.xlsx'), workbook(sheets, 'xlsx'));
    writeFileSync(join(dir, 'old.xls'), workbook(sheets, 'biff8'));
    writeFileSync(join(dir, 'talk.pptx'), await pptx({ 2: slideXml('Second', 'body'), 1: slideXml('First') }));
    copyFileSync(join(FIXTURES, 'legacy-word.doc'), join(dir, 'legacy.doc'));
    const before = readdirSync(dir).sort();
    const expected = {
      'report.docx': ['Intro text', 'Part oneFirst body', 'Part two'],
      'book.xlsx': ['FruitNameCount<b>apples</b>3', 'Secondsecond'],
      'old.xls': ['FruitNameCount<b>apples</b>3', 'Secondsecond'],
      'talk.pptx': ['第 1 页First', '第 2 页Secondbody'],
    };
    const s = await launch(sandbox, [...Object.keys(expected), 'legacy.doc'].map((name) => join(dir, name)));
    try {
      await s.waitFor(() => document.querySelectorAll('.tabbar .tab').length === 5);
      for (const [name, papers] of Object.entries(expected)) {
        await showTab(s, name);
        // A sheet's rows may go in after its paper does: wait for the papers to
        // hold what they should, then compare what they hold.
        const papersText = () => [...document.querySelectorAll('.doc-papers > .doc-paper')].map((p) => p.textContent);
        await s
          .waitFor((want) => JSON.stringify([...document.querySelectorAll('.doc-papers > .doc-paper')].map((p) => p.textContent)) === want, {
            args: [JSON.stringify(papers)],
            timeout: 20000,
          })
          .catch(() => undefined); // on time-out the comparison below says what they hold
        assert.deepEqual(await s.run(papersText), papers, name);
      }
      await showTab(s, 'legacy.doc');
      const legacy = await s.waitFor(() => document.querySelector('.doc-papers > .doc-paper')?.textContent, { timeout: 20000 });
      assert.match(legacy, /Hello from a legacy Word file\. 你好，世界。/);
    } finally {
      await s.close();
    }
    assert.deepEqual(readdirSync(dir).sort(), before);
  });

  it('fits a picture, zooms it with Control and the wheel, and pans it by dragging', async () => {
    const sandbox = newSandbox();
    const path = join(sandbox.files, 'wide.png');
    writeFileSync(path, png(3000, 2000));
    const s = await launch(sandbox, [path]);
    try {
      const pane = await s.waitFor(() => {
        const img = document.querySelector('.viewer-image img');
        if (!img || !img.complete || img.naturalWidth === 0 || !img.style.width) return null;
        const box = img.parentElement;
        return { width: img.getBoundingClientRect().width, paneWidth: box.clientWidth, paneHeight: box.clientHeight };
      });
      const fit = Math.min(1, pane.paneWidth / 3000, pane.paneHeight / 2000);
      assert.ok(Math.abs(pane.width - Math.round(3000 * fit)) <= 1, JSON.stringify(pane));

      // A real wheel with Control held, on the X display, over the pane's middle.
      const win = await s.cmd('GET', '/window/rect');
      const middle = await s.run(() => {
        const r = document.querySelector('.viewer-image').getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      xdo('mousemove', Math.round(win.x + middle.x), Math.round(win.y + middle.y));
      xdo('keydown', 'ctrl');
      for (let i = 0; i < 6; i++) xdo('click', 4);
      xdo('keyup', 'ctrl');
      const zoomed = await s.waitFor(
        (before) => {
          const img = document.querySelector('.viewer-image img');
          const width = img.getBoundingClientRect().width;
          return width > before * 1.5 && img.parentElement.scrollWidth > img.parentElement.clientWidth ? width : null;
        },
        { args: [pane.width] },
      );
      assert.ok(zoomed > pane.width);

      const start = await s.run(() => {
        const box = document.querySelector('.viewer-image');
        box.scrollLeft = 200;
        box.scrollTop = 100;
        return { left: box.scrollLeft, top: box.scrollTop };
      });
      const target = await s.find('.viewer-image');
      const origin = { 'element-6066-11e4-a52e-4f735466cecf': target };
      await s.actions([
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', x: 0, y: 0, origin },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerMove', x: -60, y: -40, origin, duration: 100 },
            { type: 'pointerUp', button: 0 },
          ],
        },
      ]);
      const moved = await s.run(() => {
        const box = document.querySelector('.viewer-image');
        return { left: box.scrollLeft, top: box.scrollTop };
      });
      assert.deepEqual(moved, { left: start.left + 60, top: start.top + 40 });
    } finally {
      await s.close();
    }
  });

  it('plays AAC audio and H.264 video from the local-file service', async () => {
    const sandbox = newSandbox();
    const audio = join(sandbox.files, 'tone.m4a');
    const video = join(sandbox.files, 'clip.mp4');
    execFileSync(join(HERE, 'tools', 'make-media.sh'), [audio, video]);
    const s = await launch(sandbox, [audio, video]);
    try {
      await s.waitFor(() => document.querySelectorAll('.tabbar .tab').length === 2);
      for (const [name, css] of [['tone.m4a', '.viewer-audio audio'], ['clip.mp4', '.viewer-video video']]) {
        await showTab(s, name);
        await s.waitFor((selector) => document.querySelector(selector), { args: [css] });
        const played = await s.runAsync(async (selector) => {
          const media = document.querySelector(selector);
          media.muted = true;
          await media.play();
          const start = Date.now();
          while (media.currentTime < 0.5 && Date.now() - start < 8000) await new Promise((r) => setTimeout(r, 100));
          return { time: media.currentTime, error: media.error?.code ?? null, src: media.currentSrc.replace(/\/[^/]*$/, '') };
        }, css);
        assert.equal(played.ok, true, JSON.stringify(played));
        assert.ok(played.value.time >= 0.5, `${name}: ${JSON.stringify(played.value)}`);
        assert.match(played.value.src, /^http:\/\/127\.0\.0\.1:\d+\//);
      }
    } finally {
      await s.close();
    }
  });

  it('shows a PDF page by page with selectable text, and the failure view for locked and damaged files', async () => {
    const sandbox = newSandbox();
    const dir = sandbox.files;
    writeFileSync(join(dir, 'three.pdf'), textPdf(3, (i) => [`Page ${i} heading`, ...Array.from({ length: 20 }, (_, k) => `line ${k + 1}`)]));
    writeFileSync(join(dir, 'locked.pdf'), lockedPdf());
    writeFileSync(join(dir, 'damaged.pdf'), Buffer.concat([textPdf(1).subarray(0, 40), Buffer.from('garbage that ends nowhere')]));
    const s = await launch(sandbox, ['locked.pdf', 'damaged.pdf', 'three.pdf'].map((name) => join(dir, name)));
    try {
      await s.waitFor(() => document.querySelectorAll('.tabbar .tab').length === 3);
      await showTab(s, 'three.pdf');
      assert.equal(await s.waitFor(() => document.querySelector('.pdf-page-indicator')?.textContent, { timeout: 20000 }), '1 / 3');
      // Page 1 drawn, its text laid over it and selectable.
      const text = await s.waitFor(() => document.querySelector('.pdf-page[data-page="0"] .pdf-text')?.textContent, { timeout: 20000 });
      assert.match(text, /Page 1 heading/);
      const selected = await s.run(() => {
        const span = [...document.querySelectorAll('.pdf-page[data-page="0"] .pdf-text span')].find((e) => e.textContent === 'Page 1 heading');
        const range = document.createRange();
        range.selectNodeContents(span);
        const selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
        return { text: selection.toString(), userSelect: getComputedStyle(span).webkitUserSelect || getComputedStyle(span).userSelect };
      });
      assert.equal(selected.text, 'Page 1 heading');
      assert.notEqual(selected.userSelect, 'none');
      const drawn = await s.run(() => {
        const canvas = document.querySelector('.pdf-page[data-page="0"] canvas');
        const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let dark = 0;
        for (let i = 0; i < pixels.length; i += 4) if (pixels[i + 3] > 0 && pixels[i] < 128) dark++;
        return dark;
      });
      assert.ok(drawn > 100, `page 1 has ${drawn} dark pixels`);
      await s.run(() => {
        const pane = document.querySelector('.viewer-pdf');
        pane.scrollTop = pane.scrollHeight;
      });
      assert.equal(await s.waitFor(() => (document.querySelector('.pdf-page-indicator')?.textContent === '3 / 3' ? '3 / 3' : null)), '3 / 3');

      for (const name of ['locked.pdf', 'damaged.pdf']) {
        await showTab(s, name);
        const failure = await s.waitFor(() => document.querySelector('.viewer-image-error:has(.viewer-image-error-name)')?.innerText, { timeout: 20000 });
        assert.match(failure, new RegExp(`${name.replace('.', '\\.')}\\s+(Failed to load PDF|PDF 加载失败)`));
      }
    } finally {
      await s.close();
    }
  });

  it('keeps the script a crafted PDF font carries from running while the document is shown', async () => {
    const sandbox = newSandbox();
    const file = join(sandbox.files, 'crafted.pdf');
    writeFileSync(file, craftedFontPdf('window.__pdfFontRan = 1; document.title = "font script ran"'));
    const s = await launch(sandbox, [file]);
    try {
      // A mark on this very page: a payload that navigated or reloaded it would wipe it.
      await s.run(() => {
        window.__ourPage = true;
      });
      // Shown means page 1's text layer laid (it follows the canvas drawing, the
      // clipped glyph outlines included) and the page count up. When the web view
      // refuses the embedded font the viewer opens the file again without font
      // faces, so wait until the page has stood unchanged for a while.
      const settled = await s.runAsync(
        () =>
          new Promise((resolve) => {
            const shown = () =>
              document.querySelector('.pdf-page[data-page="0"] .pdf-text')?.textContent === 'AAA' &&
              document.querySelector('.pdf-page-indicator')?.textContent === '1 / 1';
            let timer;
            const observer = new MutationObserver(() => check());
            const check = () => {
              clearTimeout(timer);
              if (shown()) {
                timer = setTimeout(() => {
                  observer.disconnect();
                  resolve(true);
                }, 1500);
              }
            };
            observer.observe(document.body, { childList: true, subtree: true, characterData: true });
            check();
          }),
      );
      assert.deepEqual(settled, { ok: true, value: true });
      const page = await s.run(() => ({ ran: window.__pdfFontRan ?? null, ours: window.__ourPage === true, title: document.title }));
      assert.deepEqual(page, { ran: null, ours: true, title: 'Tovrin' });
    } finally {
      await s.close();
    }
  });
});
