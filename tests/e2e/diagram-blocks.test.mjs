// Diagram blocks too costly to draw, on the real program: a Gantt chart of 182
// characters whose tasks span millions of days and a mind map of 3,000 nodes
// are shown as failed blocks that say why, and the page answers meanwhile (a
// click on the language button takes effect within a second).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { handOver, withApp, writeFiles } from './lib/app.mjs';
import { closeAndWait } from './lib/x11.mjs';

const GANTT = [
  'gantt',
  'dateFormat YYYY-MM-DD',
  'excludes 2024-01-06',
  ...['a', 'b', 'c', 'd', 'e'].map((id) => `${id} :${id}, 2024-01-01, 1000000d`),
].join('\n');

// 3,000 nodes, four children each, one space of indent per level.
function mindmap(nodes) {
  const lines = ['mindmap', ' root((Root))'];
  const walk = (node, depth) => {
    for (let j = 1; j <= 4 && 4 * node + j < nodes; j++) {
      lines.push(`${' '.repeat(depth)}n${4 * node + j}`);
      walk(4 * node + j, depth + 1);
    }
  };
  walk(0, 2);
  return lines.join('\n');
}

const document_ = (title, source) => `# ${title}\n\nBefore the diagram.\n\n\`\`\`mermaid\n${source}\n\`\`\`\n\nAfter it.\n`;

// The page's own view of the block: its reason and source, and whether anything was drawn.
const failedBlock = () => {
  const failed = document.querySelector('.markdown-body pre.mermaid-error');
  return failed
    ? {
        reason: failed.querySelector('.mermaid-error-reason')?.textContent ?? null,
        source: failed.querySelector('code.language-mermaid')?.textContent ?? null,
        drawn: document.querySelectorAll('.markdown-body div.mermaid').length,
      }
    : null;
};

/**
 * Clicks the toolbar's language button while the document's diagram pass is
 * under way and returns how long the click took to show (the button's text
 * changed), in ms.
 */
async function switchLanguage(s) {
  const before = await s.run(() => document.querySelector('.lang-btn-text').textContent);
  const button = await s.find('.toolbar-right .tool-btn:nth-child(1)');
  const started = Date.now();
  await s.click(button);
  await s.waitFor((was) => document.querySelector('.lang-btn-text').textContent !== was, { args: [before], timeout: 5000 });
  return Date.now() - started;
}

describe('diagram blocks too costly to draw', () => {
  it('show a failed block that says why, with the page answering', async () => {
    await withApp(async (sandbox, driver) => {
      const paths = writeFiles(sandbox, {
        'gantt.md': document_('Gantt', GANTT),
        'mindmap.md': document_('Mind map', mindmap(3000)),
      });
      assert.equal(GANTT.length, 182);
      const s = await driver.newSession();
      try {
        // Bounds are written with the digit grouping of the page's locale.
        const [days, characters] = await s.run(() => [(10000).toLocaleString(), (20000).toLocaleString()]);
        for (const [path, title, source, reason] of [
          [paths['gantt.md'], 'Gantt', GANTT, `Diagram too large to draw: its tasks cover more than ${days} days`],
          [paths['mindmap.md'], 'Mind map', mindmap(3000), `图表过大，未绘制：源码超过 ${characters} 个字符`],
        ]) {
          await handOver(sandbox, [path]);
          await s.waitFor((t) => document.querySelector('.markdown-body h1')?.textContent === t, { args: [title], timeout: 20000 });
          // Drawing either would have held the page from here on for tens of seconds.
          await sleep(1000);
          const took = await switchLanguage(s);
          assert.ok(took < 1000, `${title}: the click on the language button took ${took} ms to show`);
          // The language came with a new render: the block is measured again, and says so in it.
          await s.waitFor((r) => document.querySelector('.markdown-body pre.mermaid-error .mermaid-error-reason')?.textContent === r, {
            args: [reason],
            timeout: 20000,
          });
          assert.deepEqual(await s.run(failedBlock), { reason, source: `${source}\n`, drawn: 0 }, title);
        }
      } finally {
        await closeAndWait(s);
      }
    });
  });
});
