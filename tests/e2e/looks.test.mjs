// Diagrams, the settings dialog and the palettes on the real program: the
// diagram library fetched only for a document that holds a diagram (seen from
// outside, in the program's own answers to the page), a broken diagram shown
// as its source, a theme change drawing the diagrams again in the new theme,
// a hostile diagram kept inert;
// the dialog from the toolbar's gear changing skin, theme, the code view's
// gutter and the window's opacity; and all eight palettes reaching the page.
//
// Set TOVRIN_E2E_SHOTS to a path prefix (e.g. /tmp/shots-) to keep a
// screenshot of each skin in light and dark for a look by eye.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { handOver, withApp, writeFiles } from './lib/app.mjs';
import { closeAndWait, windowOpacity, windowPid, windowsTitled } from './lib/x11.mjs';

const SHOTS = process.env.TOVRIN_E2E_SHOTS ?? '';

const CONTROL = '\uE009';
const ENTER = '\uE007';
const ESCAPE = '\uE00C';
const HOME = '\uE011';
const keyActions = (...actions) => [{ type: 'key', id: 'keyboard', actions }];
const press = (...keys) =>
  keyActions(...keys.map((value) => ({ type: 'keyDown', value })), ...keys.reverse().map((value) => ({ type: 'keyUp', value })));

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

/**
 * Watches the program's messages with the page, where every file the page asks
 * of the embedded store is named, and lists the script files asked for.
 * Needs strace (scripts/setup.sh installs it).
 */
const HIGHLIGHT_LANGUAGES = new Set(createRequire(import.meta.url)('highlight.js').listLanguages());

async function watchScriptFetches(pid) {
  const tracer = spawn('strace', ['-f', '-p', String(pid), '-e', 'trace=recvmsg,read', '-s', '512'], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let text = '';
  tracer.stderr.on('data', (chunk) => (text += chunk));
  const spawned = await new Promise((resolve) => {
    tracer.once('error', (error) => resolve(error));
    tracer.once('spawn', () => resolve(null));
  });
  if (spawned) throw new Error(`strace could not start (run scripts/setup.sh): ${spawned.message}`);
  const end = Date.now() + 10000;
  while (!/attached/.test(text)) {
    if (Date.now() > end || tracer.exitCode !== null) throw new Error(`strace did not attach: ${text}`);
    await sleep(50);
  }
  // The render worker comes with the first document of any kind, and loads
  // the highlighting of a language when a document first has code in it.
  const names = (from) =>
    [...new Set(text.slice(from).match(/assets\/[\w.-]+\.js/g) ?? [])].filter(
      (name) => !name.startsWith('assets/render.worker-') && !HIGHLIGHT_LANGUAGES.has(/^assets\/(.+)-[\w-]{8}\.js$/.exec(name)?.[1]),
    );
  return {
    mark: () => text.length,
    since: (mark) => names(mark),
    async stop() {
      tracer.kill('SIGINT');
      await new Promise((resolve) => (tracer.exitCode !== null ? resolve() : tracer.once('exit', resolve)));
    },
  };
}

function programPid() {
  const windows = windowsTitled('Tovrin');
  assert.equal(windows.length, 1, 'one program window');
  return windowPid(windows[0]);
}

async function openSettings(s) {
  await s.click(await s.find('.toolbar-right .tool-btn[title^="设置"]'));
  await s.waitFor(() => document.activeElement?.classList.contains('settings-dialog'));
}

/** Clicks the button labelled `label` in the dialog's segmented rows. */
async function chooseSegment(s, label) {
  const buttons = await s.findAll('.settings-seg button');
  const labels = await s.run(() => [...document.querySelectorAll('.settings-seg button')].map((b) => b.textContent));
  const at = labels.indexOf(label);
  assert.ok(at >= 0, `no option ${label} in ${labels}`);
  await s.click(buttons[at]);
}

/** Replaces the text of the dialog's `index`-th number field by `text`, then presses Enter. */
async function typeNumber(s, index, text) {
  const field = (await s.findAll('.settings-input'))[index];
  await s.click(field);
  await s.actions(press(CONTROL, 'a'));
  await s.type(field, text + ENTER);
}

const palette = () => {
  const body = getComputedStyle(document.querySelector('.markdown-body'));
  return {
    skin: document.documentElement.dataset.skin,
    theme: document.documentElement.dataset.theme,
    bg: getComputedStyle(document.body).backgroundColor,
    mdText: body.color,
    serif: body.fontFamily.startsWith('Georgia'),
  };
};

describe('diagrams', () => {
  it('fetches the library only for a diagram, shows a broken one as its source, and draws the diagrams again when the theme changes', async () => {
    await withApp(async (sandbox, driver) => {
      const broken = 'graph TD\n  A -->';
      const paths = writeFiles(sandbox, {
        'plain.md': '# Plain\n\n```js\nconst a = 1;\n```\n\n```Mermaid\ngraph TD\n  A --> B\n```\n',
        'diagrams.md': `# Diagrams\n\n\`\`\`mermaid\n${broken}\n\`\`\`\n\n- in a list\n\n  \`\`\`mermaid\n  graph LR\n    Start --> Stop\n  \`\`\`\n`,
      });
      const s = await driver.newSession();
      const fetches = await watchScriptFetches(programPid());
      try {
        let mark = fetches.mark();
        await handOver(sandbox, [paths['plain.md']]);
        await s.waitFor(() => document.querySelector('.markdown-body h1')?.textContent === 'Plain');
        // A script the page asks for after the document is shown, which the
        // store does not have: once the watch has seen it, it has seen every
        // fetch the document led to before it.
        const marker = `assets/no-such-script-${Date.now()}.js`;
        await s.runAsync((name) => fetch('/' + name).then((answer) => answer.status), marker);
        for (const end = Date.now() + 10000; !fetches.since(mark).includes(marker); await sleep(50)) {
          assert.ok(Date.now() < end, `the watch sees ${marker}`);
        }
        assert.deepEqual(fetches.since(mark), [marker], 'a document without a diagram fetches no script');
        assert.equal(await s.run(() => document.querySelectorAll('pre > code.language-Mermaid').length), 1);

        mark = fetches.mark();
        await handOver(sandbox, [paths['diagrams.md']]);
        await s.waitFor(() => document.querySelector('.markdown-body li div.mermaid svg') && document.querySelector('pre.mermaid-error'), {
          timeout: 20000,
        });
        const fetched = fetches.since(mark);
        assert.ok(fetched.some((name) => /^assets\/mermaid\.core-/.test(name)), `the library: ${fetched}`);
        assert.ok(fetched.some((name) => /^assets\/flowDiagram-/.test(name)), `its flowchart part: ${fetched}`);

        const drawn = await s.run(() => {
          window.__drawn = document.querySelector('.markdown-body div.mermaid svg');
          window.__failed = document.querySelector('.markdown-body pre.mermaid-error');
          return {
            failed: window.__failed.querySelector(':scope > code.language-mermaid')?.textContent,
            labels: [...window.__drawn.querySelectorAll('.nodeLabel')].map((e) => e.textContent),
            lightNodes: window.__drawn.querySelector('style').textContent.match(/fill:\s*(#ECECFF|rgb\(236, 236, 255\))/i) !== null,
            leftovers: [...document.body.children].filter((e) => e.id !== 'root').length,
          };
        });
        assert.deepEqual(drawn, { failed: `${broken}\n`, labels: ['Start', 'Stop'], lightNodes: true, leftovers: 0 });

        // A change of theme alone draws the drawn diagram again, in place, in
        // the new theme; the failed block stays as it was, not tried again.
        const boxFill = () => {
          const node = document.querySelector('.markdown-body div.mermaid svg g.node');
          const box = node.querySelector('.label-container') ?? node.querySelector('rect, path, polygon, circle');
          return getComputedStyle(box).fill;
        };
        const lightFill = await s.run(boxFill);
        await s.run(() => {
          window.__box = window.__drawn.parentElement;
        });
        await openSettings(s);
        await chooseSegment(s, '深色');
        await s.actions(press(ESCAPE));
        await s.waitFor(() => document.documentElement.dataset.theme === 'dark' && !document.querySelector('.settings-dialog'));
        await s.waitFor(() => {
          const svg = document.querySelector('.markdown-body div.mermaid svg');
          return svg && svg !== window.__drawn;
        }, { timeout: 20000 });
        const redrawn = await s.run(() => {
          const svg = document.querySelector('.markdown-body div.mermaid svg');
          return {
            sameBox: svg.parentElement === window.__box,
            sameFailed: document.querySelector('.markdown-body pre.mermaid-error') === window.__failed,
            lightNodes: svg.querySelector('style').textContent.match(/fill:\s*(#ECECFF|rgb\(236, 236, 255\))/i) !== null,
          };
        });
        assert.deepEqual(redrawn, { sameBox: true, sameFailed: true, lightNodes: false });
        const darkFill = await s.run(boxFill);
        assert.notEqual(darkFill, lightFill, 'the boxes change colour with the theme');

        // Showing the document again draws it anew, in the dark theme: its boxes
        // have the colour of the redrawn ones.
        await s.run(() => {
          window.__redrawn = document.querySelector('.markdown-body div.mermaid svg');
        });
        const tabs = await s.findAll('.tabbar .tab');
        await s.click(tabs[0]);
        await s.waitFor(() => document.querySelector('.markdown-body h1')?.textContent === 'Plain');
        await s.click(tabs[1]);
        await s.waitFor(() => {
          const svg = document.querySelector('.markdown-body div.mermaid svg');
          return svg && svg !== window.__redrawn;
        }, { timeout: 20000 });
        assert.equal(await s.run(boxFill), darkFill, 'a fresh drawing in the dark theme has the same box colour');
      } finally {
        await fetches.stop();
        await closeAndWait(s);
      }
    });
  });

  it('keeps a hostile diagram inert', async () => {
    await withApp(async (sandbox, driver) => {
      const paths = writeFiles(sandbox, {
        'hostile.md': [
          '# Hostile',
          '',
          '```mermaid',
          'graph TD',
          '  A["<img src=x onerror=\'window.__pwned=1\'>Alpha"] --> B["<b onmouseover=\'window.__pwned=2\'>Beta</b>"]',
          '  click A call __pwn()',
          '  click B href "javascript:window.__pwned=3"',
          '```',
          '',
        ].join('\n'),
      });
      const s = await driver.newSession();
      try {
        await s.run(() => {
          window.__pwn = () => (window.__pwned = 'called');
        });
        await handOver(sandbox, [paths['hostile.md']]);
        await s.waitFor(() => document.querySelectorAll('.markdown-body div.mermaid svg g.node').length === 2, {
          timeout: 20000,
        });
        const centres = await s.run(() =>
          [...document.querySelectorAll('.markdown-body div.mermaid g.node')].map((node) => {
            const box = node.getBoundingClientRect();
            return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
          }),
        );
        for (const { x, y } of centres) await s.actions(clickAt(x, y));
        await sleep(300);
        const found = await s.run(() => {
          const body = document.querySelector('.markdown-body');
          const hazards = [];
          for (const el of body.querySelectorAll('*')) {
            for (const attr of el.attributes) {
              if (attr.name.startsWith('on') || /javascript:/i.test(attr.value)) hazards.push(`${el.localName}@${attr.name}`);
            }
          }
          const labels = [...body.querySelectorAll('div.mermaid .nodeLabel')].map((e) => e.textContent);
          return { pwned: window.__pwned ?? null, hazards, labels };
        });
        assert.deepEqual(found, { pwned: null, hazards: [], labels: ['Alpha', 'Beta'] });
      } finally {
        await closeAndWait(s);
      }
    });
  });
});

describe('settings dialog', () => {
  it('changes skin, theme, the code view gutter and the window opacity, and resets the layout', async () => {
    await withApp(async (sandbox, driver) => {
      const paths = writeFiles(sandbox, {
        'sample.js': Array.from({ length: 40 }, (_, i) => `const line${i} = ${i};`).join('\n') + '\n',
      });
      const s = await driver.newSession([paths['sample.js']]);
      try {
        await s.waitFor(() => document.querySelector('.code-line .code-content'));
        const gutter = () => {
          const ln = document.querySelector('.code-ln').getBoundingClientRect();
          const content = document.querySelector('.code-content');
          return {
            ln: Math.round(ln.width),
            text: Math.round(content.getBoundingClientRect().left + parseFloat(getComputedStyle(content).paddingLeft)),
            font: parseFloat(getComputedStyle(document.querySelector('.code-view')).fontSize),
          };
        };
        const before = await s.run(gutter);

        await openSettings(s);
        await chooseSegment(s, 'Newsprint');
        await s.waitFor(() => document.documentElement.dataset.skin === 'newsprint');
        assert.deepEqual(await s.run(palette), {
          skin: 'newsprint',
          theme: 'light',
          bg: 'rgb(247, 244, 236)',
          mdText: 'rgb(51, 50, 45)',
          serif: true,
        });
        await chooseSegment(s, '深色');
        await s.waitFor(() => document.documentElement.dataset.theme === 'dark');
        assert.deepEqual(await s.run(palette), {
          skin: 'newsprint',
          theme: 'dark',
          bg: 'rgb(39, 37, 31)',
          mdText: 'rgb(205, 201, 189)',
          serif: true,
        });

        // Typed numbers: the gap right of the numbers 14 -> 30; the gap before
        // the text 50, clamped to 30 on Enter; 18 in the 12-24 font row; a fraction.
        await typeNumber(s, 4, '30');
        await typeNumber(s, 5, '50');
        await s.waitFor(() => document.querySelectorAll('.settings-input')[5].value === '30');
        const wider = await s.run(gutter);
        assert.deepEqual({ ln: wider.ln - before.ln, text: wider.text - before.text }, { ln: 16, text: 32 });
        await typeNumber(s, 0, '18');
        await typeNumber(s, 3, '0.75');
        const smaller = await s.run(gutter);
        assert.equal(+(smaller.font / before.font).toFixed(3), +(0.75 / 0.92).toFixed(3));
        const stored = () => JSON.parse(localStorage.getItem('tovrin.prefs'));
        assert.deepEqual(
          await s.run(() => {
            const { editorFontSize, gutterGapRightView, gutterContentGap, codeFontSize } = JSON.parse(localStorage.getItem('tovrin.prefs')).layout;
            return { editorFontSize, gutterGapRightView, gutterContentGap, codeFontSize };
          }),
          { editorFontSize: 18, gutterGapRightView: 30, gutterContentGap: 30, codeFontSize: 0.75 },
        );

        // The opacity slider at its left end.
        const slider = await s.find('.settings-slider');
        await s.click(slider);
        await s.actions(press(HOME));
        await s.waitFor(() => document.querySelector('.settings-percent').textContent === '30%');
        let opacity = null;
        for (const end = Date.now() + 10000; Date.now() < end; await sleep(100)) {
          opacity = windowOpacity(windowsTitled('Tovrin')[0]);
          if (opacity !== null && Math.abs(opacity - 0.3) <= 1 / 255) break;
        }
        assert.ok(opacity !== null && Math.abs(opacity - 0.3) <= 1 / 255, `window opacity ${opacity}`);

        // Reset: the layout numbers only.
        await s.click((await s.findAll('.settings-footer button'))[0]);
        await s.waitFor((want) => JSON.stringify((() => {
          const ln = document.querySelector('.code-ln').getBoundingClientRect();
          return Math.round(ln.width);
        })()) === want, { args: [JSON.stringify(before.ln)] });
        assert.deepEqual(await s.run(gutter), before);
        const kept = await s.run(stored);
        assert.deepEqual(
          { skin: kept.skin, theme: kept.theme, windowAlpha: kept.windowAlpha, fields: await s.run(() => [...document.querySelectorAll('.settings-input')].map((f) => f.value)) },
          { skin: 'newsprint', theme: 'dark', windowAlpha: 0.3, fields: ['15', '15', '0', '0.92', '14', '14', '25'] },
        );

        // A press on the backdrop closes the dialog; Escape does too.
        await s.actions(clickAt(6, 300));
        await s.waitFor(() => !document.querySelector('.settings-backdrop'));
        await openSettings(s);
        await s.actions(press(ESCAPE));
        await s.waitFor(() => !document.querySelector('.settings-backdrop'));
      } finally {
        await closeAndWait(s);
      }
    });
  });

  it('brings each of the eight palettes to the page', async () => {
    await withApp(async (sandbox, driver) => {
      const paths = writeFiles(sandbox, {
        'look.md': [
          '# The look of a document',
          '',
          'A paragraph with a [link](#x), **strong words**, `inline code` and a footnote.',
          '',
          '> A quotation, set apart.',
          '',
          '```js',
          '// a comment',
          'function greet(name) {',
          '  const n = 42;',
          "  return `hello ${name}` + n; // string and number",
          '}',
          '```',
          '',
          '| kind | count |',
          '|---|---|',
          '| a | 1 |',
          '| b | 2 |',
          '',
          '```mermaid',
          'graph LR',
          '  Read --> Write --> Done',
          '```',
          '',
        ].join('\n'),
        'other.md': '# Another document\n',
      });
      const s = await driver.newSession([paths['other.md'], paths['look.md']]);
      try {
        await s.waitFor(() => document.querySelector('.markdown-body div.mermaid svg'), { timeout: 20000 });
        // Shows the other document and this one again, so its diagram is drawn in the theme now in force.
        const showAgain = async () => {
          const tabs = await s.findAll('.tabbar .tab');
          await s.click(tabs[0]);
          await s.waitFor(() => !document.querySelector('.markdown-body div.mermaid'));
          await s.click(tabs[1]);
          await s.waitFor(() => document.querySelector('.markdown-body div.mermaid svg'), { timeout: 20000 });
        };
        const expected = {
          github: ['rgb(255, 255, 255)', 'rgb(13, 17, 23)'],
          typora: ['rgb(255, 255, 255)', 'rgb(54, 59, 64)'],
          newsprint: ['rgb(247, 244, 236)', 'rgb(39, 37, 31)'],
          neat: ['rgb(255, 255, 255)', 'rgb(51, 53, 66)'],
        };
        for (const [skin, [lightBg, darkBg]] of Object.entries(expected)) {
          for (const [theme, bg] of [['light', lightBg], ['dark', darkBg]]) {
            await openSettings(s);
            await chooseSegment(s, skin === 'github' ? 'GitHub' : skin[0].toUpperCase() + skin.slice(1));
            await chooseSegment(s, theme === 'dark' ? '深色' : '浅色');
            await s.actions(press(ESCAPE));
            await s.waitFor(() => !document.querySelector('.settings-backdrop'));
            const seen = await s.run(palette);
            assert.deepEqual([seen.skin, seen.theme, seen.bg, seen.serif], [skin, theme, bg, skin === 'newsprint']);
            if (SHOTS) {
              await showAgain();
              await sleep(300);
              writeFileSync(`${SHOTS}${skin}-${theme}.png`, await s.screenshot());
              await openSettings(s);
              await sleep(300);
              writeFileSync(`${SHOTS}${skin}-${theme}-settings.png`, await s.screenshot());
              await s.actions(press(ESCAPE));
              await s.waitFor(() => !document.querySelector('.settings-backdrop'));
            }
          }
        }
      } finally {
        await closeAndWait(s);
      }
    });
  });
});
