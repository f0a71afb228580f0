// Pictures that would take the window away in the real program: an SVG of a
// few hundred bytes whose entities unfold to megabytes of text, and a PNG
// whose header declares 20000 × 20000 pixels (1.6 GB once decoded), each
// opened as a picture, inside Markdown, a Word document and a drawio diagram. The page
// keeps answering a click at once and says why each picture is not shown.
// And a PDF page scanned in A3 at 600 dpi (69.6 million pixels, past what a
// page canvas holds) is drawn. Fixtures are made here: the PNG is its header
// and one row, the scan one black picture, compressed.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { handOver } from './lib/app.mjs';
import { docxWithPicture } from './lib/office.mjs';
import { bigPicturePdf } from './lib/pdf.mjs';
import { entitySvg, pngHead } from './lib/pictures.mjs';
import { programs } from './lib/wd.mjs';

const ENTITIES = 'SVG picture not shown: its entities unfold too far';

describe('hostile pictures', () => {
  const runs = programs('tovrin-hostile-pictures-');
  after(() => runs.cleanUp());

  it('leaves a click taking effect at once and says why each picture is not shown, alone, in Markdown, Word and drawio', async () => {
    const sandbox = runs.sandbox();
    const dir = sandbox.files;
    writeFileSync(join(dir, 'logo.svg'), entitySvg(6));
    writeFileSync(join(dir, 'huge.png'), pngHead(20000, 20000));
    writeFileSync(join(dir, 'notes.md'), '# Notes\n\nThe logo: ![logo](logo.svg)\n\nThe map: ![map](huge.png)\n\nThe end.\n');
    writeFileSync(join(dir, 'report.docx'), await docxWithPicture(pngHead(20000, 20000), 'the map'));
    writeFileSync(
      join(dir, 'plan.drawio'),
      `<mxfile><diagram><mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/><mxCell id="2" vertex="1" parent="1" style="shape=image;image=data:image/png,${pngHead(20000, 20000).toString('base64')};"><mxGeometry width="400" height="400" as="geometry"/></mxCell></root></mxGraphModel></diagram></mxfile>`,
    );
    const s = await runs.launch(sandbox, []);
    try {
      // English, by the language button, so that the texts are those of the English table.
      await s.waitFor(() => document.querySelector('.lang-btn-text')?.textContent === '中');
      await s.click(await s.find('.lang-btn-text'));
      await s.waitFor(() => document.querySelector('.lang-btn-text')?.textContent === 'EN');
      const side = await s.run(() => (20000).toLocaleString());
      const TOO_LARGE = `Picture too large to show (${side} × ${side} pixels)`;
      const cases = [
        { file: 'logo.svg', shown: () => document.querySelector('.viewer-image-error')?.innerText.split('\n').filter(Boolean) ?? null, want: ['logo.svg', ENTITIES] },
        { file: 'huge.png', shown: () => document.querySelector('.viewer-image-error')?.innerText.split('\n').filter(Boolean) ?? null, want: ['huge.png', TOO_LARGE] },
        {
          file: 'notes.md',
          shown: () => [...document.querySelectorAll('.markdown-body .picture-refused')].map((e) => [e.textContent, e.title]),
          want: [
            [ENTITIES, 'logo'],
            [TOO_LARGE, 'map'],
          ],
        },
        {
          file: 'report.docx',
          shown: () => [...document.querySelectorAll('.doc-paper .picture-refused')].map((e) => [e.textContent, e.title]),
          want: [[TOO_LARGE, 'the map']],
        },
        { file: 'plan.drawio', shown: () => document.querySelector('.drawio-error')?.textContent ?? null, want: TOO_LARGE },
      ];
      for (const { file, shown, want } of cases) {
        await handOver(sandbox, [join(dir, file)]);
        await s.waitFor((name) => document.querySelector('.tabbar .tab.active .tab-name')?.textContent === name, { args: [file] });
        // A click on the language button while the picture is being taken in
        // takes effect (a page held by the picture would not answer it).
        const before = await s.run(() => document.querySelector('.lang-btn-text')?.textContent);
        await s.click(await s.find('.lang-btn-text'));
        await s.waitFor((was) => document.querySelector('.lang-btn-text')?.textContent !== was, { args: [before] });
        await s.click(await s.find('.lang-btn-text'));
        await s.waitFor((was) => document.querySelector('.lang-btn-text')?.textContent === was, { args: [before] });
        await s.waitFor(`() => JSON.stringify((${shown})()) === ${JSON.stringify(JSON.stringify(want))}`, { timeout: 20000 }).catch(async () => {
          assert.deepEqual(await s.run(shown), want, file);
        });
      }
    } finally {
      await s.close();
    }
  });

  it('draws a PDF page scanned in A3 at 600 dpi, and says nothing failed', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'scan.pdf');
    writeFileSync(path, await bigPicturePdf(7016, 9921));
    const s = await runs.launch(sandbox, [path]);
    try {
      // The picture covers the middle of the page: drawn, it is black there.
      const middle = await s.waitFor(
        () => {
          const canvas = document.querySelector('.pdf-page[data-page="0"] canvas');
          if (!canvas || canvas.width === 0) return null;
          const [r, g, b, a] = canvas.getContext('2d').getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data;
          return a === 255 && r + g + b === 0 ? [r, g, b, a] : null;
        },
        { timeout: 30000 },
      );
      assert.deepEqual(middle, [0, 0, 0, 255]);
      assert.deepEqual(await s.run(() => [...document.querySelectorAll('.pdf-page-note, .viewer-image-error')].map((e) => e.textContent)), []);
    } finally {
      await s.close();
    }
  });
});
