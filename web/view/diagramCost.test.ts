import { beforeAll, describe, expect, it } from 'vitest';
import type { Mermaid } from 'mermaid';
import {
  DRAW_BUDGET_MS,
  drawingCost,
  ganttTicks,
  ganttWalkedDays,
  layerSpans,
  measureDiagram,
  statementLimit,
  type DiagramSize,
  type DiagramVerdict,
} from './diagramCost';

// Sources of the shapes real documents hold, and of the hostile ones.
const lines = (...parts: Array<string | string[]>) => parts.flat().join('\n');
const range = (n: number) => Array.from({ length: n }, (_, i) => i);

/** A chain of `nodes` boxes, then edges across it (each one crosses many layers). */
function crossFlowchart(nodes: number, edges: number): string {
  const chain = range(Math.min(nodes - 1, edges)).map((i) => `  n${i}[Node ${i}] --> n${i + 1}[Node ${i + 1}]`);
  const across = range(edges - chain.length).map((i) => `  n${i % nodes} --> n${(i * 7 + 3) % nodes}`);
  return lines('graph TD', chain, across);
}
/** Boxes in layers six wide, each linked to two in the next layer. */
function layeredFlowchart(nodes: number, edges: number): string {
  const out: string[] = [];
  for (let i = 0; i < nodes && out.length < edges; i++) {
    for (const step of [6, 7]) if (i + step < nodes && out.length < edges) out.push(`  n${i}[Step ${i}] --> n${i + step}[Step ${i + step}]`);
  }
  return lines('flowchart TD', out);
}
const classes = (count: number, fields: number) =>
  lines(
    'classDiagram',
    range(count).flatMap((i) => [`  class C${i} {`, ...range(fields).map((j) => `    +String field${j}`), '  }']),
    range(count - 1).map((i) => `  C${i} --> C${i + 1}`),
  );
const ganttOf = (tasks: number, days: number, excludes?: string) =>
  lines('gantt', 'dateFormat YYYY-MM-DD', excludes ? [`excludes ${excludes}`] : [], range(tasks).map((i) => `  Task ${i} :t${i}, 2024-01-${String(1 + (i % 28)).padStart(2, '0')}, ${days}d`));
function mindmap(nodes: number): string {
  const out = ['mindmap', ' root((Root))'];
  const walk = (node: number, depth: number) => {
    for (let j = 1; j <= 4 && 4 * node + j < nodes; j++) {
      out.push(`${' '.repeat(depth)}n${4 * node + j}`);
      walk(4 * node + j, depth + 1);
    }
  };
  walk(0, 2);
  return out.join('\n');
}
const GANTT_182 = lines('gantt', 'dateFormat YYYY-MM-DD', 'excludes 2024-01-06', ['a', 'b', 'c', 'd', 'e'].map((id) => `${id} :${id}, 2024-01-01, 1000000d`));

let mermaid: Mermaid;
beforeAll(async () => {
  mermaid = (await import('mermaid')).default;
  mermaid.initialize({ startOnLoad: false, securityLevel: 'strict', maxTextSize: 50_000, maxEdges: 500 });
});

describe('the drawing of a diagram block, measured with the real library', () => {
  it.each([
    ['a flowchart of 100 nodes and 119 edges', crossFlowchart(100, 119)],
    ['a flowchart of 140 nodes and 225 edges in layers', layeredFlowchart(140, 225)],
    ['a class diagram of 40 classes of 6 fields', classes(40, 6)],
    ['a Gantt roadmap of 30 tasks of a year, excluding no dates', ganttOf(30, 365)],
    ['a Gantt chart of 20 tasks of 500 days excluding weekends', ganttOf(20, 500, 'weekends')],
    ['a mind map of 100 topics', mindmap(100)],
    ['a sequence of 300 messages', lines('sequenceDiagram', range(300).map((i) => `  A${i % 8}->>A${(i * 3 + 1) % 8}: message ${i}`))],
    ['a state chart of 40 states and 60 transitions', lines('stateDiagram-v2', '  [*] --> S0', range(60).map((i) => `  S${i % 40} --> S${(i * 5 + 1) % 40}`))],
  ])('draws %s without asking', async (_name, source) => {
    const verdict = await measureDiagram(mermaid, source);
    expect(verdict.draw, JSON.stringify(verdict)).toBe('now');
  });

  it.each([
    ['the Gantt chart of 182 characters spanning millions of days', GANTT_182, { measure: 'seconds', above: 60 }],
    ['a flowchart of 200 nodes and 499 edges', crossFlowchart(200, 499), { measure: 'seconds', above: 5 }],
    ['a mind map of 300 nodes', mindmap(300), { measure: 'seconds', above: 1.3 }],
    ['a mind map of 900 nodes', mindmap(900), { measure: 'seconds', above: 5 }],
    ['a mind map of 3,000 nodes (not parsed)', mindmap(3000), { measure: 'statements', amount: 1000 }],
    ['a class diagram of 701 statements (not parsed)', classes(87, 6), { measure: 'statements', amount: 700 }],
    ['a block diagram asking for ten million empty blocks (not parsed)', 'block-beta\n  a space:10000000 b', { measure: 'seconds', above: 1000 }],
    ['a Gantt chart whose ticks fall every day for 9,000 days', lines('gantt', 'dateFormat YYYY-MM-DD', 'tickInterval 1day', '  a :a, 2000-01-01, 9000d'), { measure: 'seconds', above: 1.3 }],
  ])('offers %s to be drawn on request, and says why', async (_name, source, want) => {
    const verdict = await measureDiagram(mermaid, source);
    expect(verdict.draw, JSON.stringify(verdict)).toBe('onRequest');
    const reason = (verdict as Extract<DiagramVerdict, { draw: 'onRequest' }>).reason;
    expect(reason.measure).toBe(want.measure);
    if ('amount' in want) expect(reason.amount).toBe(want.amount);
    else expect(reason.amount).toBeGreaterThan(want.above);
  });

  it.each([
    ['a source of more than 50,000 characters', 'graph TD\n  A --> B\n%% ' + 'x'.repeat(50_000), { measure: 'characters', amount: 50_000 }],
    ['a flowchart of more than 500 edges', lines('graph TD', range(501).map((i) => `  n${i % 10} --> n${(i + 1) % 10}`)), { measure: 'edges', amount: 500 }],
    ['a source the library cannot parse', 'graph TD\n  A -->', null],
    ['a source of no kind the library knows', 'not a diagram at all', null],
  ])('does not offer %s', async (_name, source, reason) => {
    expect(await measureDiagram(mermaid, source)).toEqual({ draw: 'never', reason });
  });

  it('counts the lines of a class body as rows of its box, not as statements of layout', async () => {
    // 40 classes of 6 fields are 360 lines; fields cost as rows of text.
    expect(statementLimit('classDiagram')).toBeGreaterThan(360);
    const fields = await measureDiagram(mermaid, classes(40, 6));
    const bare = await measureDiagram(mermaid, classes(40, 0));
    expect(fields.draw).toBe('now');
    expect(bare.draw).toBe('now');
    const costOf = (verdict: DiagramVerdict) => (verdict as Extract<DiagramVerdict, { draw: 'now' }>).cost;
    expect(costOf(fields) - costOf(bare)).toBeGreaterThan(240);
  });
});

describe('layerSpans', () => {
  const edges = (...pairs: Array<[string, string]>) => pairs.map(([start, end]) => ({ start, end }));
  it.each([
    ['a chain crosses nothing', ['a', 'b', 'c'], edges(['a', 'b'], ['b', 'c']), 0],
    ['an edge over two layers of a chain crosses one', ['a', 'b', 'c'], edges(['a', 'b'], ['b', 'c'], ['a', 'c']), 1],
    ['a cycle is turned round, not walked forever', ['a', 'b', 'c'], edges(['a', 'b'], ['b', 'c'], ['c', 'a']), 1],
    ['a loop and edges to unknown nodes count nothing', ['a', 'b'], edges(['a', 'a'], ['a', 'x'], ['a', 'b']), 0],
    ['an edge from the start to the end of a chain of five crosses three', ['a', 'b', 'c', 'd', 'e'], edges(['a', 'b'], ['b', 'c'], ['c', 'd'], ['d', 'e'], ['a', 'e']), 3],
  ])('%s', (_name, nodes, list, spans) => {
    expect(layerSpans(nodes, list)).toBe(spans);
  });
});

describe('the days a Gantt chart walks', () => {
  const day = (n: number) => new Date(Date.UTC(2024, 0, 1 + n));
  const task = (days: number, manualEndTime = false) => ({ startTime: day(0), endTime: day(days), manualEndTime });
  it.each([
    ['none when it excludes nothing', [task(1000)], [], 0],
    ['its days once for each open weekday, weekends excluded', [task(500)], ['weekends'], 700],
    ['one more for each excluded date', [task(70)], ['2024-02-01', '2024-03-01'], 72],
    ['seven for each of its days with six weekdays excluded', [task(100)], ['monday', 'Tuesday', 'wednesday', 'thursday', 'friday', 'saturday'], 700],
    ['up to the give-up point with every weekday excluded', [task(10)], ['weekends', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday'], 10_010],
    ['none for a task whose end is a date', [task(1000, true)], ['weekends'], 0],
  ])('%s', (_name, tasks, excludes, walked) => {
    expect(ganttWalkedDays(tasks, excludes)).toBeCloseTo(walked, 6);
  });

  it.each([
    [undefined, 0],
    ['1day', 365],
    ['1week', 365 / 7],
    ['1minute', 0],
    ['soon', 0],
  ])('asks for the ticks its interval %s sets over a year', (interval, ticks) => {
    expect(ganttTicks([{ startTime: day(0), endTime: day(365) }], interval)).toBeCloseTo(ticks, 6);
  });
});

describe('drawingCost', () => {
  const size = (kind: string, parts: Partial<DiagramSize>): DiagramSize => ({ kind, boxes: 0, links: 0, spans: 0, rows: 0, walkedDays: 0, ticks: 0, statements: 0, ...parts });
  it('weighs a mind map node dearer than a flowchart node, and a crossed layer dearer than nothing', () => {
    expect(drawingCost(size('mindmap', { boxes: 200 }))).toBeGreaterThan(drawingCost(size('flowchart-v2', { boxes: 200 })));
    expect(drawingCost(size('flowchart-v2', { boxes: 100, links: 119, spans: 2000 }))).toBeGreaterThan(DRAW_BUDGET_MS);
    expect(drawingCost(size('flowchart-v2', { boxes: 100, links: 119, spans: 0 }))).toBeLessThan(DRAW_BUDGET_MS);
  });

  it('measures a kind without rates of its own by its statements', () => {
    expect(drawingCost(size('venn', { statements: 10 }))).toBeLessThan(DRAW_BUDGET_MS);
    expect(drawingCost(size('venn', { statements: 200 }))).toBeGreaterThan(DRAW_BUDGET_MS);
  });
});
