// A Markdown document of 100,000 headings in the real program: a real click
// takes effect while the document is still going in (its outline of as many
// entries once held the page for minutes), and the outline, which lists every
// heading but draws only those near its view, reaches the last one with a
// click. The document is written into a temporary folder at test time.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { programs } from './lib/wd.mjs';

const HEADINGS = 100_000;
const SETTINGS_BUTTON = '.toolbar-right .tool-btn:nth-child(2)';
/** Height of one outline entry, as the style sheet sets it. */
const OUTLINE_ROW_PX = 27;

describe('a Markdown document of 100,000 headings', () => {
  const runs = programs('tovrin-many-headings-');
  after(() => runs.cleanUp());

  it('takes a click at once while it goes in, and its outline draws few entries yet reaches the last heading', async () => {
    const sandbox = runs.sandbox();
    const path = join(sandbox.files, 'headings.md');
    writeFileSync(path, Array.from({ length: HEADINGS }, (_, i) => `## Heading ${i}\n`).join('\n'));
    const lastId = `heading-${HEADINGS - 1}`;
    const s = await runs.launch(sandbox, [path]);
    try {
      await s.waitFor(() => document.querySelector('.viewer-content h2')?.textContent === 'Heading 0', { timeout: 60000 });

      // When the click's dialog shows, the page notes whether the last heading was in yet.
      await s.run((id) => {
        const app = document.querySelector('.app');
        const seen = (window.__dialog = { lastIn: null });
        const watch = new MutationObserver(() => {
          if (!app.querySelector(':scope > .settings-backdrop')) return;
          watch.disconnect();
          seen.lastIn = document.getElementById(id) !== null;
        });
        watch.observe(app, { childList: true });
        return true;
      }, lastId);
      await s.click(await s.find(SETTINGS_BUTTON));
      const lastIn = await s.waitFor(() => window.__dialog.lastIn !== null && { value: window.__dialog.lastIn }, { timeout: 60000 });
      assert.equal(lastIn.value, false, 'the click took effect only once the whole document was in');
      await s.click(await s.find('.settings-close'));
      await s.waitFor(() => !document.querySelector('.settings-dialog'));

      // All in: the outline lists every heading, drawing only a few entries.
      await s.waitFor((id) => document.getElementById(id) !== null, { timeout: 120000, args: [lastId] });
      const outline = await s.waitFor(
        (rows, row) => {
          const nav = document.querySelector('.outline-top nav.outline');
          return nav && nav.scrollHeight >= rows * row && { drawn: nav.querySelectorAll('.outline-item').length };
        },
        { timeout: 30000, args: [HEADINGS, OUTLINE_ROW_PX] },
      );
      assert.ok(outline.drawn > 0 && outline.drawn < 500, `the outline drew ${outline.drawn} entries`);

      // Scrolled to its end, the outline draws the last heading, and a click on it brings that heading to the top.
      await s.run(() => {
        const top = document.querySelector('.outline-top');
        top.scrollTop = top.scrollHeight;
        return true;
      });
      await s.waitFor((text) => [...document.querySelectorAll('.outline-item')].some((item) => item.textContent === text), {
        args: [`Heading ${HEADINGS - 1}`],
      });
      const entries = await s.findAll('.outline-item');
      const texts = await s.run(() => [...document.querySelectorAll('.outline-item')].map((item) => item.textContent));
      await s.click(entries[texts.indexOf(`Heading ${HEADINGS - 1}`)]);
      await s.waitFor(
        (id) => {
          const pane = document.querySelector('.viewer-scroll').getBoundingClientRect();
          const heading = document.getElementById(id).getBoundingClientRect();
          return heading.height > 0 && heading.top >= pane.top && heading.bottom <= pane.bottom;
        },
        { timeout: 30000, args: [lastId] },
      );
    } finally {
      await s.close();
    }
  });
});
