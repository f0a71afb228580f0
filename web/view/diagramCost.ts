// What drawing a diagram block will cost, told from the diagram before it is
// drawn. The library draws on the page's thread in one piece, so a block that
// costs seconds holds the window for seconds; the pass (diagrams.ts) draws a
// block by itself only when its estimate fits the budget, and offers the rest
// on request.
//
// What a drawing costs depends on its kind: a layered graph (flowchart,
// state, class, entity-relationship, requirement) pays for its boxes, for
// every edge (each is routed and its label measured) and for every layer an
// edge crosses beyond its own (the layout routes it through one point per
// layer); a class pays besides for each row of text in its box, an entity for
// each attribute; a mind map or a kanban board for each node; a sequence for
// each message; a Gantt chart for each task, and, only when it excludes dates,
// for each day the library walks one at a time to skip them. So each kind has
// its own rates, measured in this web view by bench/diagram_costs.sh (the
// table of measured costs is in that benchmark's output); the estimate is
// the sum of the rates times what the parsed diagram reports.

import type { DiagramMeasure } from '../base/messages';

/** The longest a block may be estimated to hold the page and still be drawn without asking. */
export const DRAW_BUDGET_MS = 1200;

/** The most characters of source the library reads (its own `maxTextSize`, its default). */
export const MAX_SOURCE_CHARS = 50_000;
/** The most edges the library lays out in a flowchart (its own `maxEdges`, its default). */
export const MAX_FLOWCHART_EDGES = 500;

/**
 * The most statements of a source that is parsed to be measured: the parse
 * itself holds the page (about a millisecond a statement for most kinds, and
 * faster than linear for some), and a source this long is far beyond the
 * budget of drawing anyway.
 */
const STATEMENT_LIMITS: Readonly<Record<string, number>> = {
  classDiagram: 700,
  class: 700,
  sankey: 500,
  'flowchart-v2': 800,
  flowchart: 800,
  'flowchart-elk': 800,
};
const DEFAULT_STATEMENT_LIMIT = 1000;

/** The most statements of a source of `kind` (the library's type name) that is parsed to be measured. */
export function statementLimit(kind: string): number {
  return STATEMENT_LIMITS[kind] ?? DEFAULT_STATEMENT_LIMIT;
}

/** What a parsed diagram reports of itself that its drawing costs. */
export interface DiagramSize {
  /** The library's type name of the diagram. */
  kind: string;
  /** Boxes laid out: nodes, classes, entities, actors, tasks, commits, slices, points... */
  boxes: number;
  /** Lines between them: edges, relations, messages, links. */
  links: number;
  /** Layers the edges of a layered graph cross beyond their own. */
  spans: number;
  /** Rows of text inside boxes: class members and methods, entity attributes, timeline events. */
  rows: number;
  /** Days a Gantt chart's tasks make the library walk one at a time. */
  walkedDays: number;
  /** Axis ticks a Gantt chart's own tick interval asks for. */
  ticks: number;
  /** The source's statements (for kinds with no rates of their own). */
  statements: number;
}

/** Milliseconds per unit of each measure, and a base, for one kind. */
interface Rates {
  base: number;
  boxes?: number;
  links?: number;
  spans?: number;
  rows?: number;
  walkedDays?: number;
  ticks?: number;
  statements?: number;
}

const FLOWCHART: Rates = { base: 20, boxes: 1, links: 4.5, spans: 0.6 };
const CLASSES: Rates = { base: 20, boxes: 6, links: 2, spans: 0.6, rows: 2.6 };
const STATES: Rates = { base: 20, boxes: 1.5, links: 5, spans: 0.15 };

/**
 * The rates per kind, from the costs measured in this web view (bench/diagram_costs.sh);
 * rounded up where the measurements spread.
 */
const RATES: Readonly<Record<string, Rates>> = {
  'flowchart-v2': FLOWCHART,
  flowchart: FLOWCHART,
  'flowchart-elk': FLOWCHART,
  classDiagram: CLASSES,
  class: CLASSES,
  stateDiagram: STATES,
  state: STATES,
  er: { base: 20, boxes: 4, links: 4, spans: 0.6, rows: 3.5 },
  requirement: { base: 20, boxes: 11, links: 2, spans: 0.6 },
  mindmap: { base: 60, boxes: 7 },
  kanban: { base: 20, boxes: 6.3 },
  sequence: { base: 20, boxes: 10, links: 1.7 },
  gantt: { base: 30, boxes: 1.3, walkedDays: 0.022, ticks: 0.3 },
  timeline: { base: 60, boxes: 4.3, rows: 4.3 },
  gitGraph: { base: 20, boxes: 3.6, links: 10 },
  journey: { base: 20, boxes: 2 },
  pie: { base: 10, boxes: 1 },
  c4: { base: 200, boxes: 14 },
  block: { base: 20, boxes: 10 },
  packet: { base: 10, boxes: 1 },
  architecture: { base: 150, boxes: 15 },
  sankey: { base: 20, links: 1.5 },
  xychart: { base: 50, boxes: 1.2 },
  quadrantChart: { base: 20, boxes: 1 },
};
/** Kinds without rates of their own: the dearest rate per statement measured over the others. */
const DEFAULT_RATES: Rates = { base: 50, statements: 15 };

/** The milliseconds drawing a diagram of `size` is estimated to hold the page. */
export function drawingCost(size: DiagramSize): number {
  const rates = RATES[size.kind] ?? DEFAULT_RATES;
  return (
    rates.base +
    (rates.boxes ?? 0) * size.boxes +
    (rates.links ?? 0) * size.links +
    (rates.spans ?? 0) * size.spans +
    (rates.rows ?? 0) * size.rows +
    (rates.walkedDays ?? 0) * size.walkedDays +
    (rates.ticks ?? 0) * size.ticks +
    (rates.statements ?? 0) * size.statements
  );
}

/** The statements of a diagram's source: its lines less blank ones and `%%` comments. */
export function statementCount(source: string): number {
  let count = 0;
  for (const line of source.split('\n')) {
    const text = line.trim();
    if (text !== '' && !text.startsWith('%%')) count += 1;
  }
  return count;
}

// A block diagram's `space:N` makes N empty blocks, each parsed and laid out
// on its own: a statement of a few characters can ask for millions.
const BLOCK_SPACES = /\bspace:(\d+)/g;

/** The empty blocks a block diagram's source asks for. */
export function blockSpaces(source: string): number {
  let count = 0;
  for (const [, n] of source.matchAll(BLOCK_SPACES)) count += Number(n);
  return count;
}

/** An edge as a parsed graph reports it: the ids of its ends. */
interface GraphEdge {
  start?: unknown;
  end?: unknown;
}

/**
 * The layers the edges of a graph cross beyond their own, as a layered layout
 * puts them: edges that close a cycle are turned round, every node is put one
 * layer below the lowest of its predecessors (the longest path), and each
 * edge crosses the layers between its ends. The layout itself balances the
 * layers better; this count is what its work grows with.
 */
export function layerSpans(nodeIds: readonly unknown[], edges: readonly GraphEdge[]): number {
  const index = new Map<unknown, number>();
  nodeIds.forEach((id, i) => index.set(id, i));
  const out: number[][] = nodeIds.map(() => []);
  const pairs: Array<[number, number]> = [];
  for (const edge of edges) {
    const from = index.get(edge.start);
    const to = index.get(edge.end);
    if (from === undefined || to === undefined || from === to) continue;
    pairs.push([from, to]);
    out[from].push(to);
  }
  // Edges that close a cycle, found by a depth-first walk (0 unseen, 1 on the path, 2 done).
  const state = new Uint8Array(nodeIds.length);
  const closing = new Set<string>();
  for (let root = 0; root < nodeIds.length; root++) {
    if (state[root] !== 0) continue;
    state[root] = 1;
    const stack: Array<[number, number]> = [[root, 0]];
    while (stack.length > 0) {
      const top = stack[stack.length - 1];
      const [node, next] = top;
      if (next < out[node].length) {
        top[1] += 1;
        const target = out[node][next];
        if (state[target] === 1) closing.add(`${node} ${target}`);
        else if (state[target] === 0) {
          state[target] = 1;
          stack.push([target, 0]);
        }
      } else {
        state[node] = 2;
        stack.pop();
      }
    }
  }
  const acyclic = pairs.map(([a, b]): [number, number] => (closing.has(`${a} ${b}`) ? [b, a] : [a, b]));
  const below: number[][] = nodeIds.map(() => []);
  const waiting = new Array<number>(nodeIds.length).fill(0);
  for (const [a, b] of acyclic) {
    below[a].push(b);
    waiting[b] += 1;
  }
  const layer = new Array<number>(nodeIds.length).fill(0);
  const ready: number[] = [];
  for (let i = 0; i < nodeIds.length; i++) if (waiting[i] === 0) ready.push(i);
  for (let at = 0; at < ready.length; at++) {
    const node = ready[at];
    for (const next of below[node]) {
      layer[next] = Math.max(layer[next], layer[node] + 1);
      waiting[next] -= 1;
      if (waiting[next] === 0) ready.push(next);
    }
  }
  let spans = 0;
  for (const [a, b] of acyclic) spans += Math.max(0, layer[b] - layer[a] - 1);
  return spans;
}

/** Kinds laid out in layers, whose edges' spans count. */
const LAYERED = new Set(['flowchart-v2', 'flowchart', 'flowchart-elk', 'classDiagram', 'class', 'stateDiagram', 'state', 'er', 'requirement']);

/** A Gantt task as the library reports it. */
export interface GanttTask {
  startTime?: unknown;
  endTime?: unknown;
  manualEndTime?: unknown;
}

const DAY_MS = 86_400_000;
const WEEKDAYS = new Set(['monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday']);
/** The library gives up on a task after putting its end off by this many days. */
const GANTT_WALK_LIMIT = 10_000;
/** The library draws no more axis ticks than this (it falls back to its own). */
const GANTT_TICK_LIMIT = 10_000;
const TICK_UNIT_MS: Readonly<Record<string, number>> = {
  millisecond: 1,
  second: 1000,
  minute: 60_000,
  hour: 3_600_000,
  day: DAY_MS,
  week: 7 * DAY_MS,
  month: 30 * DAY_MS,
};

function taskSpan(task: GanttTask): { start: number; end: number } | null {
  const { startTime, endTime } = task;
  if (!(startTime instanceof Date) || !(endTime instanceof Date)) return null;
  const start = startTime.getTime();
  const end = endTime.getTime();
  return Number.isFinite(start) && Number.isFinite(end) && end >= start ? { start, end } : null;
}

/**
 * The days a Gantt chart's tasks make the library walk one by one. With dates
 * excluded, the library walks each task whose end is given as a duration from
 * its start to its end, putting the end off by a day for every excluded day it
 * meets: a task of d days that excludes k weekdays walks about d × 7 / (7 − k)
 * days, and one more for each excluded date; when every weekday is excluded it
 * walks until it gives up. Without excluded dates it walks none. `tasks` come
 * from the chart parsed without its excluded dates (parsing with them walks).
 */
export function ganttWalkedDays(tasks: readonly GanttTask[], excludes: readonly string[]): number {
  if (excludes.length === 0) return 0;
  const weekdays = new Set<string>();
  let dates = 0;
  for (const entry of excludes) {
    const word = entry.trim().toLowerCase();
    if (word === 'weekends') {
      weekdays.add('saturday');
      weekdays.add('sunday');
    } else if (WEEKDAYS.has(word)) weekdays.add(word);
    else if (word !== '') dates += 1;
  }
  const open = 7 - weekdays.size;
  let walked = 0;
  for (const task of tasks) {
    if (task.manualEndTime) continue;
    const span = taskSpan(task);
    if (!span) continue;
    const days = (span.end - span.start) / DAY_MS;
    walked += open <= 0 ? days + GANTT_WALK_LIMIT : Math.min(days * (7 / open) + dates, days + GANTT_WALK_LIMIT);
  }
  return walked;
}

/** The ticks a Gantt chart's own tick interval ("1day", "2week") asks for over its tasks; 0 when it gives none or the library would not draw them. */
export function ganttTicks(tasks: readonly GanttTask[], tickInterval: string | undefined): number {
  const match = /^([1-9][0-9]*)(millisecond|second|minute|hour|day|week|month)$/.exec(tickInterval?.trim() ?? '');
  if (!match) return 0;
  let first = Infinity;
  let last = -Infinity;
  for (const task of tasks) {
    const span = taskSpan(task);
    if (!span) continue;
    first = Math.min(first, span.start);
    last = Math.max(last, span.end);
  }
  if (last < first) return 0;
  const ticks = (last - first) / (Number(match[1]) * TICK_UNIT_MS[match[2]]);
  return ticks > GANTT_TICK_LIMIT ? 0 : ticks;
}

/** What the stores of the kinds with rates report; each kind has some of these. */
export interface DiagramStore {
  getData?: () => { nodes?: Array<{ id?: unknown; members?: unknown[]; methods?: unknown[]; attributes?: unknown[] }>; edges?: GraphEdge[] } | undefined;
  getActorKeys?: () => unknown[];
  getMessages?: () => unknown[];
  getTasks?: () => Array<GanttTask & { events?: unknown[] }>;
  getExcludes?: () => string[];
  getTickInterval?: () => string | undefined;
  getCommitsArray?: () => unknown[];
  getBranchesAsObjArray?: () => unknown[];
  getSections?: () => { size: number };
  getC4ShapeArray?: () => unknown[];
  getRels?: () => unknown[];
  getBlocksFlat?: () => unknown[];
  getEdges?: () => unknown[];
  getPacket?: () => unknown[][];
  getServices?: () => unknown[];
  getJunctions?: () => unknown[];
  getGroups?: () => unknown[];
  getNodes?: () => unknown[];
  getLinks?: () => unknown[];
  getXYChartData?: () => { plots?: Array<{ data?: unknown[] }> };
  getQuadrantData?: () => { points?: unknown[] };
}

const count = (list: { length: number } | undefined): number => list?.length ?? 0;

/** A Gantt chart read apart from its store: its tasks as parsed without excluded dates, and what it excludes. */
export interface GanttParts {
  tasks: readonly GanttTask[];
  excludes: readonly string[];
  tickInterval: string | undefined;
}

/**
 * What the parsed diagram of `kind` reports of itself. A Gantt chart that
 * excludes dates is given as `gantt` (its store would walk them when asked
 * for its tasks). A store that does not report what its kind should (another
 * version of the library) is measured by its statements, at the rates of a
 * kind without its own.
 */
export function diagramSize(kind: string, store: DiagramStore, source: string, gantt?: GanttParts): DiagramSize {
  const size: DiagramSize = { kind, boxes: 0, links: 0, spans: 0, rows: 0, walkedDays: 0, ticks: 0, statements: statementCount(source) };
  try {
    measureStore(size, store, gantt);
  } catch {
    return { ...size, kind: 'unknown' };
  }
  return size;
}

function measureStore(size: DiagramSize, store: DiagramStore, gantt: GanttParts | undefined): void {
  const kind = size.kind;
  if (typeof store.getData === 'function' && kind !== 'gantt') {
    const data = store.getData();
    const nodes = data?.nodes ?? [];
    const edges = data?.edges ?? [];
    size.boxes = nodes.length;
    size.links = edges.length;
    for (const node of nodes) size.rows += count(node.members) + count(node.methods) + count(node.attributes);
    if (LAYERED.has(kind)) size.spans = layerSpans(nodes.map((node) => node.id), edges);
    return;
  }
  switch (kind) {
    case 'sequence':
      size.boxes = count(store.getActorKeys?.());
      size.links = count(store.getMessages?.());
      return;
    case 'gantt': {
      const parts = gantt ?? { tasks: store.getTasks?.() ?? [], excludes: [], tickInterval: store.getTickInterval?.() };
      size.boxes = parts.tasks.length;
      size.walkedDays = ganttWalkedDays(parts.tasks, parts.excludes);
      size.ticks = ganttTicks(parts.tasks, parts.tickInterval);
      return;
    }
    case 'timeline':
      for (const task of store.getTasks?.() ?? []) {
        size.boxes += 1;
        size.rows += count(task.events);
      }
      return;
    case 'gitGraph':
      size.boxes = count(store.getCommitsArray?.());
      size.links = count(store.getBranchesAsObjArray?.());
      return;
    case 'journey':
      size.boxes = count(store.getTasks?.());
      return;
    case 'pie':
      size.boxes = store.getSections?.().size ?? 0;
      return;
    case 'c4':
      size.boxes = count(store.getC4ShapeArray?.());
      size.links = count(store.getRels?.());
      return;
    case 'block':
      size.boxes = count(store.getBlocksFlat?.());
      size.links = count(store.getEdges?.());
      return;
    case 'packet':
      for (const row of store.getPacket?.() ?? []) size.boxes += row.length;
      return;
    case 'architecture':
      size.boxes = count(store.getServices?.()) + count(store.getJunctions?.()) + count(store.getGroups?.());
      size.links = count(store.getEdges?.());
      return;
    case 'sankey':
      size.boxes = count(store.getNodes?.());
      size.links = count(store.getLinks?.());
      return;
    case 'xychart':
      for (const plot of store.getXYChartData?.().plots ?? []) size.boxes += count(plot.data);
      return;
    case 'quadrantChart':
      size.boxes = count(store.getQuadrantData?.().points);
      return;
    default:
      return;
  }
}

/** Why a block is not drawn by itself: the measure it went over and the bound, or the estimated seconds. */
export interface DiagramRefusal {
  measure: DiagramMeasure;
  amount: number;
}

/**
 * Whether a block is drawn: now (within the budget), on request (over it;
 * drawing holds the page as long as said), or never (the library refuses it:
 * `reason` null when it cannot parse it).
 */
export type DiagramVerdict =
  | { draw: 'now'; cost: number }
  | { draw: 'onRequest'; reason: DiagramRefusal }
  | { draw: 'never'; reason: DiagramRefusal | null };

/** The parts of the diagram library that measuring uses. */
export interface DiagramParser {
  detectType(text: string): string;
  mermaidAPI: { getDiagramFromText(text: string): Promise<{ type: string; db: unknown }> };
}

// The library's statement that excludes dates from a Gantt chart, where a
// statement can begin (as its lexer reads it).
const EXCLUDES_STATEMENT = /(^|[\n;])([ \t]*)excludes\s[^#\n;]*/gi;

// The library stops a flowchart's parse at its `maxEdges` with this error.
function isEdgeLimit(error: unknown): boolean {
  return error instanceof Error && error.message.startsWith('Edge limit exceeded');
}

/** Estimated seconds, as the message gives them. */
function seconds(ms: number): number {
  const s = ms / 1000;
  return s < 10 ? Math.round(s * 10) / 10 : Math.round(s);
}

/**
 * The size of the diagram `source` parses to and the milliseconds drawing it
 * is estimated to hold the page. Throws what the parse throws.
 */
export async function estimateDiagram(library: DiagramParser, source: string): Promise<{ size: DiagramSize; cost: number }> {
  const diagram = await library.mermaidAPI.getDiagramFromText(source);
  const store = diagram.db as DiagramStore;
  const excludes = diagram.type === 'gantt' ? (store.getExcludes?.() ?? []) : [];
  let size: DiagramSize;
  if (excludes.length > 0) {
    // Asking the chart for its tasks walks the excluded days: the tasks are
    // read from the chart without them, and the walk is counted instead.
    const tickInterval = store.getTickInterval?.();
    const plain = await library.mermaidAPI.getDiagramFromText(source.replace(EXCLUDES_STATEMENT, '$1$2'));
    const tasks = (plain.db as DiagramStore).getTasks?.() ?? [];
    size = diagramSize(diagram.type, store, source, { tasks, excludes, tickInterval });
  } else {
    size = diagramSize(diagram.type, store, source);
  }
  return { size, cost: drawingCost(size) };
}

/**
 * Measures `source` before it is drawn: its characters and statements
 * without parsing (the parse of a long source holds the page too), then the
 * parsed diagram's size at its kind's rates. Costs a parse: within the
 * statement bounds, at most about a second.
 */
export async function measureDiagram(library: DiagramParser, source: string): Promise<DiagramVerdict> {
  if (source.length > MAX_SOURCE_CHARS) return { draw: 'never', reason: { measure: 'characters', amount: MAX_SOURCE_CHARS } };
  let kind: string;
  try {
    kind = library.detectType(source);
  } catch {
    return { draw: 'never', reason: null };
  }
  const statements = statementCount(source);
  const limit = statementLimit(kind);
  if (statements > limit) return { draw: 'onRequest', reason: { measure: 'statements', amount: limit } };
  if (kind === 'block') {
    const spaces = blockSpaces(source);
    const early = drawingCost({ kind, boxes: spaces + statements, links: 0, spans: 0, rows: 0, walkedDays: 0, ticks: 0, statements });
    if (early > DRAW_BUDGET_MS) return { draw: 'onRequest', reason: { measure: 'seconds', amount: seconds(early) } };
  }
  let cost: number;
  try {
    cost = (await estimateDiagram(library, source)).cost;
  } catch (error) {
    return isEdgeLimit(error) ? { draw: 'never', reason: { measure: 'edges', amount: MAX_FLOWCHART_EDGES } } : { draw: 'never', reason: null };
  }
  return cost <= DRAW_BUDGET_MS ? { draw: 'now', cost } : { draw: 'onRequest', reason: { measure: 'seconds', amount: seconds(cost) } };
}
