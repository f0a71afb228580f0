// Large documents in the real program show their first screen while the rest
// is still being rendered, a small document asked for meanwhile does not wait
// behind them, and a large tab shown again shows its text at once.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, makeSandbox } from './lib/wd.mjs';

const LAST = 'The very last line of the document';

// Key presses for the driver's key actions; special keys are the protocol's code points.
const CONTROL = '\uE009';
const ENTER = '\uE007';
const down = (value) => ({ type: 'keyDown', value });
const up = (value) => ({ type: 'keyUp', value });
const keyActions = (...actions) => [{ type: 'key', id: 'keyboard', actions }];

// `count` lines of JavaScript: functions with comments and strings over
// several lines, a blank line between them.
function bigCode(count) {
  const lines = [];
  for (let i = 0; lines.length < count; i++) {
    lines.push(`// function ${i}`, `function f${i}(a, b) {`, '  /* a comment', '     over lines */', `  return a + b * ${i};`, '}', '');
  }
  return lines.slice(0, count).join('\n');
}

// In the page: clicks the tab of that name.
function clickTabIn(name) {
  [...document.querySelectorAll('.tabbar .tab-name')].find((e) => e.textContent === name)?.click();
}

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
        // The document goes in as sections: the last block closes the last one.
        const end = content?.lastElementChild;
        const block = end?.matches('.md-section') ? end.lastElementChild : end;
        return heading ? { heading, last: block?.textContent === last } : null;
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
      await s.waitFor((last) => {
        const end = document.querySelector('.viewer-content')?.lastElementChild;
        return (end?.matches('.md-section') ? end.lastElementChild : end)?.textContent === last;
      }, {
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

  it('shows line 1 of a 200,000-line code file before its render is done, reaches a later line, and shows it again', async () => {
    const code = join(sandbox.files, 'big.js');
    writeFileSync(code, bigCode(200_000));
    const small = join(sandbox.files, 'note.md');
    writeFileSync(small, '# A note\n');
    driver ??= await Driver.start(sandbox.env);
    const s = await driver.newSession([small, code]);
    try {
      await s.waitFor(() => {
        const names = [...document.querySelectorAll('.tabbar .tab-name')].map((e) => e.textContent);
        return names.includes('big.js') && names.includes('note.md');
      });
      // The first lines to go in are seen as they go in: line 1 is there
      // with fewer lines than a whole render's first batch of 1,200.
      const first = await s.runAsync((name) => {
        return new Promise((resolve) => {
          const watch = new MutationObserver(() => {
            const lines = document.querySelectorAll('.viewer-content .code-line');
            if (lines.length === 0) return;
            watch.disconnect();
            resolve({ line1: lines[0].querySelector('.code-content').textContent, count: lines.length });
          });
          watch.observe(document.body, { childList: true, subtree: true });
          [...document.querySelectorAll('.tabbar .tab-name')].find((e) => e.textContent === name).click();
        });
      }, 'big.js');
      assert.equal(first.ok, true);
      assert.equal(first.value.line1, '// function 0');
      assert.ok(first.value.count < 1200, `${first.value.count} lines went in first`);

      // Go to line asks for a line of a later piece; it is reached once that is in.
      await s.actions(keyActions(down(CONTROL), down('l'), up('l'), up(CONTROL)));
      await s.waitFor(() => document.activeElement?.matches('input.goto-line-input'));
      await s.actions(keyActions(...[...'5000'].flatMap((c) => [down(c), up(c)]), down(ENTER), up(ENTER)));
      const reached = await s.waitFor(
        () => document.querySelector('.viewer-content .code-line-flash .code-content')?.textContent ?? null,
        { timeout: 60000 },
      );
      assert.equal(reached, 'function f714(a, b) {');
      // Back at the top (kept as the tab's place) before leaving the tab.
      await s.run(() => {
        document.querySelector('.viewer-scroll').scrollTop = 0;
      });
      await sleep(500);

      // Shown again, its text is there without an empty pane (a render
      // stopped on the way out starts again from its first piece).
      await s.run(clickTabIn, 'note.md');
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'A note');
      const back = await s.runAsync((name) => {
        [...document.querySelectorAll('.tabbar .tab-name')].find((e) => e.textContent === name).click();
        const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
        const lines = () => document.querySelectorAll('.viewer-content .code-line').length;
        const wait = (left) => (lines() > 0 || left === 0 ? lines() : frame().then(() => wait(left - 1)));
        return wait(120);
      }, 'big.js');
      assert.equal(back.ok, true);
      assert.ok(back.value > 0, 'no lines shown on return');
    } finally {
      await s.close();
    }
  });
});
