// Office benchmark, Node side of bench/office.sh (run under Xvfb and a
// private session bus). Generated documents: a Word document of about 100
// pages, a 1000 × 60 workbook and a 50-slide presentation. Each is handed to
// the running program and timed in the page from the hand-over to its first
// paper shown; beside it, the same conversion alone in Node (the same
// libraries and our own slide and sheet code), and the ratio.
//   node bench/office.mjs BUILD_DIR
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { handOver, median, memoryMiB, webProcessOf } from './program.mjs';
import { checkArgs } from '../scripts/cli.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..');
checkArgs(import.meta.url, { max: 1 });
const build = resolve(process.argv[2] ?? join(repo, 'build'));
const runs = Math.max(1, Number(process.env.RUNS) || 3);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const BINARY = process.env.TOVRIN_BINARY;
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
const { docx, pptx, slideXml, wordParagraph, workbook } = await import('../tests/e2e/lib/office.mjs');
const say = (text) => process.stderr.write(text + '\n');

const work = mkdtempSync(join(tmpdir(), 'tovrin-office-bench-'));
const sentence = 'The quick brown fox jumps over the lazy dog while the committee reviews the quarterly figures.';
const docs = [
  {
    name: 'long.docx',
    label: 'Word, ~100 pages',
    bytes: await docx(
      Array.from({ length: 100 }, (_, p) =>
        [wordParagraph(`Section ${p + 1}`, 'Heading2'), ...Array.from({ length: 12 }, (_, k) => wordParagraph(`${k + 1}. ${sentence} ${sentence}`))].join(''),
      ).join(''),
    ),
  },
  {
    name: 'grid.xlsx',
    label: 'workbook, 1000 × 60',
    bytes: workbook({ Grid: Array.from({ length: 1000 }, (_, r) => Array.from({ length: 60 }, (_, c) => (c % 3 === 0 ? `r${r}c${c}` : r * 60 + c))) }),
  },
  {
    name: 'deck.pptx',
    label: 'presentation, 50 slides',
    bytes: await pptx(Object.fromEntries(Array.from({ length: 50 }, (_, i) => [i + 1, slideXml(`Slide ${i + 1}`, ...Array.from({ length: 8 }, (_, k) => `Point ${k + 1}: ${sentence}`))]))),
  },
];
for (const doc of docs) {
  doc.path = join(work, doc.name);
  writeFileSync(doc.path, doc.bytes);
}

// The conversion alone in Node: mammoth (whose Node build takes a buffer) and
// our own slide and sheet code, loaded through Vite.
async function measureBare() {
  const { createServer } = await import('vite');
  const server = await createServer({ configFile: false, root: repo, logLevel: 'warn', server: { middlewareMode: true, hmr: false }, appType: 'custom' });
  try {
    const office = await server.ssrLoadModule('/web/viewers/doc/render.ts');
    const mammoth = (await import('mammoth')).default;
    const convert = {
      'long.docx': async (bytes) => (await mammoth.convertToHtml({ buffer: bytes })).value,
      'grid.xlsx': (bytes) => office.workbookToHtml(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)),
      'deck.pptx': (bytes) => office.slidesToHtml(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)),
    };
    const results = {};
    for (const doc of docs) {
      const times = [];
      for (let run = 0; run <= runs; run++) {
        const bytes = readFileSync(doc.path);
        const t0 = performance.now();
        const html = await convert[doc.name](bytes);
        const t = performance.now() - t0;
        if (run > 0) times.push(t); // the first run loads the library
        doc.htmlLength = html.length;
      }
      results[doc.name] = median(times);
      say(`bare: ${doc.label} ${results[doc.name].toFixed(0)} ms`);
    }
    return results;
  } finally {
    await server.close();
  }
}

// In the page: notes when the first paper of the named tab is shown.
function armProbe(name) {
  const rec = { armed: performance.now(), shown: null };
  window.__officeProbe = rec;
  const check = () => {
    const active = document.querySelector('.tabbar .tab.active .tab-name')?.textContent;
    if (active === name && document.querySelector('.doc-papers > .doc-paper')) {
      requestAnimationFrame(() => (rec.shown = performance.now()));
      return;
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
  return true;
}

async function measureProgram() {
  const results = {};
  let memory = null;
  const home = makeSandbox('tovrin-office-bench-home-');
  const driver = await Driver.start(home.env);
  try {
    const session = await driver.newSession([]);
    const web = webProcessOf(driver.child.pid);
    for (let run = 0; run < runs; run++) {
      for (const doc of docs) {
        await session.run(armProbe, doc.name);
        await handOver(BINARY, home.env, doc.path);
        const rec = await session.waitFor(() => (window.__officeProbe.shown !== null ? window.__officeProbe : null), { timeout: 120000 });
        (results[doc.name] ??= []).push(rec.shown - rec.armed);
        say(`program: ${doc.label} ${(rec.shown - rec.armed).toFixed(0)} ms`);
        const close = await session.findAll('.tabbar .tab.active .tab-close');
        if (close.length > 0) await session.click(close[0]);
        await session.waitFor(() => document.querySelectorAll('.tabbar .tab').length === 0, { timeout: 30000 });
        await sleep(500);
      }
    }
    if (web) memory = memoryMiB(web);
    await session.close();
  } finally {
    await driver.stop();
    home.remove();
  }
  return { times: Object.fromEntries(Object.entries(results).map(([k, v]) => [k, median(v)])), memory };
}

try {
  const bare = await measureBare();
  const program = await measureProgram();
  console.log(`Office documents, open to first paper shown, median of ${runs}`);
  for (const doc of docs) {
    const p = program.times[doc.name];
    const b = bare[doc.name];
    console.log(
      `  ${doc.label.padEnd(26)} (${(doc.bytes.length / 1024).toFixed(0)} KB, ${(doc.htmlLength / 1024).toFixed(0)} KB of HTML): ` +
        `program ${p.toFixed(0)} ms, converter alone in Node ${b.toFixed(0)} ms, ratio ${(p / b).toFixed(2)} (goal <= 1.5)`,
    );
  }
  if (program.memory) console.log(`  web process memory at the end: ${program.memory.rss.toFixed(0)} MiB (peak ${program.memory.hwm.toFixed(0)} MiB)`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
