// Large documents in the real program show their first screen while the rest
// is still being rendered, a small document asked for meanwhile does not wait
// behind them, and a large tab shown again shows its text at once.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, makeSandbox } from './lib/wd.mjs';

const LAST = 'The very last line of the document';

// About `bytes` of Markdown: sections of headings, paragraphs with links and
// emphasis, lists and fenced code, then a last line that is easy to find.
function bigMarkdown(bytes) {
  const parts = ['# First heading of the big document\n'];
  let size = parts[0].length;
  for (let i = 0; size < bytes; i++) {
    const section =
      `## Section ${i}\n\nParagraph ${i} with *emphasis*, a [link](https://example.com/${i}) and \`code\`.\n` +
      'Another sentence to make the paragraph as long as a real one is, more or less.\n\n' +
      `- item one of ${i}\n- item two of ${i}\n\n` +
      (i % 5 === 0 ? '```js\nfunction f' + i + '(x) {\n  return x * ' + i + ';\n}\n```\n\n' : '');
    parts.push(section);
    size += section.length;
  }
  parts.push(LAST + '\n');
  return parts.join('');
}

describe('reading speed', () => {
  const sandbox = makeSandbox('tovrin-speed-');
  let driver;

  after(async () => {
    await driver?.stop();
    sandbox.remove();
  });

  it('shows a large document from its first screen on, answers a small one meanwhile, and shows it again at once', async () => {
    const big = join(sandbox.files, 'big.md');
    writeFileSync(big, bigMarkdown(10 * 1024 * 1024));
    const small = join(sandbox.files, 'small.md');
    writeFileSync(small, '# Small document\n\nShort.\n');
    const middle = join(sandbox.files, 'middle.md');
    writeFileSync(middle, bigMarkdown(300 * 1024));
    driver = await Driver.start(sandbox.env);
    const s = await driver.newSession([small, middle, big]);
    try {
      const clickTab = async (name) => {
        await s.run((n) => {
          const names = [...document.querySelectorAll('.tabbar .tab-name')];
          names.find((e) => e.textContent === n)?.click();
        }, name);
        await s.waitFor((n) => document.querySelector('.tabbar .tab.active .tab-name')?.textContent === n, { args: [name] });
      };
      await s.waitFor(() => document.querySelectorAll('.tabbar .tab-name').length === 3);
      await clickTab('big.md');

      // The first heading is there while the last line has not come yet.
      const first = await s.waitFor((last) => {
        const content = document.querySelector('.viewer-content');
        const heading = content?.querySelector('h1')?.textContent;
        return heading ? { heading, last: content.lastElementChild?.textContent === last } : null;
      }, { args: [LAST], timeout: 60000 });
      assert.deepEqual(first, { heading: 'First heading of the big document', last: false });

      // A small document asked for meanwhile is shown before the large one is done.
      await clickTab('small.md');
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Small document', {
        timeout: 20000,
      });

      // A document shown whole once shows its text again at once. (A
      // middle-sized one, that comes in whole within the test's patience.)
      await clickTab('middle.md');
      await s.waitFor((last) => document.querySelector('.viewer-content')?.lastElementChild?.textContent === last, {
        args: [LAST],
        timeout: 120000,
      });
      await clickTab('small.md');
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Small document');
      const back = await s.runAsync(() => {
        const tab = [...document.querySelectorAll('.tabbar .tab-name')].find((e) => e.textContent === 'middle.md');
        tab.click();
        const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
        return frame()
          .then(frame)
          .then(frame)
          .then(() => {
            const content = document.querySelector('.viewer-content');
            return {
              heading: content?.querySelector('h1')?.textContent ?? null,
              empty: (content?.firstElementChild?.textContent ?? '') === '',
            };
          });
      });
      assert.deepEqual(back, { ok: true, value: { heading: 'First heading of the big document', empty: false } });
    } finally {
      await s.close();
    }
  });
});
