// A long Markdown document dense with formulas in the real program: shown
// until all of it is in, switched away from and shown again, the web process
// stays alive and the document's text is on screen, also far down. The
// document is written into a temporary folder at test time.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { programs } from './lib/wd.mjs';

const MB = 1024 * 1024;

/** Markdown of at least `bytes` bytes: numbered sections, each with formulas, a table and code. */
function denseMarkdown(bytes) {
  const parts = ['# Dense formulas', '', 'A long document of formulas.', ''];
  let size = 0;
  for (let i = 1; size < bytes; i++) {
    const section = [
      `## Section ${i}`,
      '',
      `Text of section ${i} with $a_{${i}}^2 + b^2 = c_{${i}}^2$ and $\\sqrt{${i}}$ inline, then more words to read.`,
      '',
      `Words of section ${i} to read between its formulas, `.repeat(12),
      '',
      '$$',
      `\\int_0^{${(i % 5) + 1}} x^{${(i % 4) + 2}}\\,dx = \\frac{${(i % 5) + 1}^{${(i % 4) + 3}}}{${(i % 4) + 3}}`,
      '$$',
      '',
      '| name | value |',
      '| --- | ---: |',
      `| row ${i} | ${i * 3} |`,
      '',
      '```js',
      `const section${i} = ${i} * 2;`,
      '```',
      '',
      '',
    ].join('\n');
    parts.push(section);
    size += section.length;
  }
  return parts.join('\n');
}

/** The web processes the program started (the driver starts the program). */
function webProcessesOf(driver) {
  const table = execFileSync('ps', ['-eo', 'pid=,ppid=,comm='], { encoding: 'utf8' })
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter((row) => row.length >= 3);
  const program = table.filter((row) => Number(row[1]) === driver.child.pid).map((row) => Number(row[0]));
  return table.filter((row) => program.includes(Number(row[1])) && row[2].startsWith('WebKitWebProces')).map((row) => Number(row[0]));
}

function peakMiB(pid) {
  return Number(/^VmHWM:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0) / 1024;
}

// In the page: the text drawn in the middle of the document pane.
const textOnScreen = () => {
  const pane = document.querySelector('.viewer-scroll');
  if (!pane) return '';
  const box = pane.getBoundingClientRect();
  let text = '';
  for (const y of [0.25, 0.5, 0.75]) {
    const at = document.elementFromPoint(box.left + box.width / 2, box.top + box.height * y);
    if (at && pane.contains(at) && at !== pane) text += at.textContent;
  }
  return text;
};

describe('a long Markdown document dense with formulas', () => {
  const runs = programs('tovrin-long-md-');
  after(() => runs.cleanUp());

  async function clickTab(s, name) {
    const tabs = await s.findAll('.tabbar .tab-name');
    const names = await s.run(() => [...document.querySelectorAll('.tabbar .tab-name')].map((e) => e.textContent));
    assert.ok(names.includes(name), `no tab ${name} in ${names}`);
    await s.click(tabs[names.indexOf(name)]);
    await s.waitFor((n) => document.querySelector('.tabbar .tab.active .tab-name')?.textContent === n, { args: [name] });
  }

  it('of 10 MB is shown, switched away from and back once its insertion ran to the end, the web process alive and its text on screen', async () => {
    const sandbox = runs.sandbox();
    const dense = join(sandbox.files, 'dense.md');
    const text = denseMarkdown(10 * MB);
    writeFileSync(dense, text);
    const sections = text.match(/^## Section /gm).length;
    const other = join(sandbox.files, 'other.md');
    writeFileSync(other, '# Other document\n\nShort.\n');
    const driver = await runs.start(sandbox);
    const s = await driver.newSession([other, dense]);
    try {
      await s.waitFor(() => document.querySelectorAll('.tabbar .tab-name').length === 2, { timeout: 20000 });
      await clickTab(s, 'dense.md');
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Dense formulas', { timeout: 30000 });
      const [web] = webProcessesOf(driver);
      assert.ok(web, 'the web process runs');
      // Its insertion runs to its end (laid out whole, a few thousand of its
      // sections held gigabytes and it never got there), then the reader looks
      // elsewhere and comes back.
      await s.waitFor((last) => [...document.querySelectorAll('.viewer-content h2')].at(-1)?.textContent === last, {
        args: [`Section ${sections}`],
        timeout: 150000,
      });
      await clickTab(s, 'other.md');
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Other document', { timeout: 20000 });
      await sleep(1000);
      await clickTab(s, 'dense.md');
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Dense formulas', { timeout: 30000 });
      await sleep(6000);
      // Scrolled far down, what is there is drawn.
      await s.run(() => {
        const pane = document.querySelector('.viewer-scroll');
        pane.scrollTop = pane.scrollHeight / 2;
      });
      const drawn = await s.waitFor(textOnScreen, { timeout: 20000 });
      assert.match(drawn, /Section \d+|section \d+|row \d+|const section/);
      assert.deepEqual(webProcessesOf(driver), [web], 'the same web process still runs');
      console.log(`web process peak: ${peakMiB(web).toFixed(0)} MiB`);
    } finally {
      await s.close();
    }
  });
});
