// Editing benchmark, Node side of bench/editor.sh (which starts it under Xvfb
// and a private session bus). In one run of the real program under
// WebKitWebDriver, for each document:
//  - the program: time from the press of the edit button to the first frame
//    with an editable editor, then keystroke-to-next-frame latency of 50 typed
//    characters (real key events, timed in the page by an injected probe);
//  - the bare editor (bench/editor_bare.ts) on the same text in the same web
//    view, over the document area: the same two figures;
// and the ratios program / bare.
//   node bench/editor.mjs BUILD_DIR
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { checkArgs } from '../scripts/cli.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..');
checkArgs(import.meta.url, { max: 1 });
const build = resolve(process.argv[2] ?? join(repo, 'build'));
const scale = Number(process.env.SCALE) || 1;
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
const say = (text) => process.stderr.write(text + '\n');
const KEYS = 50;

async function bundleBare(outDir) {
  const { build: viteBuild } = await import('vite');
  await viteBuild({
    configFile: false,
    root: repo,
    logLevel: 'warn',
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      lib: { entry: join(here, 'editor_bare.ts'), formats: ['iife'], name: 'bareEditor', fileName: () => 'bare-editor.js' },
      outDir,
      emptyOutDir: true,
      copyPublicDir: false,
    },
  });
  return readFileSync(join(outDir, 'bare-editor.js'), 'utf8');
}

function markdownText(bytes) {
  const parts = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const block =
      `## Section ${i}\n\nA paragraph with *emphasis*, **strong text**, \`inline code\` and a [link](https://example.org/${i}).\n` +
      `It goes on for a second line, as prose does.\n\n- first item ${i}\n- second item\n  - nested\n\n` +
      `| a | b |\n|---|---|\n| ${i} | ${i * 2} |\n\n\`\`\`js\nconst value = ${i};\nconsole.log(value * 2);\n\`\`\`\n\n`;
    parts.push(block);
    size += block.length;
  }
  return parts.join('');
}

function codeText(lines) {
  const out = new Array(lines);
  for (let i = 0; i < lines; i++) out[i] = `  const v${i} = compute(${i}, "some text") + ${i % 97};`;
  return `function big() {\n${out.join('\n')}\n}\n`;
}

// ------------------------------------------------------------ page probes

// Notes the press of a mode button and resolves at the first frame with an
// editable editor after it.
function armEditable() {
  window.__editProbe = null;
  const now = () => performance.now();
  document.addEventListener(
    'click',
    (event) => {
      if (!event.target.closest('.mode-btn')) return;
      const pressed = now();
      const poll = () => {
        if (!document.querySelector('.editor-wrap .cm-content[contenteditable="true"]')) return requestAnimationFrame(poll);
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          window.__editProbe = now() - pressed;
        };
        requestAnimationFrame(() => channel.port2.postMessage(0));
      };
      poll();
    },
    { capture: true, once: true },
  );
  return true;
}

// Times every key press to the end of the frame after it.
function armKeys() {
  if (window.__keyProbe) {
    window.__keyProbe.length = 0;
    return true;
  }
  const times = [];
  window.__keyProbe = times;
  window.addEventListener(
    'keydown',
    () => {
      const pressed = performance.now();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => times.push(performance.now() - pressed);
        channel.port2.postMessage(0);
      });
    },
    true,
  );
  return true;
}

async function typeKeys(s) {
  await s.run(armKeys);
  for (let i = 0; i < KEYS; i++) {
    const value = 'abcdefghij'[i % 10];
    await s.actions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }]);
    await s.waitFor((n) => window.__keyProbe.length >= n, { args: [i + 1], timeout: 60000 });
    await sleep(20);
  }
  return s.run(() => window.__keyProbe.slice());
}

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function waitForView(s) {
  await s.waitFor(() => !document.querySelector('.viewer-pending') && !!document.querySelector('.viewer-scroll'), {
    timeout: 600000,
  });
}

async function programSide(s, name) {
  const tabs = await s.findAll('.tabbar .tab');
  const names = await s.run(() => [...document.querySelectorAll('.tabbar .tab-name')].map((e) => e.textContent));
  await s.click(tabs[names.indexOf(name)]);
  await waitForView(s);
  const switches = [];
  for (let round = 0; round < 2; round++) {
    await s.run(armEditable);
    await s.click(await s.find('.mode-switch .mode-btn:nth-child(1)'));
    await s.waitFor(() => window.__editProbe !== null, { timeout: 600000 });
    switches.push(await s.run(() => window.__editProbe));
    if (round === 0) {
      await s.click(await s.find('.mode-switch .mode-btn:nth-child(2)'));
      await waitForView(s);
    }
  }
  await s.click(await s.find('.editor-wrap .cm-line'));
  const keys = await typeKeys(s);
  await s.click(await s.find('.mode-switch .mode-btn:nth-child(2)'));
  await waitForView(s);
  return { switches, keys };
}

async function bareSide(s, path) {
  const editable = await s.runAsync(async (file) => {
    const bytes = await window.__TOVRIN_INTERNALS__.invoke('read_markdown_file', { path: file });
    const text = new TextDecoder().decode(bytes);
    const area = document.querySelector('.viewer-scroll').getBoundingClientRect();
    const host = document.createElement('div');
    host.id = 'bench-bare';
    Object.assign(host.style, {
      position: 'fixed',
      left: `${area.left}px`,
      top: `${area.top}px`,
      width: `${area.width}px`,
      height: `${area.height}px`,
      background: '#fff',
      zIndex: 10000,
    });
    document.body.appendChild(host);
    return window.__bareEditor(host, text, file);
  }, path);
  if (!editable.ok) throw new Error(`the bare editor failed: ${editable.reason}`);
  await s.click(await s.find('#bench-bare .cm-line'));
  const keys = await typeKeys(s);
  await s.run(() => document.getElementById('bench-bare').remove());
  return { switches: [editable.value], keys };
}

// ------------------------------------------------------------ main

const work = mkdtempSync(join(tmpdir(), 'tovrin-editor-bench-'));
const sandbox = makeSandbox('tovrin-editor-bench-');
let driver;
try {
  say('bundling the bare editor…');
  const bare = await bundleBare(join(work, 'bare'));
  const docs = [
    { name: 'doc-1mb.md', text: markdownText(Math.round(1_000_000 * scale)) },
    { name: 'code-10mb.js', text: codeText(Math.round(200_000 * scale)) },
  ];
  for (const doc of docs) {
    doc.path = join(sandbox.files, doc.name);
    writeFileSync(doc.path, doc.text);
    doc.lines = doc.text.split('\n').length;
  }
  driver = await Driver.start(sandbox.env);
  const s = await driver.newSession(docs.map((doc) => doc.path));
  await s.waitFor((n) => document.querySelectorAll('.tabbar .tab').length === n, { args: [docs.length], timeout: 60000 });
  await s.cmd('POST', '/execute/sync', { script: bare, args: [] });
  const rows = [];
  for (const doc of docs) {
    say(`${doc.name}: the program…`);
    const program = await programSide(s, doc.name);
    say(`${doc.name}: the bare editor…`);
    const bareFigures = await bareSide(s, doc.path);
    rows.push({ doc, program, bare: bareFigures });
  }
  await s.close();

  const f = (ms) => `${ms.toFixed(1)} ms`;
  const r = (a, b) => `${(a / b).toFixed(2)}×`;
  console.log(`Editing benchmark (${KEYS} typed characters; bare = the same CodeMirror setup in the same web view)`);
  for (const { doc, program, bare: b } of rows) {
    const [first, again] = program.switches;
    console.log(`\n${doc.name}: ${(doc.text.length / 1e6).toFixed(2)} MB, ${doc.lines} lines`);
    console.log(`  time to editable   program ${f(first)} on the first switch${rows[0].doc === doc ? ' (fetches the editor module)' : ''}, ${f(again)} on the next; bare ${f(b.switches[0])}; ratio ${r(again, b.switches[0])}`);
    console.log(`  keystroke median   program ${f(median(program.keys))}, bare ${f(median(b.keys))}; ratio ${r(median(program.keys), median(b.keys))}`);
    const worst = (keys) => `${f(Math.max(...keys))} (key ${keys.indexOf(Math.max(...keys)) + 1})`;
    console.log(`  keystroke worst    program ${worst(program.keys)}, bare ${worst(b.keys)}; ratio ${r(Math.max(...program.keys), Math.max(...b.keys))}`);
  }
} finally {
  await driver?.stop();
  sandbox.remove();
  rmSync(work, { recursive: true, force: true });
}
