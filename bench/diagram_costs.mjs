// Diagram costs, Node side of bench/diagram_costs.sh (run under Xvfb and a
// private session bus): the table the bounds of diagram blocks are calibrated
// from. In a bare page of the same web view (bench/bare_window), the diagram
// library, set up as the program sets it up but without its bounds, parses
// and draws sources of each kind at a range of sizes, one after the other
// into a column as wide as a document's. For each: the parse the program
// measures a block with, and the drawing, each as the longest delay of a
// setTimeout(0) loop meanwhile (how long the page could not answer), with
// what the program's measure (web/view/diagramCost.ts, bundled into the page)
// finds the diagram's size to be and the cost it estimates, beside the cost
// measured. The fastest of REPS runs is kept (the machine may be busy with
// other work). The hostile sources of bench/diagrams.sh are only estimated,
// not drawn (each would hold the page for minutes).
//   node bench/diagram_costs.mjs BUILD_DIR
//   ONLY=flowchart,class   measures just those kinds
//   REPS=2                 runs of each case
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as F from './diagram_fixtures.mjs';
import { inBareWindow } from './program.mjs';
import { checkArgs } from '../scripts/cli.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..');
checkArgs(import.meta.url, { min: 1, max: 1 });
const build = resolve(process.argv[2]);
const only = (process.env.ONLY ?? '').split(',').filter(Boolean);
const reps = Math.max(1, Number(process.env.REPS) || 2);
// The driver's helpers ask for the program even where only the bare page runs.
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const say = (text) => process.stderr.write(text + '\n');

/** [kind, what, source] for each case. */
const CASES = [
  ...[[25, 30], [50, 60], [100, 119], [150, 180], [200, 240], [300, 360], [200, 499]].map(([n, e]) => ['flowchart', `${n} nodes, ${e} edges (chain and cross links)`, F.crossFlowchart(n, e)]),
  ...[[60, 90], [100, 150], [150, 240], [200, 330]].map(([n, e]) => ['flowchart', `${n} nodes, ${e} edges (layers)`, F.layeredFlowchart(n, e)]),
  ...[[20, 0], [60, 0], [100, 0], [20, 6], [40, 6], [60, 6], [80, 6], [40, 12], [60, 12]].map(([c, f]) => ['class', `${c} classes of ${f} fields`, F.classWithFields(c, f)]),
  ...[[40, 60], [80, 120], [120, 180]].map(([n, e]) => ['state', `${n} states, ${e} transitions`, F.stateDiagram(n, e)]),
  ...[[30, 45, 0], [30, 45, 5], [60, 90, 5], [100, 150, 3]].map(([n, e, a]) => ['er', `${n} entities of ${a} attributes, ${e} relations`, F.erWithAttributes(n, e, a)]),
  ...[30, 60, 100, 150, 300].map((n) => ['mindmap', `${n} nodes`, F.mindmap(n)]),
  ...[[8, 100], [8, 300], [10, 600], [10, 1000]].map(([a, m]) => ['sequence', `${a} actors, ${m} messages`, F.sequence(a, m)]),
  ...[[30, 365], [100, 365], [300, 30], [30, 365, 'weekends'], [30, 100, 'weekends'], [20, 1000, 'weekends'], [20, 500, 'monday tuesday wednesday thursday friday saturday']].map(([t, d, x]) => [
    'gantt',
    `${t} tasks of ${d} days${x ? `, excludes ${x}` : ''}`,
    F.ganttChain(t, d, x),
  ]),
  ...[[20, 3], [50, 3], [100, 3]].map(([p, e]) => ['timeline', `${p} periods of ${e} events`, F.timeline(p, e)]),
  ...[50, 150, 300].map((n) => ['git', `${n} commits on 4 branches`, F.gitGraph(n)]),
  ...[[5, 10], [10, 20], [20, 25]].map(([s, t]) => ['journey', `${s} sections of ${t} tasks`, F.journey(s, t)]),
  ...[20, 100].map((n) => ['pie', `${n} slices`, F.pie(n)]),
  ...[20, 40, 80].map((n) => ['requirement', `${n} requirements and ${n} elements`, F.requirements(n)]),
  ...[20, 40, 80].map((n) => ['c4', `${n} systems`, F.c4(n)]),
  ...[30, 60, 120].map((n) => ['block', `${n} blocks in a chain`, F.blockDiagram(n)]),
  ...[30, 60, 120].map((n) => ['packet', `${n} rows`, F.packet(n)]),
  ...[20, 40, 80].map((n) => ['architecture', `${n} services in a chain`, F.architecture(n)]),
  ...[100, 300].map((n) => ['sankey', `${n} links`, F.sankey(n)]),
  ...[50, 200].map((n) => ['xychart', `${n} points`, F.xyChart(n)]),
  ...[50, 200].map((n) => ['quadrant', `${n} points`, F.quadrant(n)]),
  ...[[5, 20], [10, 40]].map(([c, n]) => ['kanban', `${c} columns of ${n} cards`, F.kanban(c, n)]),
  ['gantt', '1 task of 9,000 days, ticks every day', 'gantt\ndateFormat YYYY-MM-DD\ntickInterval 1day\n  a :a, 2000-01-01, 9000d'],
  ['gantt', 'the chart of 182 characters (5 tasks of 1,000,000 days, 1 excluded date)', F.GANTT_182, { draw: false }],
  ...[1000, 3000].map((n) => ['mindmap', `${n} nodes`, F.mindmap(n), { draw: false }]),
].filter(([kind]) => only.length === 0 || only.includes(kind));

// The program's measure of diagrams, bundled for the bare page as `diagramCost`.
async function bundleMeasure(outDir) {
  const { build: viteBuild } = await import('vite');
  await viteBuild({
    configFile: false,
    root: repo,
    logLevel: 'warn',
    build: {
      lib: { entry: join(repo, 'web', 'view', 'diagramCost.ts'), formats: ['iife'], name: 'diagramCost', fileName: () => 'diagram-cost.js' },
      outDir,
      emptyOutDir: true,
      copyPublicDir: false,
    },
  });
  return readFileSync(join(outDir, 'diagram-cost.js'), 'utf8');
}

// In the bare page: the library and the program's measure.
async function setUp(measureScript) {
  const script = document.createElement('script');
  script.textContent = measureScript;
  document.head.append(script);
  const { default: mermaid } = await import('./mermaid.esm.min.mjs');
  mermaid.initialize({ startOnLoad: false, securityLevel: 'strict', theme: 'default', suppressErrorRendering: true, maxTextSize: 1e7, maxEdges: 1e6 });
  document.getElementById('root').style.width = '1000px';
  window.__mermaid = mermaid;
  return true;
}

// In the bare page: measures `source` as the program does, then parses and
// draws it, each timed by its longest delay.
async function drawOnce(source, id, draw) {
  const mermaid = window.__mermaid;
  const column = document.getElementById('root');
  const longest = async (work) => {
    let worst = 0;
    let last = performance.now();
    let running = true;
    const tick = () => {
      const now = performance.now();
      worst = Math.max(worst, now - last);
      last = now;
      if (running) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
    const started = performance.now();
    let value;
    let failure = null;
    try {
      value = await work();
    } catch (error) {
      failure = String(error?.message ?? error).slice(0, 80);
    }
    const wall = performance.now() - started;
    // The loop runs once more, so that the last block is counted.
    await new Promise((done) => setTimeout(done, 0));
    running = false;
    return { worst: Math.max(worst, performance.now() - last), wall, value, failure };
  };
  let estimate = null;
  try {
    estimate = await window.diagramCost.estimateDiagram(mermaid, source);
  } catch (error) {
    estimate = { failure: String(error?.message ?? error).slice(0, 80) };
  }
  const parse = await longest(() => mermaid.mermaidAPI.getDiagramFromText(source));
  const box = document.createElement('div');
  column.replaceChildren(box);
  const drawn = !draw
    ? { worst: null, wall: null, failure: null }
    : await longest(async () => {
        const { svg } = await mermaid.render(`cost-${id}`, source);
        box.innerHTML = svg;
        // Laid out as it would be shown.
        return box.getBoundingClientRect().height;
      });
  // As text: the driver refuses some values a result may hold.
  return JSON.stringify({ parse: parse.worst, draw: drawn.worst, estimate, failure: parse.failure ?? drawn.failure });
}

const ms = (value) => (value === null ? '-' : `${Math.round(value)}`).padStart(6);
/** What the measure found, in short: boxes/links/spans/rows, Gantt days walked and ticks, statements. */
function sizeText(estimate) {
  if (!estimate?.size) return estimate?.failure ? `not measured: ${estimate.failure}` : 'not measured';
  const { kind, boxes, links, spans, rows, walkedDays, ticks, statements } = estimate.size;
  const gantt = walkedDays || ticks ? `, ${Math.round(walkedDays)} days walked, ${Math.round(ticks)} ticks` : '';
  return `${kind}: ${boxes}/${links}/${spans}/${rows}${gantt}, ${statements} statements`;
}

const work = mkdtempSync(join(tmpdir(), 'tovrin-diagram-costs-'));
try {
  const dir = join(work, 'bare');
  mkdirSync(dir);
  writeFileSync(join(dir, 'index.html'), '<!doctype html><meta charset="utf-8"><div id="root"></div>');
  const library = join(repo, 'node_modules', 'mermaid', 'dist');
  copyFileSync(join(library, 'mermaid.esm.min.mjs'), join(dir, 'mermaid.esm.min.mjs'));
  cpSync(join(library, 'chunks', 'mermaid.esm.min'), join(dir, 'chunks', 'mermaid.esm.min'), { recursive: true });
  const measureScript = await bundleMeasure(join(work, 'measure'));
  const rows = await inBareWindow(build, dir, 'tovrin-diagram-costs-', async (session) => {
    const ready = await session.runAsync(setUp, measureScript);
    if (!ready.ok) throw new Error(`the bare page could not start: ${ready.reason}`);
    const done = [];
    const warmed = new Set();
    for (const [index, [kind, what, source, { draw = true } = {}]] of CASES.entries()) {
      // The first drawing of a kind loads its part of the library: not counted.
      if (!warmed.has(kind)) {
        warmed.add(kind);
        await session.runAsync(drawOnce, source, `warm-${index}`, draw);
      }
      let best = null;
      for (let rep = 0; rep < (draw ? reps : 1); rep++) {
        const result = await session.runAsync(drawOnce, source, `${index}-${rep}`, draw);
        if (!result.ok) throw new Error(`${kind} ${what}: ${result.reason}`);
        const value = JSON.parse(result.value);
        if (best === null || value.draw < best.draw) best = value;
      }
      say(`${kind}, ${what}: parse ${ms(best.parse)} ms, draw ${ms(best.draw)} ms, estimated ${ms(best.estimate?.cost ?? null)} ms (${sizeText(best.estimate)})${best.failure ? ` failed: ${best.failure}` : ''}`);
      done.push({ kind, what, ...best });
    }
    return done;
  });
  console.log(`Diagram costs in a bare page of the web view, the fastest of ${reps} runs (ms: the longest delay of the page meanwhile)`);
  console.log('kind          parse   draw  estimate  what (measured size: boxes/links/spans/rows, Gantt days walked and ticks, statements)');
  for (const row of rows) {
    console.log(`${row.kind.padEnd(12)} ${ms(row.parse)} ${ms(row.draw)} ${ms(row.estimate?.cost ?? null)}    ${row.what} (${sizeText(row.estimate)})${row.failure ? ` FAILED: ${row.failure}` : ''}`);
  }
  console.log('parse: the parse the program measures a block with; draw: the drawing (its own parse included), not done for the');
  console.log('hostile sources; estimate: what the program estimates the drawing to cost (it draws a block by itself up to 1,200 ms).');
} finally {
  rmSync(work, { recursive: true, force: true });
}
