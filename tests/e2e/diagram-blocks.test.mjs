// Diagram blocks on the real program: blocks too costly to draw by themselves
// (a Gantt chart of 182 characters whose tasks span millions of days, a mind
// map of 3,000 nodes) are shown as failed blocks that say why, and the page
// answers meanwhile (a click on the language button takes effect within a
// second); such a block is drawn when its button is pressed; and a note of
// twenty diagrams draws those near the view, the others as they are scrolled
// to.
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

/** A chain of `nodes` boxes, then edges across it (each crosses many layers of the layout). */
function crossFlowchart(nodes, edges) {
  const lines = ['graph TD'];
  for (let i = 0; i + 1 < nodes && lines.length <= edges; i++) lines.push(`  n${i}[Node ${i}] --> n${i + 1}[Node ${i + 1}]`);
  for (let i = 0; lines.length <= edges; i++) lines.push(`  n${i % nodes} --> n${(i * 7 + 3) % nodes}`);
  return lines.join('\n');
}

// The page's own view of the block: its reason and source, and whether anything was drawn.
const failedBlock = () => {
  const failed = document.querySelector('.markdown-body pre.mermaid-error');
  return failed
    ? {
        reason: failed.querySelector('.mermaid-error-reason')?.textContent ?? null,
        source: failed.querySelector('code.language-mermaid')?.textContent ?? null,
        drawn: document.querySelectorAll('.markdown-body div.mermaid').length,
        offered: !!failed.querySelector('button.mermaid-draw'),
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
        const lines = await s.run(() => (1000).toLocaleString());
        for (const [path, title, source, reason] of [
          [paths['gantt.md'], 'Gantt', GANTT, /^Large diagram, not drawn by itself: drawing it would take about [\d,.]+ s$/],
          [paths['mindmap.md'], 'Mind map', mindmap(3000), `图表较大，未自动绘制：超过 ${lines} 行`],
        ]) {
          await handOver(sandbox, [path]);
          await s.waitFor((t) => document.querySelector('.markdown-body h1')?.textContent === t, { args: [title], timeout: 20000 });
          // Drawing either would have held the page from here on for tens of seconds.
          await sleep(1000);
          const took = await switchLanguage(s);
          assert.ok(took < 1000, `${title}: the click on the language button took ${took} ms to show`);
          // The language came with a new render: the block is measured again, and says so in it.
          const pattern = typeof reason === 'string' ? `^${reason}$` : reason.source;
          const shown = await s.waitFor(
            `(wanted) => { const block = (${failedBlock})(); return block && new RegExp(wanted).test(block.reason ?? '') ? block : null; }`,
            { args: [pattern], timeout: 20000 },
          );
          assert.deepEqual({ ...shown, reason: null }, { reason: null, source: `${source}\n`, drawn: 0, offered: true }, title);
        }
      } finally {
        await closeAndWait(s);
      }
    });
  });

  it('draws a block past its bound when its button is pressed', async () => {
    await withApp(async (sandbox, driver) => {
      const source = crossFlowchart(150, 180);
      const paths = writeFiles(sandbox, { 'wide.md': document_('Wide', source) });
      const s = await driver.newSession();
      try {
        await handOver(sandbox, [paths['wide.md']]);
        const reason = await s.waitFor(() => document.querySelector('.markdown-body pre.mermaid-error .mermaid-error-reason')?.textContent, {
          timeout: 20000,
        });
        assert.match(reason, /^图表较大，未自动绘制：绘制约需 [\d.]+ 秒$/);
        const button = await s.find('.markdown-body pre.mermaid-error button.mermaid-draw');
        assert.equal(await s.run(() => document.querySelector('button.mermaid-draw').textContent), '仍然绘制（绘制期间窗口将无响应）');
        await s.click(button);
        const drawn = await s.waitFor(
          () => {
            const svg = document.querySelector('.markdown-body div.mermaid svg');
            return svg && { labels: svg.textContent, failed: document.querySelectorAll('.markdown-body pre.mermaid-error').length };
          },
          { timeout: 60000 },
        );
        assert.equal(drawn.failed, 0);
        for (const label of ['Node 0', 'Node 75', 'Node 149']) assert.ok(drawn.labels.includes(label), label);
      } finally {
        await closeAndWait(s);
      }
    });
  });

  it('draws the diagrams of a note of twenty near the view first, and the others as they are scrolled to', async () => {
    await withApp(async (sandbox, driver) => {
      // Each diagram between long paragraphs, so that each stands more than a screen from the next.
      const filler = Array.from({ length: 12 }, (_, i) => `Paragraph ${i} between the diagrams, long enough to fill a line or two of the column as prose does.`).join('\n\n');
      const note = '# Twenty\n\n' + Array.from({ length: 20 }, (_, i) => `## Diagram ${i + 1}\n\n\`\`\`mermaid\ngraph LR\n  a${i}[Start ${i + 1}] --> b${i}[End ${i + 1}]\n\`\`\`\n\n${filler}\n`).join('\n');
      const paths = writeFiles(sandbox, { 'twenty.md': note });
      const s = await driver.newSession();
      // Which of the twenty are drawn, as a string of 1 (drawn) and 0 (still its source).
      const drawnMap = () =>
        Array.from(document.querySelectorAll('.markdown-body h2'), (heading) => {
          let next = heading.nextElementSibling;
          while (next && !next.matches('div.mermaid, pre')) next = next.nextElementSibling;
          return next?.matches('div.mermaid') && next.querySelector('svg') ? '1' : '0';
        }).join('');
      const scrollTo = (index) => {
        const heading = document.querySelectorAll('.markdown-body h2')[index];
        const pane = document.querySelector('.viewer-scroll');
        pane.scrollTop += heading.getBoundingClientRect().top - pane.getBoundingClientRect().top;
        return true;
      };
      try {
        await handOver(sandbox, [paths['twenty.md']]);
        // The first screen: its diagram is drawn, and the last is still its source.
        await s.waitFor(() => document.querySelector('.markdown-body div.mermaid svg') !== null, { timeout: 20000 });
        assert.match(await s.run(drawnMap), /^1+0+$/);
        // Going to the tenth draws it, and none of those passed over on the way.
        await s.run(scrollTo, 9);
        const tenth = await s.waitFor(`() => { const map = (${drawnMap})(); return map[9] === '1' && map; }`, { timeout: 20000 });
        assert.equal(tenth[4], '0', `the fifth was drawn on the way to the tenth: ${tenth}`);
        assert.equal(tenth[19], '0', `the last was drawn before it was near: ${tenth}`);
        // The end of the note draws the last.
        await s.run(() => {
          const pane = document.querySelector('.viewer-scroll');
          pane.scrollTop = pane.scrollHeight;
        });
        const end = await s.waitFor(`() => { const map = (${drawnMap})(); return map[19] === '1' && map; }`, { timeout: 20000 });
        assert.equal(end[4], '0', `the fifth was drawn without being near: ${end}`);
      } finally {
        await closeAndWait(s);
      }
    });
  });
});
