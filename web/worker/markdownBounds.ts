// What one Markdown document may cost the page. The web view charges far more
// for some constructs than their text suggests (measured in this web view):
// a typeset formula about 100 to 150 KiB of the web process's memory, a table
// cell about 5 KiB, and a run of text without a place to break ever more time
// as it grows. So a document typesets only its first formulas here, the later
// ones going to the page as placeholders it typesets as the reader nears
// them; it shows at most so many table cells, each paragraph, heading or cell
// at most so much text, and every run without a break at most the line bound;
// beyond a bound the rest is left out, or shown as its source, with a note
// saying so. A line of a fenced block goes on past the line bound in rows of
// at most the bound, up to a block's bound. Counts run in document order and
// live with the render's env, so a document rendered a piece at a time is cut
// exactly where its whole render is.
import type MarkdownIt from 'markdown-it';
import { escapeText } from '../base/escape';
import { splitHighlightedLines } from './code';
import { formulaKindOf, formulaPlaceholder, typesetFormula } from './formulas';
import { cutLongRuns, lineRows, MAX_LINE_CHARS, ROW_CONTINUATION_MARK, truncationMark, type TextSegment } from './longText';
import { renderMessages } from './messages';

/**
 * Formulas typeset by the render, the first of a document: enough for its
 * first screens to show at once. The later ones go to the page as
 * placeholders (formulas.ts), typeset there once their section is laid out
 * near the view: a typeset formula costs the web process about 180 KB laid
 * out, and on 10 MB of short parts dense with formulas 5,000 of them, all
 * typeset, took it to 1.7 to 2.0 GB.
 */
export const TYPESET_FORMULAS = 300;
/** Formulas with a longer source are shown as their source: a formula is read within a line. */
export const MAX_FORMULA_CHARS = MAX_LINE_CHARS;
/**
 * Table cells (header cells included) shown in one document, about 0.5 GB of
 * the web process; rows beyond them are left out, with a note after their table.
 */
export const MAX_TABLE_CELLS = 100_000;
/**
 * Columns shown of one table; the cells of a row beyond them are left out,
 * with a note after the table. A table row is laid out as one piece, in
 * this web view about 30 µs a cell, and a table is laid out whole again as
 * rows go in: a header and four rows of 1,000 columns lay out in about
 * 0.1 s, of 3,000 columns in 0.6 s, of 20,000 columns in 2 to 3 s.
 */
export const MAX_TABLE_COLUMNS = 1_000;
/**
 * Characters of text in one paragraph, heading or table cell, and of one line
 * of a fenced or indented block: a block is laid out whole, about a second
 * per 2 MB of text here, and a line of highlighted data, wrapped, about a
 * quarter of a second per 100,000 characters; a paragraph of prose, or a line
 * of code written to be read, is far shorter.
 */
export const MAX_BLOCK_CHARS = 100_000;

/** How many formulas the document's render has typeset so far. */
export interface RenderBounds {
  formulas: number;
}

export function newRenderBounds(): RenderBounds {
  return { formulas: 0 };
}

interface BoundsEnv {
  uiLang?: string;
  bounds?: RenderBounds;
}

/** The budget of the render `env` belongs to, made on first use. */
export function boundsOf(env: unknown): RenderBounds {
  const holder = (env ?? {}) as BoundsEnv;
  return (holder.bounds ??= newRenderBounds());
}

function uiLangOf(env: unknown): string | undefined {
  return (env as BoundsEnv | undefined)?.uiLang;
}

type CoreState = InstanceType<MarkdownIt['core']['State']>;
type Token = CoreState['tokens'][number];

// Inline children that put text on the page, and how much (a note's mark none).
function textLength(token: Token): number {
  switch (token.type) {
    case 'html_inline':
      return token.meta === MARK ? 0 : token.content.length;
    case 'text':
    case 'code_inline':
    case 'math_inline':
    case 'math_inline_block':
      return token.content.length;
    default:
      return 0;
  }
}

const MARK = { mark: true };

function markToken(state: CoreState, html: string): Token {
  const mark = new state.Token('html_inline', '', 0);
  mark.content = html;
  mark.meta = MARK;
  return mark;
}

function cutAt(text: string, end: number): string {
  const last = text.charCodeAt(end - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? end - 1 : end);
}

/** Characters of text the children of one inline block put on the page. */
export function blockTextLength(children: readonly Token[]): number {
  let total = 0;
  for (const child of children) total += textLength(child);
  return total;
}

/**
 * The children of one inline block with its text cut after MAX_BLOCK_CHARS:
 * the child where the bound falls keeps its start (a text or code span) or
 * goes (anything else), later children go, every element still open is
 * closed, and the note follows, saying how long the block was (`total`).
 */
export function boundBlockText(
  children: Token[],
  state: CoreState,
  uiLang?: string,
  max: number = MAX_BLOCK_CHARS,
  total: number = blockTextLength(children),
): Token[] {
  if (blockTextLength(children) <= max) return children;
  const out: Token[] = [];
  const open: Token[] = [];
  let used = 0;
  for (const child of children) {
    const length = textLength(child);
    if (used + length > max) {
      if ((child.type === 'text' || child.type === 'code_inline') && max > used) {
        const kept = new state.Token(child.type, child.tag, 0);
        Object.assign(kept, child, { content: cutAt(child.content, max - used) });
        out.push(kept);
      }
      break;
    }
    used += length;
    out.push(child);
    if (child.nesting === 1) open.push(child);
    else if (child.nesting === -1) open.pop();
  }
  for (let i = open.length - 1; i >= 0; i--) {
    const opened = open[i];
    const close = new state.Token(opened.type.replace(/_open$/, '_close'), opened.tag, -1);
    close.markup = opened.markup;
    out.push(close);
  }
  out.push(markToken(state, truncationMark(total, max, uiLang)));
  return out;
}

/** The children of one inline block with every run of text without a break cut after MAX_LINE_CHARS. */
export function boundRuns(children: Token[], state: CoreState, uiLang?: string, max: number = MAX_LINE_CHARS): Token[] {
  let out: Token[] | null = null;
  children.forEach((child, index) => {
    const segments =
      (child.type === 'text' || child.type === 'code_inline') && child.content.length > max
        ? cutLongRuns(child.content, max)
        : null;
    if (!segments) {
      out?.push(child);
      return;
    }
    out ??= children.slice(0, index);
    for (const segment of segments) {
      if (segment.text !== '' || child.type === 'code_inline') {
        const piece = new state.Token(child.type, child.tag, 0);
        Object.assign(piece, child, { content: segment.text });
        out.push(piece);
      }
      if (segment.cutFrom !== undefined) out.push(markToken(state, truncationMark(segment.cutFrom, max, uiLang)));
    }
  });
  return out ?? children;
}

/** A note on what a block leaves out, standing after it. */
function blockNote(text: string): string {
  return '<p class="block-truncated">' + escapeText(text) + '</p>\n';
}

type BlockState = InstanceType<MarkdownIt['block']['State']>;
type BlockRule = (state: BlockState, startLine: number, endLine: number, silent: boolean) => boolean;

// Cells given to tables so far by each block parse of a document.
const parsedCells = new WeakMap<BlockState, number>();

function lineText(state: BlockState, line: number): string {
  return state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]);
}

// Cells of a table row as the table rule splits it: at pipes not escaped,
// without an empty first or last one.
function rowCells(text: string): number {
  let cells = 1;
  for (let i = 0; i < text.length; i++) if (text.charCodeAt(i) === 0x7c && text.charCodeAt(i - 1) !== 0x5c) cells++;
  const trimmed = text.trim();
  if (trimmed.startsWith('|')) cells--;
  if (trimmed.endsWith('|') && trimmed.length > 1 && trimmed.charCodeAt(trimmed.length - 2) !== 0x5c) cells--;
  return Math.max(0, cells);
}

// Empty cells the table rule fills in at most before it ends a table.
const MAX_AUTOCOMPLETED_CELLS = 0x10000;

/**
 * Leaves out the cells beyond column `maxColumns` of every row of the table
 * whose tokens begin at `first`. Returns whether any were left out.
 */
function dropColumnsBeyond(state: BlockState, first: number, maxColumns: number): boolean {
  const tokens = state.tokens;
  let kept = first;
  let column = 0;
  let dropping = false;
  for (let i = first; i < tokens.length; i++) {
    const token = tokens[i];
    if (token.type === 'tr_open') column = 0;
    else if (token.type === 'th_open' || token.type === 'td_open') dropping = ++column > maxColumns;
    const cellEnd = token.type === 'th_close' || token.type === 'td_close';
    if (!dropping) tokens[kept++] = token;
    if (cellEnd) dropping = false;
  }
  const dropped = kept < tokens.length;
  tokens.length = kept;
  return dropped;
}

/**
 * Wraps the table rule of the block parser: a table is given rows only while
 * the document's tables hold at most `maxCells` cells (header cells
 * included), counted in the order they are written, and its other rows are
 * read past without a token for them (a table of a million tiny cells would
 * otherwise hold gigabytes of tokens before anything could drop them). Of
 * each row only the first `maxColumns` cells are kept. A note after the
 * table says how many of its columns, and one how many of its rows, are shown.
 */
export function boundedTableRule(
  table: BlockRule,
  maxCells: number = MAX_TABLE_CELLS,
  maxColumns: number = MAX_TABLE_COLUMNS,
): BlockRule {
  return (state, startLine, endLine, silent) => {
    if (silent || startLine + 2 > endLine) return table(state, startLine, endLine, silent);
    const parts = lineText(state, startLine + 1).split('|');
    if (parts.length > 0 && parts[0].trim() === '') parts.shift();
    if (parts.length > 0 && parts[parts.length - 1].trim() === '') parts.pop();
    const columns = Math.max(1, parts.length);
    const used = parsedCells.get(state) ?? 0;
    const room = Math.max(0, Math.floor((maxCells - used - columns) / columns));
    const limit = Math.min(endLine, startLine + 2 + room);
    const first = state.tokens.length;
    if (!table(state, startLine, limit, false)) return false;
    if (columns > maxColumns && dropColumnsBeyond(state, first, maxColumns)) {
      const note = state.push('html_block', '', 0);
      note.content = blockNote(renderMessages(uiLangOf(state.env)).tableColumnsTruncated(columns, maxColumns));
    }
    const bodyStart = startLine + 2;
    let end = state.line;
    parsedCells.set(state, used + columns * (1 + Math.max(0, end - bodyStart)));
    if (end < limit || limit >= endLine) return true;
    // Cut short by the bound: the rest of its rows end where the table rule
    // would have ended them.
    const terminators = state.md.block.ruler.getRules('blockquote') as unknown as BlockRule[];
    let autocompleted = 0;
    for (let line = bodyStart; line < end; line++) autocompleted += columns - rowCells(lineText(state, line));
    for (; end < endLine; end++) {
      if (state.sCount[end] < state.blkIndent) break;
      if (terminators.some((rule) => rule(state, end, endLine, true))) break;
      const text = lineText(state, end).trim();
      if (!text || state.sCount[end] - state.blkIndent >= 4) break;
      autocompleted += columns - rowCells(text);
      if (autocompleted > MAX_AUTOCOMPLETED_CELLS) break;
    }
    if (end === limit) return true;
    const shown = limit - bodyStart;
    for (let i = first; i < state.tokens.length; i++) {
      const token = state.tokens[i];
      if (token.map && (token.type === 'table_open' || token.type === 'tbody_open')) token.map[1] = end;
    }
    const note = state.push('html_block', '', 0);
    note.map = [limit, end];
    note.content = blockNote(renderMessages(uiLangOf(state.env)).tableTruncated(end - bodyStart, shown));
    state.line = end;
    return true;
  };
}

/**
 * The core rule: the text of every inline block within its bounds. Works
 * token by token, so it runs on each piece of a document rendered in pieces
 * as well.
 */
export function boundTokens(state: CoreState, limits: { block?: number; line?: number } = {}): void {
  const uiLang = uiLangOf(state.env);
  for (const token of state.tokens) {
    if (token.type !== 'inline' || !token.children) continue;
    // Long words first: a paragraph of one long word keeps what follows it.
    const total = blockTextLength(token.children);
    token.children = boundBlockText(boundRuns(token.children, state, uiLang, limits.line), state, uiLang, limits.block, total);
  }
}

/** The source of a formula as text, its long runs cut. */
function sourceHtml(source: string, uiLang?: string): string {
  const segments: TextSegment[] = cutLongRuns(source) ?? [{ text: source }];
  return segments
    .map((segment) => escapeText(segment.text) + (segment.cutFrom !== undefined ? truncationMark(segment.cutFrom, MAX_LINE_CHARS, uiLang) : ''))
    .join('');
}

/** A formula left untypeset, its source too long to read within a line: its source with its delimiters, as code. */
function formulaSource(token: Token, uiLang?: string): string {
  if (token.type !== 'math_block') {
    const markup = token.markup || (token.type === 'math_inline' ? '$' : '$$');
    return '<code class="math-source">' + sourceHtml(markup + token.content + markup, uiLang) + '</code>';
  }
  const markup = token.markup || '$$';
  const body = token.content.endsWith('\n') ? token.content : token.content + '\n';
  return '<pre class="math-source"><code>' + sourceHtml(markup + '\n' + body + markup, uiLang) + '</code></pre>\n';
}

// A fenced or indented block with a line longer than the line bound goes on
// with that line in rows, as a code view does; the block then wraps its
// lines, so that the whole of a row, and a match anywhere in it, can be
// brought into view. A line longer than a block's bound is cut there first,
// with the note.
function hasLongLine(text: string, max: number): boolean {
  if (text.length <= max) return false;
  let start = 0;
  for (let feed = text.indexOf('\n'); ; feed = text.indexOf('\n', start)) {
    const end = feed < 0 ? text.length : feed;
    if (end - start > max) return true;
    if (feed < 0) return false;
    start = feed + 1;
  }
}

/** The class of a code block that wraps its lines: it has a line longer than the bound. */
export const LONG_LINES_CLASS = 'long-lines';

/** Where the lines of a code block were cut: each cut line's index, its length and the characters kept of it. */
export type CodeLineCuts = ReadonlyMap<number, { total: number; shown: number }>;

/** The text of a code block with every line longer than `max` cut there, and where; null when none is. */
export function cutCodeLines(text: string, max: number = MAX_BLOCK_CHARS): { text: string; cuts: CodeLineCuts } | null {
  if (text.length <= max) return null;
  const cuts = new Map<number, { total: number; shown: number }>();
  const lines = text.split('\n').map((line, index) => {
    if (line.length <= max) return line;
    const kept = cutAt(line, max);
    cuts.set(index, { total: line.length, shown: kept.length });
    return kept;
  });
  return cuts.size > 0 ? { text: lines.join('\n'), cuts } : null;
}

/**
 * A rendered code block (`<pre><code …>…</code></pre>`) with each line longer
 * than the line bound as rows of at most the bound, the mark of a
 * continuation between them, and the class that wraps its lines; a line cut
 * before it was rendered (`cuts`) ends in the note.
 */
export function boundCodeBlockHtml(html: string, cuts?: CodeLineCuts, uiLang?: string): string {
  const open = html.indexOf('<code');
  const innerStart = open < 0 ? -1 : html.indexOf('>', open) + 1;
  const innerEnd = html.lastIndexOf('</code>');
  if (innerStart <= 0 || innerEnd < innerStart) return html;
  const lines = splitHighlightedLines(html.slice(innerStart, innerEnd)).map((line, index) => {
    const cut = cuts?.get(index);
    return lineRows(line).join(ROW_CONTINUATION_MARK) + (cut ? truncationMark(cut.total, cut.shown, uiLang) : '');
  });
  return withPreClass(html.slice(0, innerStart)) + lines.join('\n') + html.slice(innerEnd);
}

// The block's opening tags with the wrapping class on its `pre`.
function withPreClass(head: string): string {
  const pre = /^<pre\b([^>]*)>/.exec(head);
  if (!pre) return head;
  const classed = /\sclass="([^"]*)"/.exec(pre[1]);
  const attributes = classed
    ? pre[1].replace(classed[0], ` class="${classed[1]} ${LONG_LINES_CLASS}"`)
    : `${pre[1]} class="${LONG_LINES_CLASS}"`;
  return `<pre${attributes}>` + head.slice(pre[0].length);
}

/** The plugin: the bounds on tables, on text and on formulas, and code blocks' long lines in rows. */
export function markdownBounds(md: MarkdownIt): void {
  const tableRule = (md.block.ruler as unknown as { __rules__: Array<{ name: string; fn: BlockRule }> }).__rules__.find(
    (rule) => rule.name === 'table',
  );
  if (tableRule) md.block.ruler.at('table', boundedTableRule(tableRule.fn), { alt: ['paragraph', 'reference'] });
  md.core.ruler.before('heading_ids', 'text_bounds', (state) => boundTokens(state));

  for (const type of ['fence', 'code_block'] as const) {
    const render = md.renderer.rules[type];
    if (!render) continue;
    md.renderer.rules[type] = (tokens, idx, options, env, self) => {
      const token = tokens[idx];
      if (!hasLongLine(token.content, MAX_LINE_CHARS)) return render(tokens, idx, options, env, self);
      const content = token.content;
      const cut = cutCodeLines(content);
      if (cut) token.content = cut.text;
      try {
        return boundCodeBlockHtml(render(tokens, idx, options, env, self), cut?.cuts, uiLangOf(env));
      } finally {
        token.content = content;
      }
    };
  }

  for (const type of ['math_inline', 'math_inline_block', 'math_block']) {
    if (!md.renderer.rules[type]) continue;
    md.renderer.rules[type] = (tokens, idx, _options, env) => {
      const token = tokens[idx];
      if (token.content.length > MAX_FORMULA_CHARS) return formulaSource(token, uiLangOf(env));
      const bounds = boundsOf(env);
      const kind = formulaKindOf(token.type);
      if (bounds.formulas >= TYPESET_FORMULAS) return formulaPlaceholder(kind, token.content);
      bounds.formulas++;
      return typesetFormula(kind, token.content);
    };
  }
}
