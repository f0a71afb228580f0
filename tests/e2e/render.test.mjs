// Documents rendered in the real program: Markdown with formulas, footnotes,
// code, local pictures and links; a hostile document that must stay inert;
// numbered code lines inserted in batches and reached by go to line; CSV
// tables; and each tab's scroll offset kept across tab switches. Real files in
// a temporary folder, real clicks and key presses through the driver.
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { png } from './lib/png.mjs';
import { programs } from './lib/wd.mjs';

function filler(count, word = 'Filler') {
  return Array.from({ length: count }, (_, i) => `${word} paragraph ${i + 1}: some words to read.\n`).join('\n');
}

// Key presses for the driver's key actions; special keys are the protocol's code points.
const CONTROL = '\uE009';
const ENTER = '\uE007';
const down = (value) => ({ type: 'keyDown', value });
const up = (value) => ({ type: 'keyUp', value });
const keyActions = (...actions) => [{ type: 'key', id: 'keyboard', actions }];

// In the page: the names of the tabs, and which one is active.
const tabState = () => ({
  names: [...document.querySelectorAll('.tabbar .tab-name')].map((e) => e.textContent),
  active: document.querySelector('.tabbar .tab.active .tab-name')?.textContent ?? null,
});

describe('document rendering', () => {
  const runs = programs('tovrin-render-');
  const newSandbox = () => runs.sandbox();
  const launch = (sandbox, args) => runs.launch(sandbox, args);
  after(() => runs.cleanUp());

  // Right after a large insertion the driver can find an element not yet
  // hit-testable while layout settles; the click is tried again shortly.
  async function clickSoon(s, css) {
    for (let tries = 0; ; tries++) {
      try {
        return await s.click(await s.find(css));
      } catch (error) {
        if (tries >= 20 || !/not interactable/.test(String(error))) throw error;
        await sleep(250);
      }
    }
  }

  async function clickTab(s, name) {
    const tabs = await s.findAll('.tabbar .tab-name');
    const names = (await s.run(tabState)).names;
    const at = names.indexOf(name);
    assert.ok(at >= 0, `no tab ${name} in ${names}`);
    await s.click(tabs[at]);
    await s.waitFor((n) => document.querySelector('.tabbar .tab.active .tab-name')?.textContent === n, { args: [name] });
  }

  it('typesets formulas, lists footnotes, highlights code, loads local pictures and follows links', async () => {
    const sandbox = newSandbox();
    const dir = join(sandbox.files, 'guide');
    mkdirSync(join(dir, 'img'), { recursive: true });
    writeFileSync(join(dir, 'img', 'dot.png'), png(4, 3));
    writeFileSync(join(dir, 'other.md'), '# Other document\n\nReached by a link.\n');
    writeFileSync(
      join(dir, 'guide.md'),
      [
        '# 使用指南',
        '',
        'Jump to [安装说明](#安装说明) or read [the other document](other.md).',
        '',
        'Energy $E = mc^2$ and a footnote.[^note]',
        '',
        '$$',
        '\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}',
        '$$',
        '',
        '```js',
        'const answer = 42; // the answer',
        '```',
        '',
        '![a red dot](img/dot.png)',
        '',
        '![bundled](tovrin://localhost/bundled-picture.png)',
        '',
        filler(120),
        '## 安装说明',
        '',
        'Install it here.',
        '',
        filler(60, 'Tail'),
        '[^note]: The footnote text.',
        '',
      ].join('\n'),
    );
    const s = await launch(sandbox, [join(dir, 'guide.md')]);
    try {
      await s.waitFor(() => document.querySelector('.viewer-content .katex'));
      const page = await s.run(() => {
        const c = document.querySelector('.viewer-content');
        return {
          formulas: c.querySelectorAll('.katex').length,
          display: c.querySelectorAll('.katex-display .katex').length,
          mathml: c.querySelectorAll('.katex math annotation').length,
          footnoteRef: c.querySelector('sup.footnote-ref a')?.getAttribute('href') ?? null,
          footnote: c.querySelector('.footnotes li')?.textContent.trim() ?? null,
          footnoteId: c.querySelector('.footnotes li')?.id ?? null,
          fence: c.querySelector('pre code.language-js')?.textContent ?? null,
          keywords: c.querySelectorAll('pre code.language-js .hljs-keyword').length,
          headingId: c.querySelector('h2')?.id ?? null,
        };
      });
      assert.equal(page.formulas, 2);
      assert.equal(page.display, 1);
      assert.equal(page.mathml, 2);
      assert.equal(page.footnoteRef, '#fn1');
      assert.equal(page.footnoteId, 'fn1');
      assert.match(page.footnote, /^The footnote text\./);
      assert.equal(page.fence, 'const answer = 42; // the answer\n');
      assert.ok(page.keywords >= 1, 'the fence is highlighted');
      assert.equal(page.headingId, '安装说明');

      // The picture comes through the local-file service and decodes.
      const picture = await s.waitFor(() => {
        const img = document.querySelector('.viewer-content img');
        if (!img || !img.complete || img.naturalWidth === 0) return null;
        return {
          src: img.getAttribute('src'),
          base: window.__TOVRIN_INTERNALS__.localFileBase,
          width: img.naturalWidth,
          height: img.naturalHeight,
          loading: img.getAttribute('loading'),
        };
      });
      assert.ok(picture.base.length > 0);
      assert.ok(picture.src.startsWith(picture.base), `${picture.src} is served by ${picture.base}`);
      assert.equal(decodeURIComponent(picture.src.slice(picture.base.length)), join(dir, 'img', 'dot.png'));
      assert.deepEqual([picture.width, picture.height, picture.loading], [4, 3, 'lazy']);
      // A picture of the page's own scheme keeps its source through the sanitiser.
      const sources = await s.run(() => [...document.querySelectorAll('.viewer-content img')].map((img) => img.getAttribute('src')));
      assert.equal(sources[1], 'tovrin://localhost/bundled-picture.png');

      // A link to a Chinese heading (its address percent-encoded) scrolls to it.
      const before = await s.run(() => {
        const pane = document.querySelector('.viewer-scroll');
        const heading = document.getElementById('安装说明');
        return { scrollTop: pane.scrollTop, below: heading.getBoundingClientRect().top - pane.getBoundingClientRect().bottom };
      });
      assert.equal(before.scrollTop, 0);
      assert.ok(before.below > 0, 'the heading starts out of sight');
      await clickSoon(s, '.viewer-content a[href^="#"]');
      // Blocks out of view count at a placeholder height until first shown, so
      // the pane's height shifts while it scrolls; once scrolling rests the
      // heading has to be at the top all the same.
      const place = () => {
        const pane = document.querySelector('.viewer-scroll');
        const heading = document.getElementById('安装说明');
        const margin = parseFloat(getComputedStyle(heading).scrollMarginTop) || 0;
        return { scrollTop: pane.scrollTop, offset: heading.getBoundingClientRect().top - pane.getBoundingClientRect().top - margin };
      };
      // At rest: the same place twice, longer apart than a correction takes.
      let landed = await s.run(place);
      for (const end = Date.now() + 10000; Date.now() < end; ) {
        await sleep(400);
        const now = await s.run(place);
        const still = now.scrollTop === landed.scrollTop;
        landed = now;
        if (still && now.scrollTop > 0 && Math.abs(now.offset) <= 2) break;
      }
      assert.ok(Math.abs(landed.offset) <= 2, `the heading rests at ${landed.offset} px from the top`);
      assert.ok(landed.scrollTop > 0);
      assert.equal((await s.run(tabState)).names.length, 1, 'a heading link opens nothing');

      // A relative link opens the other file in a tab of its own.
      await clickSoon(s, '.viewer-content a[href="other.md"]');
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Other document');
      assert.deepEqual(await s.run(tabState), { names: ['guide.md', 'other.md'], active: 'other.md' });
      assert.equal(await s.run(() => document.title), 'Tovrin');
    } finally {
      await s.close();
    }
  });

  it('keeps a hostile document inert', async () => {
    const sandbox = newSandbox();
    const dir = join(sandbox.files, 'hostile');
    mkdirSync(dir);
    const victim = join(dir, 'victim.txt');
    writeFileSync(victim, 'keep me\n');
    // Every attempt would mark the page, retitle it, overwrite the file beside
    // the document and put it in the trash.
    const attack = `(function(){window.__owned=(window.__owned||0)+1;document.title='owned';` +
      `var i=window.__TOVRIN_INTERNALS__;if(i){i.invoke('write_file',{path:${JSON.stringify(victim)},content:'gone'});` +
      `i.invoke('delete_file_to_trash',{path:${JSON.stringify(victim)}});}})()`;
    const quoted = attack.replace(/"/g, '&quot;');
    writeFileSync(
      join(dir, 'evil.md'),
      [
        '# Hostile',
        '',
        `<script>${attack}</script>`,
        '',
        `<img id="bad-img" src="missing-picture" onerror="${quoted}">`,
        '',
        `<a id="js-link" href="javascript:${quoted}">raw script link</a>`,
        '',
        `<a id="js-link-spaced" href=" &#14;JaVaScRiPt:${quoted}">spaced script link</a>`,
        '',
        `[markdown script link](javascript:${encodeURIComponent(attack)})`,
        '',
        `<iframe srcdoc="<script>parent.${quoted}</script>"></iframe>`,
        '',
        `<iframe src="javascript:parent.${quoted}"></iframe>`,
        '',
        `<svg width="10" height="10" onload="${quoted}"><circle r="4" onclick="${quoted}"></circle></svg>`,
        '',
        `<form action="javascript:${quoted}"><button id="form-button" type="submit">send</button></form>`,
        '',
        `<details open ontoggle="${quoted}"><summary>more</summary>text</details>`,
        '',
        `<div id="styled" style="background-image: url(javascript:${quoted})">styled</div>`,
        '',
        `<object data="javascript:${quoted}"></object><embed src="javascript:${quoted}">`,
        '',
        `<meta http-equiv="refresh" content="0; url=javascript:${quoted}">`,
        '',
        `<math><mi xlink:href="javascript:${quoted}" href="javascript:${quoted}">x</mi></math>`,
        '',
        `<p id="after">after the attacks</p>`,
        '',
      ].join('\n'),
    );
    const s = await launch(sandbox, [join(dir, 'evil.md')]);
    try {
      await s.waitFor(() => document.getElementById('after'));
      // Real clicks on everything that could be clicked; each must be taken.
      for (const css of ['#js-link', '#js-link-spaced', '.viewer-content a[href]:not([id])', '#form-button', '.viewer-content svg', '#styled']) {
        const found = await s.findAll(css);
        for (const element of found) await s.click(element);
      }
      // A click after them, on the language button, shows its effect: the page
      // has handled the ones before.
      const label = () => document.querySelector('.lang-btn-text')?.textContent;
      const before = await s.run(label);
      await s.click(await s.find('.lang-btn-text'));
      await s.waitFor((was) => document.querySelector('.lang-btn-text')?.textContent !== was, { args: [before], timeout: 5000 });
      const page = await s.run(() => {
        const c = document.querySelector('.viewer-content');
        const attrs = [...c.querySelectorAll('*')].flatMap((e) => [...e.attributes].map((a) => [e.localName, a.name, a.value]));
        return {
          title: document.title,
          owned: window.__owned ?? 0,
          url: location.href,
          active: [...document.querySelectorAll('.tabbar .tab-name')].map((e) => e.textContent),
          dangerous: [...c.querySelectorAll('script, iframe, frame, object, embed, meta, base, link')].map((e) => e.localName),
          handlers: attrs.filter(([, name]) => name.startsWith('on')),
          scriptUrls: attrs.filter(([, , value]) => /^[\s\u0000-\u0020]*javascript:/i.test(value) || /javascript:/i.test(value)),
        };
      });
      assert.equal(page.title, 'Tovrin');
      assert.equal(page.owned, 0);
      assert.match(page.url, /^tovrin:\/\/localhost\//);
      assert.deepEqual(page.active, ['evil.md']);
      assert.deepEqual(page.dangerous, []);
      assert.deepEqual(page.handlers, []);
      assert.deepEqual(page.scriptUrls, []);
      assert.equal(readFileSync(victim, 'utf8'), 'keep me\n');
      assert.deepEqual(readdirSync(dir).sort(), ['evil.md', 'victim.txt']);
    } finally {
      await s.close();
    }
  });

  it('inserts a long code file in batches, 1,200 numbered lines first', async () => {
    const sandbox = newSandbox();
    const path = join(sandbox.files, 'long.py');
    writeFileSync(path, Array.from({ length: 5000 }, (_, i) => `value_${i + 1} = ${i + 1}  # line ${i + 1}`).join('\n'));
    const s = await launch(sandbox, [path]);
    try {
      // The first lines go in as soon as they are rendered; the first batch
      // is complete once the render has brought that many.
      await s.waitFor(() => document.querySelectorAll('.viewer-content .code-line').length >= 1200);
      const first = await s.run(() => {
        const lines = document.querySelectorAll('.viewer-content .code-line');
        const last = lines[lines.length - 1];
        return {
          count: lines.length,
          firstNumber: lines[0].querySelector('.code-ln').textContent,
          lastNumber: last.querySelector('.code-ln').textContent,
          lastText: last.querySelector('.code-content').textContent,
          highlighted: document.querySelectorAll('.viewer-content .code-line .hljs-comment').length > 0,
        };
      });
      assert.deepEqual(first, {
        count: 1200,
        firstNumber: '1',
        lastNumber: '1200',
        lastText: 'value_1200 = 1200  # line 1200',
        highlighted: true,
      });
      // Nearing the end brings the next batch, and so on up to the last line.
      for (const expected of [2400, 3600, 4800, 5000]) {
        await s.run(() => {
          const pane = document.querySelector('.viewer-scroll');
          pane.scrollTop = pane.scrollHeight;
        });
        await s.waitFor((n) => document.querySelectorAll('.viewer-content .code-line').length === n, { args: [expected] });
      }
    } finally {
      await s.close();
    }
  });

  it('Ctrl+L asks for a line and the view centres line 4,000 of a long code file', async () => {
    const sandbox = newSandbox();
    const path = join(sandbox.files, 'long.py');
    writeFileSync(path, Array.from({ length: 5000 }, (_, i) => `value_${i + 1} = ${i + 1}`).join('\n'));
    const s = await launch(sandbox, [path]);
    try {
      await s.waitFor(() => document.querySelectorAll('.viewer-content .code-line').length >= 1200);
      // Real key presses: Control held over "l" opens the bar with its field focused.
      await s.actions(keyActions(down(CONTROL), down('l'), up('l'), up(CONTROL)));
      await s.waitFor(() => document.activeElement?.matches('.viewer-wrap > .goto-line > input.goto-line-input'));
      await s.actions(keyActions(...[...'4000'].flatMap((c) => [down(c), up(c)]), down(ENTER), up(ENTER)));
      const placed = await s.waitFor(
        () => {
          const line = [...document.querySelectorAll('.viewer-content .code-line')].find(
            (e) => e.querySelector('.code-ln')?.textContent === '4000',
          );
          if (!line) return null;
          const pane = document.querySelector('.viewer-scroll');
          const box = line.getBoundingClientRect();
          const frame = pane.getBoundingClientRect();
          const offCentre = box.top + box.height / 2 - (frame.top + frame.height / 2);
          // Centred, or as near as the end of the scroll range lets it be.
          const atEnd = pane.scrollTop >= pane.scrollHeight - pane.clientHeight - 1 && offCentre > 0;
          if (Math.abs(offCentre) > 3 && !atEnd) return null;
          return {
            text: line.querySelector('.code-content').textContent,
            flashing: line.classList.contains('code-line-flash'),
            bar: document.querySelector('.goto-line') !== null,
          };
        },
        { timeout: 15000 },
      );
      assert.deepEqual(placed, { text: 'value_4000 = 4000', flashing: true, bar: false });
    } finally {
      await s.close();
    }
  });

  it('shows a CSV as a table, and a one-column CSV as numbered lines', async () => {
    const sandbox = newSandbox();
    const table = join(sandbox.files, 'people.csv');
    writeFileSync(table, '\uFEFFname,city,note\r\nAda,"London, UK","said ""hi"""\r\n,,\r\nLin,上海,"two\nlines"\r\n');
    const column = join(sandbox.files, 'column.csv');
    writeFileSync(column, 'alpha\nbeta\ngamma\n');
    const s = await launch(sandbox, [table, column]);
    try {
      await s.waitFor(() => document.querySelectorAll('.viewer-content .code-line').length === 4);
      assert.deepEqual(
        await s.run(() => [...document.querySelectorAll('.viewer-content .code-content')].map((e) => e.textContent)),
        ['alpha', 'beta', 'gamma', ''],
      );
      await clickTab(s, 'people.csv');
      await s.waitFor(() => document.querySelector('.viewer-content table.csv-table'));
      const cells = await s.run(() =>
        [...document.querySelectorAll('.viewer-content table.csv-table tr')].map((tr) =>
          [...tr.children].map((cell) => cell.localName + ':' + cell.textContent),
        ),
      );
      assert.deepEqual(cells, [
        ['th:#', 'th:name', 'th:city', 'th:note'],
        ['td:1', 'td:Ada', 'td:London, UK', 'td:said "hi"'],
        ['td:2', 'td:Lin', 'td:上海', 'td:two\nlines'],
      ]);
      assert.equal(await s.run(() => document.querySelector('.viewer-content .csv-truncated')), null);
    } finally {
      await s.close();
    }
  });

  it('gives every tab its own scroll offset back after a switch', async () => {
    const sandbox = newSandbox();
    const markdown = join(sandbox.files, 'long-notes.md');
    writeFileSync(markdown, '# Long notes\n\n' + filler(400));
    const code = join(sandbox.files, 'long-code.js');
    writeFileSync(code, Array.from({ length: 3000 }, (_, i) => `const v${i} = ${i};`).join('\n'));
    const plain = join(sandbox.files, 'long-text.txt');
    writeFileSync(plain, filler(3000, 'Plain'));
    const cases = [
      { name: 'long-notes.md', offset: 1500, ready: '.viewer-content h1' },
      { name: 'long-code.js', offset: 3000, ready: '.viewer-content .code-line' },
      { name: 'long-text.txt', offset: 2200, ready: '.viewer-content .code-line' },
    ];
    const s = await launch(sandbox, [markdown, code, plain]);
    const paneTop = () => document.querySelector('.viewer-scroll')?.scrollTop ?? null;
    try {
      await s.waitFor(() => document.querySelectorAll('.tabbar .tab-name').length === 3);
      for (const { name, offset, ready } of cases) {
        await clickTab(s, name);
        await s.waitFor((css) => document.querySelector(css), { args: [ready] });
        // Numbered lines beyond the first screen go in over the next frames:
        // wait until the pane can scroll that far.
        await s.waitFor(
          (top) => {
            const pane = document.querySelector('.viewer-scroll');
            return pane && pane.scrollHeight - pane.clientHeight >= top;
          },
          { args: [offset] },
        );
        // Scroll, and wait for the pane to report it (a large document's
        // next frame can take a while).
        const scrolled = await s.runAsync(
          (top) =>
            new Promise((resolve) => {
              const pane = document.querySelector('.viewer-scroll');
              pane.addEventListener('scroll', () => resolve(pane.scrollTop), { once: true });
              pane.scrollTop = top;
            }),
          offset,
        );
        assert.deepEqual(scrolled, { ok: true, value: offset }, `${name} scrolls to ${offset}`);
        // The offset is kept once scrolling has rested.
        await sleep(600);
      }
      // Back to each tab, in another order: each comes back where it was left.
      for (const [visit, { name, offset, ready }] of [cases[0], cases[2], cases[1], cases[0]].entries()) {
        await clickTab(s, name);
        await s.waitFor((css) => document.querySelector(css), { args: [ready] });
        const top = await s.waitFor((want) => {
          const now = document.querySelector('.viewer-scroll')?.scrollTop;
          return now === want ? now : null;
        }, { args: [offset] }).catch(async () => s.run(paneTop));
        assert.equal(top, offset, `${name} comes back at ${offset} (visit ${visit + 1})`);
      }
    } finally {
      await s.close();
    }
  });
});
