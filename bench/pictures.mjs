// Pictures that take the window away, Node side of bench/pictures.sh (run
// under Xvfb and a private session bus). Each case is handed over to its own
// freshly started program:
//  - an SVG of 426 bytes whose entities unfold to 5 MB of text (and one level
//    deeper, 50 MB), opened as a picture and shown in Markdown;
//  - an SVG of about 200 bytes with a turbulence filter of 1000 octaves over 16000²;
//  - a 20000 × 20000 PNG (1.5 MB, all transparent), as a picture, in Markdown
//    and pasted into a drawio diagram;
//  - a page scanned in A3 at 600 dpi (7016 × 9921 pixels) in a PDF.
// With CALIBRATE=1 instead: PNG pictures of 35, 70, 100 and 400 million pixels,
// each as a picture and in Markdown (what decoding one costs the web view).
// For each: the page's longest block (the shared probe of program.mjs), the
// slowest round trip of a script call that waits for the page, the
// delay of a click on the language button a second after the hand-over, the
// web process's peak memory, and what the view shows. A web process above
// KILL_MIB is stopped there, and the figure says so.
//   node bench/pictures.mjs BUILD_DIR     (WATCH=20 seconds per case at most;
//   SETTLE=5 seconds watched after the view shows something; KILL_MIB=4096;
//   ONLY=a,b runs the cases whose names contain a or b; FILES=x.svg:y.png
//   measures those files too, ONLY=files those alone)
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { handOver, installBlockProbe, memoryMiB, programOf, roundTrips, webProcessOf, within } from './program.mjs';
import { checkArgs } from '../scripts/cli.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..');
checkArgs(import.meta.url, { max: 1 });
const build = resolve(process.argv[2] ?? join(repo, 'build'));
const watchSeconds = Math.max(5, Number(process.env.WATCH) || 20);
const settleSeconds = Math.max(1, Number(process.env.SETTLE) || 5);
const killMiB = Math.max(1024, Number(process.env.KILL_MIB) || 4096);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const BINARY = process.env.TOVRIN_BINARY;
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
const { entitySvg, turbulenceSvg, writeFullPng } = await import('../tests/e2e/lib/pictures.mjs');
const { bigPicturePdf } = await import('../tests/e2e/lib/pdf.mjs');
const say = (text) => process.stderr.write(text + '\n');

const work = mkdtempSync(join(tmpdir(), 'tovrin-pictures-bench-'));
const put = (name, data) => (writeFileSync(join(work, name), data), join(work, name));
const markdownOf = (name, picture) => put(name, `# Picture\n\n![picture](${picture})\n\nAfter the picture.\n`);
// A diagram of one cell showing the picture, pasted in as the editor does (base64 without ";base64").
const diagramOf = (name, picture) =>
  put(
    name,
    '<mxfile><diagram name="p"><mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>' +
      `<mxCell id="2" vertex="1" parent="1" style="shape=image;image=data:image/png,${readFileSync(join(work, picture)).toString('base64')};">` +
      '<mxGeometry x="10" y="10" width="400" height="400" as="geometry"/></mxCell></root></mxGraphModel></diagram></mxfile>',
  );
const png = (name, width, height) => async () => (await writeFullPng(join(work, name), width, height), join(work, name));

const CASES = process.env.CALIBRATE
  ? [35, 70, 100, 400].flatMap((mpx) => {
      const side = Math.round(Math.sqrt(mpx * 1e6));
      const file = `p${mpx}.png`;
      return [
        { name: `${mpx} Mpx picture`, make: png(file, side, side) },
        { name: `${mpx} Mpx in Markdown`, make: async () => markdownOf(`p${mpx}.md`, file), needs: png(file, side, side) },
      ];
    })
  : [
      { name: 'entity SVG picture', make: async () => put('entities.svg', entitySvg(6)) },
      { name: 'entity SVG in Markdown', make: async () => markdownOf('entities.md', 'entities.svg'), needs: async () => put('entities.svg', entitySvg(6)) },
      { name: 'entity SVG, 7 levels', make: async () => put('entities7.svg', entitySvg(7)) },
      { name: 'turbulence SVG', make: async () => put('turbulence.svg', turbulenceSvg(1000, 16000)) },
      { name: '20000² PNG picture', make: png('huge.png', 20000, 20000) },
      { name: '20000² PNG in Markdown', make: async () => markdownOf('huge.md', 'huge.png'), needs: png('huge.png', 20000, 20000) },
      { name: '20000² PNG in drawio', make: async () => diagramOf('huge.drawio', 'huge.png'), needs: png('huge.png', 20000, 20000) },
      { name: 'A3 600 dpi scan PDF', make: async () => put('a3.pdf', await bigPicturePdf(7016, 9921)) },
    ];
const only = (process.env.ONLY ?? '').split(',').filter(Boolean);
const files = (process.env.FILES ?? '').split(':').filter(Boolean).map((path) => ({ name: path.split('/').pop(), make: async () => path, given: true }));
const cases = [...(only.length ? CASES.filter((c) => only.some((word) => c.name.includes(word))) : CASES), ...files].filter(
  (c) => !only.includes('files') || c.given,
);

// In the page: what the view shows now.
function shown() {
  const text = (e) => e.innerText.replace(/\s+/g, ' ').trim();
  const img = document.querySelector('.viewer-image img, .markdown-body img');
  const canvas = document.querySelector('.pdf-page canvas');
  const notes = [...document.querySelectorAll('.viewer-image-error, .pdf-page-note, .picture-refused, .drawio-error')].map(text);
  return {
    worst: window.__blockProbe.read().worst,
    picture: img && img.complete && img.naturalWidth > 0 ? `${img.naturalWidth}×${img.naturalHeight}` : null,
    canvas: canvas && canvas.width > 0 ? `${canvas.width}×${canvas.height}` : null,
    notes,
    done: (img && img.complete) || notes.length > 0 || (canvas && canvas.width > 0) ? true : false,
  };
}

async function measure(path) {
  const home = makeSandbox('tovrin-pictures-bench-home-');
  const driver = await Driver.start(home.env);
  let program = null;
  try {
    const session = await driver.newSession([]);
    await session.waitFor(() => !!document.querySelector('.lang-btn-text'));
    const web = webProcessOf(driver.child.pid);
    program = programOf(driver.child.pid);
    await installBlockProbe(session);
    const before = memoryMiB(web).rss;
    let peak = before;
    let stopped = null;
    const started = Date.now();
    const sampler = setInterval(() => {
      try {
        const now = memoryMiB(web);
        peak = Math.max(peak, now.hwm, now.rss);
        if (now.rss > killMiB && stopped === null) {
          stopped = `stopped at ${now.rss.toFixed(0)} MiB after ${((Date.now() - started) / 1000).toFixed(1)} s`;
          process.kill(web, 'SIGKILL');
        }
      } catch {
        stopped ??= `web process gone after ${((Date.now() - started) / 1000).toFixed(1)} s`;
      }
    }, 100);
    await handOver(BINARY, home.env, path);
    const trips = roundTrips(session, { pause: 100 });
    // A click on the language button a second after the hand-over, to its label changed.
    const click = (async () => {
      await sleep(1000);
      const was = await session.run(() => document.querySelector('.lang-btn-text')?.textContent);
      const pressed = Date.now();
      await session.click(await session.find('.lang-btn-text'));
      while (Date.now() - pressed < watchSeconds * 1000) {
        if ((await session.run(() => document.querySelector('.lang-btn-text')?.textContent)) !== was) return Date.now() - pressed;
      }
      return null;
    })().catch(() => null);
    let unanswered = 0;
    let last = null;
    let doneAt = null;
    while (stopped === null && Date.now() - started < watchSeconds * 1000) {
      const asked = Date.now();
      const answer = await within(session.run(shown).catch(() => null), watchSeconds * 1000, null);
      // A page that never answers blocks for at least as long as it was asked.
      if (!answer) unanswered = Math.max(unanswered, Date.now() - asked);
      if (answer) last = answer;
      if (answer?.done && doneAt === null) doneAt = Date.now();
      // Once shown, a few more seconds: the web view may decode and draw it later.
      if (doneAt !== null && Date.now() - doneAt > settleSeconds * 1000) break;
      await sleep(500);
    }
    const clicked = stopped === null ? await within(click, 5000, null) : null;
    const slowest = trips.stop().worst;
    clearInterval(sampler);
    if (stopped === null) await within(session.close(), 10000);
    return { before, peak, stopped, slowest, unanswered, clicked, last, shownAfter: doneAt && (doneAt - started) / 1000 };
  } finally {
    try {
      if (program) process.kill(program, 'SIGKILL');
    } catch {
      // gone already
    }
    await within(driver.stop(), 10000);
    home.remove();
  }
}

const ms = (value) => (value === null || value === undefined ? '-' : `${value.toFixed(0)} ms`);
try {
  const results = [];
  for (const c of cases) {
    if (c.needs) await c.needs();
    const path = await c.make();
    const size = statSync(path).size;
    say(`${c.name}: ${(size / 1024).toFixed(1)} KiB, watching for up to ${watchSeconds} s`);
    const result = await measure(path);
    say(`  ${JSON.stringify(result)}`);
    results.push({ c, size, result });
  }
  console.log(`Pictures, each watched for up to ${watchSeconds} s after the hand-over (web process stopped above ${killMiB} MiB):`);
  console.log(`  ${'case'.padEnd(26)} ${'size'.padStart(9)} ${'block'.padStart(9)} ${'round trip'.padStart(10)} ${'click'.padStart(9)} ${'peak'.padStart(9)}  shown`);
  for (const { c, size, result: r } of results) {
    const view = r.last ? [r.last.picture && `picture ${r.last.picture}`, r.last.canvas && `canvas ${r.last.canvas}`, ...r.last.notes].filter(Boolean).join(', ') || 'nothing' : 'page never answered';
    console.log(
      `  ${c.name.padEnd(26)} ${(size < 1048576 ? (size / 1024).toFixed(1) + ' KB' : (size / 1048576).toFixed(2) + ' MB').padStart(9)}` +
        ` ${(r.unanswered > (r.last?.worst ?? 0) ? '≥' + ms(r.unanswered) : ms(r.last?.worst)).padStart(9)} ${ms(r.slowest).padStart(10)} ${ms(r.clicked).padStart(9)} ${(r.peak.toFixed(0) + ' MiB').padStart(9)}` +
        `  ${r.stopped ?? (r.shownAfter ? `after ${r.shownAfter.toFixed(1)} s: ` : 'not shown: ') + view}`,
    );
  }
  console.log('  block = longest delay of a timer loop in the page; round trip = slowest script call; click = language button to its new label');
  console.log('  goal: no block over 1 s, a click answered within 1 s, the web process under 1 GiB, the picture or its reason shown');
} finally {
  rmSync(work, { recursive: true, force: true });
}
