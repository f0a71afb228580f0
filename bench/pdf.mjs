// PDF benchmark, Node side of bench/pdf.sh (run under Xvfb and a private
// session bus). In one run:
//  - the program: a 500-page PDF handed over to the running program, timed in
//    the page from the hand-over to page 1 drawn with its text layer; then
//    scrolled to the last page a screen at a time, with the web process's
//    memory after page 1, its peak and its memory at the end;
//  - bare: pdf.js alone in bench/bare_window's web view fetching the same file
//    and drawing page 1 with its text layer at the same scale.
//   node bench/pdf.mjs BUILD_DIR
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { handOver, inBareWindow, median, memoryMiB, webProcessOf } from './program.mjs';
import { checkArgs } from '../scripts/cli.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..');
checkArgs(import.meta.url, { max: 1 });
const build = resolve(process.argv[2] ?? join(repo, 'build'));
const runs = Math.max(1, Number(process.env.RUNS) || 3);
const pages = Math.max(1, Number(process.env.PAGES) || 500);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const BINARY = process.env.TOVRIN_BINARY;
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
const { textPdf } = await import('../tests/e2e/lib/pdf.mjs');
const say = (text) => process.stderr.write(text + '\n');

const work = mkdtempSync(join(tmpdir(), 'tovrin-pdf-bench-'));
const lines = (i) => [`Page ${i}`, ...Array.from({ length: 34 }, (_, k) => `Line ${k + 1} of page ${i}: the quick brown fox jumps over the lazy dog.`)];
const pdfPath = join(work, 'long.pdf');
writeFileSync(pdfPath, textPdf(pages, lines));

// In the page: notes when page 1 is drawn with its text layer, the moment its
// text goes into the page (as the bare side notes it when its text layer's
// drawing resolves: neither waits for the next frame to be painted).
function armProbe() {
  const rec = { armed: performance.now(), drawn: null, width: null };
  window.__pdfProbe = rec;
  const observer = new MutationObserver(() => {
    const box = document.querySelector('.pdf-page[data-page="0"]');
    if (box && box.querySelector('.pdf-text span')) {
      rec.drawn = performance.now();
      rec.width = box.getBoundingClientRect().width;
      observer.disconnect();
    }
  });
  observer.observe(document.body, { childList: true, subtree: true });
  return true;
}

async function measureProgram() {
  const times = [];
  let width = 0;
  let memory = null;
  for (let run = 0; run < runs; run++) {
    const home = makeSandbox('tovrin-pdf-bench-home-');
    const driver = await Driver.start(home.env);
    try {
      const session = await driver.newSession([]);
      const web = webProcessOf(driver.child.pid);
      await session.run(armProbe);
      await handOver(BINARY, home.env, pdfPath);
      const rec = await session.waitFor(() => (window.__pdfProbe.drawn !== null ? window.__pdfProbe : null), { timeout: 120000 });
      times.push(rec.drawn - rec.armed);
      width = rec.width;
      say(`program: page 1 drawn after ${(rec.drawn - rec.armed).toFixed(0)} ms`);
      if (run === runs - 1 && web) {
        await sleep(1000);
        const afterFirst = memoryMiB(web);
        let peak = afterFirst.rss;
        const started = Date.now();
        for (;;) {
          const state = await session.run(() => {
            const pane = document.querySelector('.viewer-pdf');
            pane.scrollTop += pane.clientHeight;
            return { end: pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 1, page: document.querySelector('.pdf-page-indicator')?.textContent };
          });
          await sleep(60);
          peak = Math.max(peak, memoryMiB(web).rss);
          if (state.end) break;
        }
        await session.waitFor((n) => document.querySelector(`.pdf-page[data-page="${n - 1}"] .pdf-text span`), { args: [pages], timeout: 30000 });
        await sleep(2000);
        const end = memoryMiB(web);
        memory = { afterFirst: afterFirst.rss, peak: Math.max(peak, end.rss), end: end.rss, scrollSeconds: (Date.now() - started) / 1000 };
      }
      await session.close();
    } finally {
      await driver.stop();
      home.remove();
    }
  }
  return { times, width, memory };
}

// In the bare page: pdf.js alone fetching the file and drawing page 1.
async function bareDraw(cssWidth) {
  if (!window.pdfjsLib) {
    await new Promise((done, fail) => {
      const script = document.createElement('script');
      script.src = 'pdf.min.js';
      script.onload = done;
      script.onerror = fail;
      document.head.append(script);
    });
    window.pdfjsLib.GlobalWorkerOptions.workerSrc = 'pdf.worker.min.js';
  }
  const lib = window.pdfjsLib;
  document.body.replaceChildren();
  const t0 = performance.now();
  const data = new Uint8Array(await (await fetch('long.pdf')).arrayBuffer());
  const doc = await lib.getDocument({ data, isEvalSupported: false }).promise;
  const page = await doc.getPage(1);
  const s = cssWidth / page.getViewport({ scale: 1 }).width;
  const ratio = window.devicePixelRatio || 1;
  const viewport = page.getViewport({ scale: s * ratio });
  const canvas = document.createElement('canvas');
  canvas.width = Math.floor(viewport.width);
  canvas.height = Math.floor(viewport.height);
  const text = document.createElement('div');
  text.style.setProperty('--scale-factor', String(s));
  document.body.append(canvas, text);
  await page.render({ canvasContext: canvas.getContext('2d'), viewport }).promise;
  await lib.renderTextLayer({ textContentSource: await page.getTextContent(), container: text, viewport: page.getViewport({ scale: s }) }).promise;
  const t1 = performance.now();
  await doc.destroy();
  return t1 - t0;
}

async function measureBare(cssWidth) {
  const dir = join(work, 'bare');
  mkdirSync(dir);
  writeFileSync(join(dir, 'index.html'), '<!doctype html><meta charset="utf-8"><div id="root"></div>');
  copyFileSync(join(repo, 'node_modules/pdfjs-dist/build/pdf.min.js'), join(dir, 'pdf.min.js'));
  copyFileSync(join(repo, 'node_modules/pdfjs-dist/build/pdf.worker.min.js'), join(dir, 'pdf.worker.min.js'));
  copyFileSync(pdfPath, join(dir, 'long.pdf'));
  const times = [];
  for (let run = 0; run < runs; run++) {
    const result = await inBareWindow(build, dir, 'tovrin-pdf-bench-bare-', (session) => session.runAsync(bareDraw, cssWidth));
    if (!result.ok) throw new Error(`bare drawing failed: ${result.reason}`);
    times.push(result.value);
    say(`bare: page 1 drawn after ${result.value.toFixed(0)} ms`);
  }
  return times;
}

try {
  const program = await measureProgram();
  const bare = await measureBare(program.width);
  const p = median(program.times);
  const b = median(bare);
  console.log(`PDF of ${pages} pages (${(readFileSync(pdfPath).length / 1048576).toFixed(1)} MB), page 1 ${Math.round(program.width)} px wide, median of ${runs}`);
  console.log(`  open to page 1 drawn: program ${p.toFixed(0)} ms, bare pdf.js ${b.toFixed(0)} ms, ratio ${(p / b).toFixed(2)} (goal <= 1.5)`);
  if (program.memory) {
    const m = program.memory;
    console.log(
      `  web process memory (RSS): after page 1 ${m.afterFirst.toFixed(0)} MiB, peak while scrolling to page ${pages} ${m.peak.toFixed(0)} MiB, ` +
        `at the end ${m.end.toFixed(0)} MiB (+${(m.end - m.afterFirst).toFixed(0)} MiB, goal <= +300); scroll took ${m.scrollSeconds.toFixed(0)} s`,
    );
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
