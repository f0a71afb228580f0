// Diagram blocks: after a document's HTML is in place, its diagram blocks
// (`pre > code.language-mermaid`) are drawn by the diagram library. The library
// is large, so it is its own chunk, fetched the first time a shown document
// holds such a block and never for one without.
//
// A document is untrusted input and the page holds the command bridge, so the
// library runs at its "strict" security level (no HTML in labels, no `click`
// lines that call script) and its drawing goes through the sanitiser before it
// reaches the page, like every other piece of document markup.
//
// The library draws on the page's thread, and what a diagram costs is not
// what its source weighs: a Gantt chart of 182 characters that excludes a date
// walks its tasks day by day (five tasks of a million days held the page for
// over half a minute), and the layout of a graph grows faster than its nodes
// and edges. So a block is measured before it is drawn, and one over a bound is
// not drawn but shown as a failed block that says so; the blocks are drawn one
// at a time, with the page free to answer between them, and a pass stops when
// its document is left or rendered again.

import type { Mermaid } from 'mermaid';
import { messagesFor, type DiagramMeasure } from '../base/messages';
import { sanitizeSvgFragment } from './sanitize';

type DiagramTheme = 'dark' | 'default';

/**
 * What one diagram block may hold to be drawn. Ordinary diagrams (a flowchart
 * or state chart of a few dozen boxes, a mind map of a few dozen topics, a
 * sequence of some tens of messages, a project plan of a year or two) stay
 * inside every bound; the slowest kinds at the bounds take about a second to
 * draw in this web view (bench/diagrams.sh, its document "atBounds").
 * - characters: the source; also the library's own `maxTextSize`. A source this
 *   long is already far beyond the node and line bounds of any diagram kind.
 * - lines: the source's statements (lines other than blanks and comments),
 *   counted before parsing: the parse of some kinds (mind maps) grows faster
 *   than their lines, so a source of thousands of lines is not even parsed.
 *   300 lets a long sequence (about 0.9 s) or a class diagram with members
 *   through.
 * - nodes and edges: what a graph-like diagram (flowchart, state, class, ER,
 *   mind map, requirement, ...) lays out, as the parsed diagram reports it,
 *   and the blocks of a block diagram (its empty ones counted before parsing)
 *   or the boxes of a packet diagram's rows; `edges` is also the library's own
 *   `maxEdges`. Layout grows faster than these: at 100 nodes and 150 edges a
 *   mind map or a flowchart whose edges cross its layers took 1.2 to 1.5 s, at
 *   60 and 90 about 0.6 s, and a class diagram of 60 classes (the heaviest
 *   boxes) about 1 s.
 * - days: a Gantt chart's task days added up (each task from its start to its
 *   end). When the chart excludes dates the library walks them day by day, up
 *   to seven walked days for each task day when it excludes six weekdays
 *   (about 1 s at this bound); 10,000 days is more than twenty tasks of a year.
 */
export const DIAGRAM_BOUNDS: Readonly<Record<DiagramMeasure, number>> = Object.freeze({
  characters: 20_000,
  lines: 300,
  nodes: 60,
  edges: 90,
  days: 10_000,
});

const DAY_MS = 86_400_000;

// A diagram that fails to draw shows its source in the document; the library's
// own error picture would otherwise be left behind at the end of the page.
function settingsFor(theme: string) {
  return {
    startOnLoad: false,
    securityLevel: 'strict' as const,
    theme: (theme === 'dark' ? 'dark' : 'default') as DiagramTheme,
    suppressErrorRendering: true,
    maxTextSize: DIAGRAM_BOUNDS.characters,
    maxEdges: DIAGRAM_BOUNDS.edges,
  };
}

let loading: Promise<Mermaid> | null = null;

/**
 * The library, loaded and set up on the first call; every later call returns
 * the same promise, a failed load included, so a missing chunk is not fetched
 * again and again.
 */
export function loadMermaid(theme: string): Promise<Mermaid> {
  loading ??= import('mermaid').then((module) => {
    const mermaid = module.default;
    mermaid.initialize(settingsFor(theme));
    return mermaid;
  });
  return loading;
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

/** The first bound a source goes over before it is parsed, or null. */
export function sourceOverBound(source: string): DiagramMeasure | null {
  if (source.length > DIAGRAM_BOUNDS.characters) return 'characters';
  if (statementCount(source) > DIAGRAM_BOUNDS.lines) return 'lines';
  return null;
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

/** What a parsed diagram's store reports of it; only some kinds report each. */
export interface DiagramStore {
  getData?: () => { nodes?: unknown[]; edges?: unknown[] } | undefined;
  getBlocksFlat?: () => unknown[];
  getEdges?: () => unknown[];
  getPacket?: () => unknown[][];
  getTasks?: () => Array<{ startTime?: unknown; endTime?: unknown }>;
}

/**
 * The first bound the nodes and edges a parsed diagram lays out go over, or
 * null; null too for a kind that reports none. Graphs report both; a block
 * diagram reports its blocks and links, a packet diagram the boxes of its rows.
 */
export function graphOverBound(store: DiagramStore): DiagramMeasure | null {
  let nodes = 0;
  let edges = 0;
  if (typeof store.getData === 'function') {
    const data = store.getData();
    nodes = data?.nodes?.length ?? 0;
    edges = data?.edges?.length ?? 0;
  } else if (typeof store.getBlocksFlat === 'function') {
    nodes = store.getBlocksFlat().length;
    edges = store.getEdges?.().length ?? 0;
  } else if (typeof store.getPacket === 'function') {
    for (const row of store.getPacket()) nodes += row.length;
  }
  if (nodes > DIAGRAM_BOUNDS.nodes) return 'nodes';
  if (edges > DIAGRAM_BOUNDS.edges) return 'edges';
  return null;
}

/** The days a Gantt chart's tasks cover together; tasks without two valid dates count none. */
export function ganttTaskDays(tasks: ReadonlyArray<{ startTime?: unknown; endTime?: unknown }>): number {
  let days = 0;
  for (const { startTime, endTime } of tasks) {
    if (!(startTime instanceof Date) || !(endTime instanceof Date)) continue;
    const span = (endTime.getTime() - startTime.getTime()) / DAY_MS;
    if (span > 0) days += span;
  }
  return days;
}

// The library's statement that excludes dates from a Gantt chart, where a
// statement can begin (as its lexer reads it). Without it the chart's dates
// are worked out at once, without the day-by-day walk.
const EXCLUDES_STATEMENT = /(^|[\n;])([ \t]*)excludes\s[^#\n;]*/gi;

// The library stops a flowchart's parse at its `maxEdges` with this error.
function isEdgeLimit(error: unknown): boolean {
  return error instanceof Error && error.message.startsWith('Edge limit exceeded');
}

type Verdict = { drawable: true } | { drawable: false; over: DiagramMeasure | null };

/**
 * Whether `source` may be drawn: not when it goes over a bound (`over` names
 * it) nor when the library cannot parse it (`over` null). Costs a parse:
 * within the bounds, tens of milliseconds for most kinds and up to a few
 * hundred for a class diagram with many members.
 */
export async function measureDiagram(mermaid: Mermaid, source: string): Promise<Verdict> {
  const early = sourceOverBound(source);
  if (early) return { drawable: false, over: early };
  try {
    if (mermaid.detectType(source) === 'block' && blockSpaces(source) > DIAGRAM_BOUNDS.nodes) {
      return { drawable: false, over: 'nodes' };
    }
    const diagram = await mermaid.mermaidAPI.getDiagramFromText(source);
    const over = graphOverBound(diagram.db as DiagramStore);
    if (over) return { drawable: false, over };
    if (diagram.type === 'gantt') {
      const plain = await mermaid.mermaidAPI.getDiagramFromText(source.replace(EXCLUDES_STATEMENT, '$1$2'));
      const tasks = (plain.db as DiagramStore).getTasks?.() ?? [];
      if (ganttTaskDays(tasks) > DIAGRAM_BOUNDS.days) return { drawable: false, over: 'days' };
    }
    return { drawable: true };
  } catch (error) {
    return { drawable: false, over: isEdgeLimit(error) ? 'edges' : null };
  }
}

// What the page knows of the diagram elements it made: each drawn diagram's
// source and the theme it was drawn in, and the failed blocks, which stay as
// they are until the document is rendered again.
const drawnDiagrams = new WeakMap<Element, { source: string; theme: string }>();
const failedBlocks = new WeakSet<Element>();

function failedBlock(source: string, reason: string | null): HTMLPreElement {
  const pre = document.createElement('pre');
  pre.className = 'mermaid-error';
  if (reason !== null) {
    const note = document.createElement('span');
    note.className = 'mermaid-error-reason';
    note.textContent = reason;
    pre.appendChild(note);
  }
  const code = document.createElement('code');
  code.className = 'language-mermaid';
  code.textContent = source;
  pre.appendChild(code);
  failedBlocks.add(pre);
  return pre;
}

// The library needs an id for each drawing it makes; the diagram's own element
// gets none.
let drawings = 0;

async function drawing(mermaid: Mermaid, source: string): Promise<DocumentFragment> {
  drawings += 1;
  const { svg } = await mermaid.render(`tovrin-diagram-${drawings}`, source);
  return sanitizeSvgFragment(svg);
}

/** A block still to draw (its `code`), or a drawn diagram to draw again in another theme (its `div`). */
function isPending(element: HTMLElement, container: HTMLElement, theme: string): boolean {
  if (!container.contains(element)) return false;
  if (element.tagName === 'DIV') {
    const drawn = drawnDiagrams.get(element);
    return drawn !== undefined && drawn.theme !== theme;
  }
  const pre = element.parentElement;
  return pre?.tagName === 'PRE' && !failedBlocks.has(pre);
}

function pendingDiagrams(container: HTMLElement, theme: string): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>('code.language-mermaid, div.mermaid')).filter((element) =>
    isPending(element, container, theme),
  );
}

// A turn of the page's event loop: input, timers and painting come first.
function nextTurn(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

export interface DiagramPassOptions {
  /** The interface language, for the message of a block too large to draw. */
  lang?: string;
  /** Ends the pass: its document was left or is rendered again, or the theme changed. */
  signal?: AbortSignal;
}

/**
 * Shows every diagram of `container` in `theme`, one after the other, in
 * document order: draws the blocks not drawn yet, and draws again those drawn
 * in another theme, in place. A block over a bound, or one the library cannot
 * draw, becomes a failed block that shows its source (with the reason, for one
 * too large) and is not tried again; if the library cannot be loaded, every
 * block stays the plain code it was. Between two diagrams the page gets a turn;
 * the pass ends when `signal` is aborted or the container has left the page.
 * Callers do not wait for it.
 */
export async function renderMermaidBlocks(
  container: HTMLElement,
  theme: string,
  { lang, signal }: DiagramPassOptions = {},
): Promise<void> {
  const stopped = () => signal?.aborted === true || !container.isConnected;
  const pending = pendingDiagrams(container, theme);
  if (pending.length === 0) return;
  let mermaid: Mermaid;
  try {
    mermaid = await loadMermaid(theme);
  } catch {
    return;
  }
  const messages = messagesFor(lang).render;
  for (const element of pending) {
    await nextTurn();
    if (stopped()) return;
    // Another pass, ended half-way, may have dealt with it meanwhile.
    if (!isPending(element, container, theme)) continue;
    // ... or set the library up for another theme.
    mermaid.initialize(settingsFor(theme));
    if (element.tagName === 'DIV') {
      const source = drawnDiagrams.get(element)?.source ?? '';
      try {
        const picture = await drawing(mermaid, source);
        if (stopped()) return;
        element.replaceChildren(picture);
        drawnDiagrams.set(element, { source, theme });
      } catch {
        if (stopped()) return;
        element.replaceWith(failedBlock(source, null));
      }
      continue;
    }
    const pre = element.parentElement as HTMLElement;
    const source = element.textContent ?? '';
    const verdict = await measureDiagram(mermaid, source);
    if (stopped()) return;
    if (!verdict.drawable) {
      const reason = verdict.over === null ? null : messages.diagramTooLarge(verdict.over, DIAGRAM_BOUNDS[verdict.over]);
      pre.replaceWith(failedBlock(source, reason));
      continue;
    }
    // The parse that measured it and the drawing are two turns, not one.
    await nextTurn();
    if (stopped()) return;
    try {
      const picture = await drawing(mermaid, source);
      if (stopped()) return;
      const div = document.createElement('div');
      div.className = 'mermaid';
      div.appendChild(picture);
      drawnDiagrams.set(div, { source, theme });
      pre.replaceWith(div);
    } catch {
      if (stopped()) return;
      pre.replaceWith(failedBlock(source, null));
    }
  }
}
