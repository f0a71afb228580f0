// The window's chrome on the real program: tabs opened, switched and closed
// with the mouse, the loading card and the empty state, the error banner, the
// language button, the side panel's drag handle, what one run leaves for the
// next, and the stored window opacity.
//
// Set TOVRIN_E2E_SHOTS to a path prefix (e.g. /tmp/shots-) to keep screenshots
// of the empty window and of three tabs in both languages for a look by eye.
import { writeFileSync } from 'node:fs';
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { withApp as withAppIn, handOver, writeFiles } from './lib/app.mjs';
import { closeAndWait, windowOpacity, windowsTitled } from './lib/x11.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const SHOTS = process.env.TOVRIN_E2E_SHOTS ?? '';

const BINARY_ZH = '该文件是二进制文件，无法以文本方式显示';
const BINARY_EN = 'This is a binary file and cannot be shown as text';

const withApp = (fn) => withAppIn(fn, 'tovrin-ui-');

/** What the tab strip, the open-files list and the toolbar show. */
function stripState() {
  const texts = (css) => [...document.querySelectorAll(css)].map((e) => e.textContent);
  return {
    tabs: texts('.tabbar .tab .tab-name'),
    active: document.querySelector('.tabbar .tab.active .tab-name')?.textContent ?? null,
    listed: texts('.panel-tabs .panel-tab-name'),
    listedActive: document.querySelector('.panel-tabs .panel-tab.active .panel-tab-name')?.textContent ?? null,
    toolbar: document.querySelector('.toolbar-filename')?.textContent ?? null,
    pending: !!document.querySelector('.viewer-pending'),
  };
}

/** The strip, the list and the toolbar agree on `tabs` and `active` and nothing is loading. */
async function waitForTabs(s, tabs, active, noFile = '未打开文件') {
  const want = { tabs, active, listed: tabs, listedActive: active, toolbar: active ?? noFile, pending: false };
  try {
    // The page knows only the text of a function: stripState goes along inside it.
    await s.waitFor(`(want) => JSON.stringify((${stripState})()) === want`, { args: [JSON.stringify(want)] });
  } catch {
    assert.deepEqual(await s.run(stripState), want);
  }
}

function pointerActions(...actions) {
  return [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }];
}

const moveTo = (element) => ({ type: 'pointerMove', origin: { [ELEMENT]: element }, x: 0, y: 0, duration: 0 });
const press = (button = 0) => [
  { type: 'pointerDown', button },
  { type: 'pointerUp', button },
];

const tabCss = (path) => `.tabbar .tab[title=${JSON.stringify(path)}]`;
const entryCss = (path) => `.panel-tabs .panel-tab[title=${JSON.stringify(path)}]`;

/** The texts a table names: [selector, 'text' | 'contains' | attribute name, zh, en]. */
function readTexts(table) {
  return table.map(([css, what]) => {
    const element = document.querySelector(css);
    if (!element) return null;
    if (what === 'text') return element.textContent.trim();
    if (what === 'contains') return element.innerText;
    return element.getAttribute(what);
  });
}

async function checkTexts(s, table, lang) {
  const column = lang === 'zh' ? 2 : 3;
  const actual = await s.run(readTexts, table);
  const wrong = table
    .map((row, i) => ({ css: row[0], what: row[1], want: row[column], got: actual[i] }))
    .filter(({ what, want, got }) => (what === 'contains' ? !(got ?? '').includes(want) : got !== want));
  assert.deepEqual(wrong, [], `texts in ${lang}`);
}

/**
 * Visible texts, tooltips and labels of the page that contain Chinese
 * characters, apart from the language button's tooltip, which is bilingual.
 */
function chineseTexts() {
  const han = /[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]/;
  const bilingual = '语言：中文 / Language';
  const found = document.body.innerText.split('\n').filter((line) => han.test(line));
  for (const element of document.querySelectorAll('[title], [aria-label], [placeholder]')) {
    for (const name of ['title', 'aria-label', 'placeholder']) {
      const value = element.getAttribute(name);
      if (value && value !== bilingual && han.test(value)) found.push(value);
    }
  }
  return found;
}

async function screenshot(s, name) {
  // The page's fonts load after its first render; the picture waits for them
  // and for a frame drawn with them.
  await s.runAsync(async () => {
    await document.fonts.ready;
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  });
  const png = await s.screenshot();
  assert.equal(png.subarray(1, 4).toString(), 'PNG');
  if (SHOTS) writeFileSync(`${SHOTS}${name}.png`, png);
}

async function clickLanguage(s, label) {
  await s.click(await s.find('.toolbar-right .tool-btn:nth-child(1)'));
  await s.waitFor((want) => document.querySelector('.lang-btn-text')?.textContent === want, { args: [label] });
}

// Texts shown whatever is open: [selector, what, zh, en].
const CHROME_TEXTS = [
  ['.toolbar-right .tool-btn:nth-child(1)', 'title', '语言：中文 / Language', '语言：中文 / Language'],
  ['.toolbar-right .tool-btn:nth-child(1)', 'text', '中', 'EN'],
  ['.toolbar-right .tool-btn:nth-child(2)', 'title', '设置（Ctrl+,）', 'Settings (Ctrl+,)'],
  ['.toolbar-right .tool-btn:nth-child(3)', 'title', '主题：浅色', 'Theme: Light'],
  ['.sidebar-footer .tool-btn:nth-child(1)', 'title', '收起侧边栏', 'Collapse sidebar'],
  ['.sidebar-footer .tool-btn:nth-child(2)', 'title', '打开文件（Ctrl+O）', 'Open File (Ctrl+O)'],
  ['.sidebar-footer .tool-btn:nth-child(3)', 'title', '打开文件夹（Ctrl+Shift+O）', 'Open Folder (Ctrl+Shift+O)'],
  ['.sidebar-footer .tool-btn:nth-child(4)', 'title', '最近打开', 'Recent'],
  ['.panel-tabs-title', 'text', '打开的文件', 'Open Files'],
  ['.outline-panel .outline-toggle', 'title', '收起大纲', 'Collapse outline'],
];

// Texts of the window with nothing open.
const EMPTY_TEXTS = [
  ['.toolbar-filename.is-empty', 'text', '未打开文件', 'No file open'],
  ['.panel-tabs-empty', 'text', '暂无打开的文件', 'No open files'],
  ['.viewer-empty', 'contains', 'Tovrin', 'Tovrin'],
  ['.viewer-empty', 'contains', '快速浏览本地文本、图片文件', 'Browse local text and image files fast'],
  ['.viewer-empty', 'contains', '打开文件夹', 'Open Folder'],
  ['.viewer-empty', 'contains', '快速搜索文件', 'Quick file search'],
  ['.viewer-empty', 'contains', '内容搜索', 'Search in content'],
  ['.viewer-empty', 'contains', '或将文件 / 文件夹拖入窗口', 'or drop files / folders into the window'],
];

// Texts of the window with tabs open and an error in the banner.
const TAB_TEXTS = [
  ['.panel-tabs-close-all', 'text', '关闭全部', 'Close All'],
  ['.panel-tab-close', 'title', '关闭', 'Close'],
  ['.tabbar-wrap .tab-scroll-btn:first-child', 'title', '向左滚动', 'Scroll left'],
  ['.tabbar-wrap .tab-scroll-btn:last-child', 'title', '向右滚动', 'Scroll right'],
  ['.tabbar .tab-close', 'title', '关闭（Ctrl+W）', 'Close (Ctrl+W)'],
  ['.mode-switch', 'aria-label', '查看模式', 'View mode'],
  ['.mode-switch .mode-btn:nth-child(1)', 'text', '编辑', 'Edit'],
  ['.mode-switch .mode-btn:nth-child(1)', 'title', '编辑模式（Ctrl+E 切换，Ctrl+S 保存）', 'Edit mode (Ctrl+E to toggle, Ctrl+S to save)'],
  ['.mode-switch .mode-btn:nth-child(2)', 'text', '阅读', 'View'],
  ['.mode-switch .mode-btn:nth-child(2)', 'title', '阅读模式（Ctrl+E 切换）', 'View mode (Ctrl+E to toggle)'],
  ['.zoom-controls .tool-btn:first-child', 'title', '缩小（Ctrl+-）', 'Zoom out (Ctrl+-)'],
  ['.zoom-controls .zoom-label', 'title', '重置为 100%（Ctrl+0）', 'Reset to 100% (Ctrl+0)'],
  ['.zoom-controls .tool-btn:last-child', 'title', '放大（Ctrl++）', 'Zoom in (Ctrl++)'],
  ['.app-error-text', 'text', BINARY_ZH, BINARY_EN],
  ['.app-error-close', 'title', '关闭', 'Close'],
];

describe('window chrome', () => {
  it('switches and closes tabs with clicks, the middle button and double clicks', async () => {
    await withApp(async (sandbox, driver) => {
      const p = writeFiles(sandbox, { 'a.md': '# A\n', 'b.md': '# B\n', 'c.txt': 'c\n', 'd.md': '# D\n' });
      const s = await driver.newSession([p['a.md'], p['b.md'], p['c.txt'], p['d.md']]);
      try {
        // Handed over at launch: one tab each, in order, the last one active.
        await waitForTabs(s, ['a.md', 'b.md', 'c.txt', 'd.md'], 'd.md');

        // [what the user does, on which element, the tabs after it, the active one after it]
        const steps = [
          ['click', tabCss(p['b.md']), ['a.md', 'b.md', 'c.txt', 'd.md'], 'b.md'],
          // Closing the active middle tab activates its right neighbour.
          ['click', `${tabCss(p['b.md'])} .tab-close`, ['a.md', 'c.txt', 'd.md'], 'c.txt'],
          ['click', entryCss(p['a.md']), ['a.md', 'c.txt', 'd.md'], 'a.md'],
          // A middle press closes the tab under the pointer; the active one stays.
          ['middle', tabCss(p['d.md']), ['a.md', 'c.txt'], 'a.md'],
          // A double click selects, then closes; the last tab's left neighbour takes over.
          ['double', tabCss(p['c.txt']), ['a.md'], 'a.md'],
          ['click', `${entryCss(p['a.md'])} .panel-tab-close`, [], null],
        ];
        for (const [action, css, tabs, active] of steps) {
          const element = await s.find(css);
          if (action === 'click') await s.click(element);
          else if (action === 'middle') await s.actions(pointerActions(moveTo(element), ...press(1)));
          else await s.actions(pointerActions(moveTo(element), ...press(0), ...press(0)));
          await waitForTabs(s, tabs, active);
        }
        // The last tab closed: the empty state is back.
        await s.waitFor(() => !!document.querySelector('.viewer-empty'));
      } finally {
        await closeAndWait(s);
      }
    });
  });

  it('shows the empty state, then the loading card of a document being opened', async () => {
    await withApp(async (sandbox, driver) => {
      const lines = [];
      for (let i = 0; i < 40000; i++) lines.push(`line ${i} of a long plain text file`);
      const p = writeFiles(sandbox, { 'big file.txt': lines.join('\n') });
      const s = await driver.newSession();
      try {
        await s.waitFor(() => !!document.querySelector('.viewer-empty'));
        const empty = await s.run(() => ({
          strip: !!document.querySelector('.tabbar-wrap'),
          closeAll: !!document.querySelector('.panel-tabs-close-all'),
          corners: document.querySelectorAll('.corner-controls, .corner-controls-left').length,
        }));
        assert.deepEqual(empty, { strip: false, closeAll: false, corners: 0 });
        await checkTexts(s, EMPTY_TEXTS, 'zh');

        // Every loading card that enters the page is noted, however briefly it stays.
        await s.run(() => {
          window.__cards = [];
          const note = (card) =>
            window.__cards.push({
              text: card.querySelector('.viewer-pending-name')?.textContent ?? null,
              title: card.querySelector('.viewer-pending-name')?.getAttribute('title') ?? null,
              spinner: !!card.querySelector('.viewer-pending-card .viewer-pending-spinner'),
            });
          new MutationObserver((records) => {
            for (const record of records) {
              for (const node of record.addedNodes) {
                if (!(node instanceof Element)) continue;
                if (node.matches('.viewer-pending')) note(node);
                node.querySelectorAll('.viewer-pending').forEach(note);
              }
            }
          }).observe(document.body, { childList: true, subtree: true });
        });
        await handOver(sandbox, [p['big file.txt']]);
        await waitForTabs(s, ['big file.txt'], 'big file.txt');
        const cards = await s.run(() => window.__cards);
        assert.ok(cards.length >= 1, 'a loading card was shown');
        assert.deepEqual(cards[0], { text: '正在打开 big file.txt…', title: 'big file.txt', spinner: true });
        assert.equal(await s.run(() => document.querySelector('.viewer-empty')), null);
      } finally {
        await closeAndWait(s);
      }
    });
  });

  it("shows a binary file's refusal in the banner and drops its tab", async () => {
    await withApp(async (sandbox, driver) => {
      const bytes = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x00, 0x00, 0x01, 0x02, 0x41, 0x42, 0x00, 0x43]);
      const p = writeFiles(sandbox, { 'note.md': '# Note\n', 'blob.txt': bytes });
      const s = await driver.newSession([p['note.md'], p['blob.txt']]);
      try {
        await s.waitFor(() => !!document.querySelector('.app-error'));
        await waitForTabs(s, ['note.md'], 'note.md');
        const banner = await s.run(() => ({
          text: document.querySelector('.app-error .app-error-text')?.textContent,
          close: document.querySelector('.app-error .app-error-close')?.getAttribute('title'),
          inDocumentArea: !!document.querySelector('.viewer-wrap .app-error'),
        }));
        assert.deepEqual(banner, { text: BINARY_ZH, close: '关闭', inDocumentArea: true });

        await s.click(await s.find('.app-error-close'));
        await s.waitFor(() => !document.querySelector('.app-error'));
        await waitForTabs(s, ['note.md'], 'note.md');
      } finally {
        await closeAndWait(s);
      }
    });
  });

  it('switches every shown text between Chinese and English, the banner included', async () => {
    await withApp(async (sandbox, driver) => {
      const p = writeFiles(sandbox, {
        'README.md': '# Read me\n\nFirst steps.\n',
        'notes.txt': 'plain notes\n',
        'plan.md': '# Plan\n',
        'image.txt': Buffer.from([0x00, 0xff, 0x00, 0x10]),
      });
      const s = await driver.newSession();
      try {
        await s.waitFor(() => !!document.querySelector('.viewer-empty'));
        await checkTexts(s, [...CHROME_TEXTS, ...EMPTY_TEXTS], 'zh');
        await screenshot(s, 'empty');
        await clickLanguage(s, 'EN');
        await checkTexts(s, [...CHROME_TEXTS, ...EMPTY_TEXTS], 'en');
        assert.deepEqual(await s.run(chineseTexts), []);
        await clickLanguage(s, '中');
        await checkTexts(s, [...CHROME_TEXTS, ...EMPTY_TEXTS], 'zh');

        // Three documents and a binary file handed over: three tabs and a banner.
        await handOver(sandbox, [p['README.md'], p['notes.txt'], p['plan.md'], p['image.txt']]);
        await s.waitFor(() => !!document.querySelector('.app-error'));
        await waitForTabs(s, ['README.md', 'notes.txt', 'plan.md'], 'plan.md');
        await checkTexts(s, [...CHROME_TEXTS, ...TAB_TEXTS], 'zh');
        await screenshot(s, 'tabs-zh');

        // The banner already showing follows the language.
        await clickLanguage(s, 'EN');
        await checkTexts(s, [...CHROME_TEXTS, ...TAB_TEXTS], 'en');
        assert.deepEqual(await s.run(chineseTexts), []);
        await screenshot(s, 'tabs-en');
      } finally {
        await closeAndWait(s);
      }
    });
  });

  it('stops the side panel and the outline column at their bounds while their handles are dragged', async () => {
    await withApp(async (sandbox, driver) => {
      const s = await driver.newSession();
      try {
        await s.waitFor(() => !!document.querySelector('.sidebar') && !!document.querySelector('.outline-panel'));
        const widths = () => {
          const prefs = JSON.parse(localStorage.getItem('tovrin.prefs') ?? '{}');
          return {
            sidebar: document.querySelector('.sidebar').getBoundingClientRect().width,
            outline: document.querySelector('.outline-panel').getBoundingClientRect().width,
            stored: { sidebar: prefs.sidebarWidth, outline: prefs.outlineWidth },
          };
        };
        assert.deepEqual(await s.run(widths), { sidebar: 230, outline: 220, stored: { sidebar: 230, outline: 220 } });

        // [handle, pointer movement in px, panel, its width after the drag]; each
        // drag starts where the one before it left the panel.
        const drags = [
          ['.resize-handle.right', 400, 'sidebar', 500],
          ['.resize-handle.right', -480, 'sidebar', 160],
          ['.resize-handle.right', 75, 'sidebar', 235],
          ['.resize-handle.left', -400, 'outline', 380],
          ['.resize-handle.left', 370, 'outline', 160],
          ['.resize-handle.left', -45, 'outline', 205],
        ];
        for (const [css, dx, panel, width] of drags) {
          const handle = await s.find(css);
          await s.actions(
            pointerActions(moveTo(handle), { type: 'pointerDown', button: 0 }, {
              type: 'pointerMove',
              origin: 'pointer',
              x: dx,
              y: 0,
              duration: 100,
            }),
          );
          // While the button is held the handle and the page show the drag.
          const during = await s.run(
            (c) => ({
              handle: document.querySelector(c).classList.contains('active'),
              body: document.body.classList.contains('panel-resizing'),
            }),
            css,
          );
          await s.actions(pointerActions({ type: 'pointerUp', button: 0 }));
          assert.deepEqual(during, { handle: true, body: true }, `during the drag of ${css} by ${dx}`);
          const after = await s.run(widths);
          assert.equal(after[panel], width, `${panel} after moving ${css} by ${dx}`);
          assert.equal(after.stored[panel], width, `stored ${panel} width`);
          assert.equal(await s.run(() => document.body.classList.contains('panel-resizing')), false);
        }
      } finally {
        await closeAndWait(s);
      }
    });
  });

  it('brings back the preferences, the tabs and the active tab in the next run', async () => {
    await withApp(async (sandbox, driver) => {
      const p = writeFiles(sandbox, { 'one.md': '# 1\n', 'two.txt': '2\n', 'three.md': '# 3\n' });
      const paths = [p['one.md'], p['two.txt'], p['three.md']];
      const record = (tabs, activeFile) => JSON.stringify({ folder: null, tabs, activeFile });

      const first = await driver.newSession(paths);
      try {
        await waitForTabs(first, ['one.md', 'two.txt', 'three.md'], 'three.md');
        await first.click(await first.find(tabCss(p['two.txt'])));
        await waitForTabs(first, ['one.md', 'two.txt', 'three.md'], 'two.txt');
        await clickLanguage(first, 'EN');
        const handle = await first.find('.resize-handle.right');
        await first.actions(
          pointerActions(
            moveTo(handle),
            { type: 'pointerDown', button: 0 },
            { type: 'pointerMove', origin: 'pointer', x: 100, y: 0, duration: 100 },
            { type: 'pointerUp', button: 0 },
          ),
        );
        await first.waitFor(() => document.querySelector('.sidebar').getBoundingClientRect().width === 330);
        assert.equal(await first.run(() => localStorage.getItem('tovrin.recent')), record(paths, p['two.txt']));
      } finally {
        await closeAndWait(first);
      }

      const second = await driver.newSession();
      try {
        await waitForTabs(second, ['one.md', 'two.txt', 'three.md'], 'two.txt');
        const restored = await second.run(() => ({
          lang: document.querySelector('.lang-btn-text').textContent,
          title: document.querySelector('.panel-tabs-title').textContent,
          sidebar: document.querySelector('.sidebar').getBoundingClientRect().width,
          prefs: localStorage.getItem('tovrin.prefs'),
        }));
        assert.equal(restored.lang, 'EN');
        assert.equal(restored.title, 'Open Files');
        assert.equal(restored.sidebar, 330);
        const prefs = JSON.parse(restored.prefs);
        assert.deepEqual(Object.keys(prefs), [
          'theme',
          'lang',
          'skin',
          'zoom',
          'sidebarVisible',
          'outlineVisible',
          'sidebarWidth',
          'outlineWidth',
          'outlineTabsHeight',
          'windowAlpha',
          'layout',
        ]);
        assert.equal(prefs.lang, 'en');
        assert.equal(prefs.sidebarWidth, 330);

        // Closing every tab leaves a record with none for the run after.
        await second.click(await second.find('.panel-tabs-close-all'));
        await waitForTabs(second, [], null, 'No file open');
        assert.equal(await second.run(() => localStorage.getItem('tovrin.recent')), record([], null));
      } finally {
        await closeAndWait(second);
      }

      const third = await driver.newSession();
      try {
        await third.waitFor(() => !!document.querySelector('.viewer-empty'));
        await checkTexts(third, EMPTY_TEXTS, 'en');
        assert.deepEqual(await third.run(stripState), {
          tabs: [],
          active: null,
          listed: [],
          listedActive: null,
          toolbar: 'No file open',
          pending: false,
        });
      } finally {
        await closeAndWait(third);
      }
    });
  });

  it('applies the stored window opacity to the window at start', async () => {
    await withApp(async (sandbox, driver) => {
      // [stored windowAlpha, opacity of the window, windowAlpha written back]; a
      // stored value below the slider's 0.3 reads, and is written back, as 0.3.
      const cases = [
        [0.5, 0.5, 0.5],
        [0.1, 0.3, 0.3],
        [0.85, 0.85, 0.85],
      ];
      for (const [stored, expected, written] of cases) {
        const setup = await driver.newSession();
        try {
          await setup.waitFor(() => localStorage.getItem('tovrin.prefs') !== null);
          await setup.run((alpha) => {
            const prefs = JSON.parse(localStorage.getItem('tovrin.prefs'));
            prefs.windowAlpha = alpha;
            localStorage.setItem('tovrin.prefs', JSON.stringify(prefs));
          }, stored);
        } finally {
          await closeAndWait(setup);
        }

        const s = await driver.newSession();
        try {
          // The toolkit keeps opacity in 1/255 steps.
          let seen;
          const end = Date.now() + 10000;
          while (Date.now() < end) {
            const windows = windowsTitled('Tovrin');
            seen = windows.map(windowOpacity);
            if (windows.length === 1 && seen[0] !== null && Math.abs(seen[0] - expected) <= 1 / 255) break;
            await sleep(100);
          }
          assert.equal(seen.length, 1, 'one program window');
          assert.ok(seen[0] !== null && Math.abs(seen[0] - expected) <= 1 / 255, `opacity ${seen[0]} for ${stored}`);
          assert.equal(await s.run(() => JSON.parse(localStorage.getItem('tovrin.prefs')).windowAlpha), written);
        } finally {
          await closeAndWait(s);
        }
      }
    });
  });
});
