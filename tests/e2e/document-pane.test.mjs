// Nothing of a document leaves its pane, on the real program: an element a
// Markdown document fixes over the whole window with an inline style stays
// inside the document pane, and the toolbar, tree and outline under where it
// would have been keep their clicks.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { handOver, withApp, writeFiles } from './lib/app.mjs';
import { closeAndWait } from './lib/x11.mjs';

const COVER =
  '<div class="cover" style="position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:99999;background:rgba(220,40,40,0.35)">covering the window</div>';

const clickAt = (x, y) => [
  {
    type: 'pointer',
    id: 'mouse',
    parameters: { pointerType: 'mouse' },
    actions: [
      { type: 'pointerMove', origin: 'viewport', x, y },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ],
  },
];

describe('the document pane', () => {
  it('holds an element a document fixes over the window; the toolbar button under it takes its click', async () => {
    await withApp(async (sandbox, driver) => {
      const paragraphs = Array.from({ length: 60 }, (_, i) => `Paragraph ${i}.\n`).join('\n');
      const paths = writeFiles(sandbox, { 'cover.md': `# Cover\n\n${COVER}\n\n${paragraphs}` });
      const s = await driver.newSession();
      try {
        await handOver(sandbox, [paths['cover.md']]);
        await s.waitFor(() => document.querySelector('.markdown-body h1')?.textContent === 'Cover' && document.querySelector('.cover'));
        const seen = await s.run(() => {
          const box = (element) => element.getBoundingClientRect();
          const centre = (element) => {
            const { left, top, width, height } = box(element);
            return { x: Math.round(left + width / 2), y: Math.round(top + height / 2) };
          };
          const topAt = (element) => {
            const { x, y } = centre(element);
            return document.elementFromPoint(x, y)?.closest('.cover') ? 'cover' : 'own';
          };
          const pane = box(document.querySelector('.viewer-scroll'));
          const cover = box(document.querySelector('.cover'));
          const language = document.querySelector('.toolbar-right .tool-btn:nth-child(1)');
          return {
            // The pane is the cover's containing block: it starts at the pane's corner.
            coverAtPaneCorner: cover.left === pane.left && cover.top === pane.top,
            toolbar: topAt(language),
            tree: topAt(document.querySelector('.sidebar')),
            outline: topAt(document.querySelector('.outline-panel')),
            pane: topAt(document.querySelector('.viewer-scroll')),
            language: centre(language),
          };
        });
        assert.deepEqual(
          { ...seen, language: undefined },
          { coverAtPaneCorner: true, toolbar: 'own', tree: 'own', outline: 'own', pane: 'cover', language: undefined },
        );

        // A real press on the language button under where the cover would be.
        await s.actions(clickAt(seen.language.x, seen.language.y));
        await s.waitFor(() => document.querySelector('.lang-btn-text')?.textContent === 'EN', { timeout: 5000 });

        // The pane still scrolls, the cover with the document.
        await s.run(() => {
          document.querySelector('.viewer-scroll').scrollTop = 400;
        });
        assert.equal(
          await s.run(() => {
            const pane = document.querySelector('.viewer-scroll');
            return Math.round(pane.getBoundingClientRect().top - document.querySelector('.cover').getBoundingClientRect().top);
          }),
          400,
        );
      } finally {
        await closeAndWait(s);
      }
    });
  });
});
