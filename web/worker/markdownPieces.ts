// A Markdown document rendered a piece at a time, the pieces joined giving
// exactly the whole render. The blocks of the whole text are parsed first
// (that gathers the reference and footnote definitions every later piece may
// use); then each run of top-level blocks has its inline content parsed and
// is rendered, in document order, so footnote numbers and heading ids count
// on as they would in one go. Definitions leave the flow where they stand and
// the footnote list closes the last piece.
//
// A long document's first piece comes sooner, from its head alone. The head
// may use a reference or note defined only further on (a README that keeps
// its links at the end): the first piece then shows it as written, and once
// the whole is parsed its blocks are rendered again, as the whole render does,
// and that render takes the first piece's place when it differs.
import type MarkdownIt from 'markdown-it';
import { leavesNothingOpen } from '../base/htmlScan';
import {
  assignHeadingIds,
  footnoteListOf,
  footnoteListTokens,
  markdownRenderer,
  takeFootnoteDefinitions,
  type HeadingIdState,
  type MarkdownEnv,
} from './markdown';
import { newRenderBounds } from './markdownBounds';

type CoreState = InstanceType<MarkdownIt['core']['State']>;
type Token = CoreState['tokens'][number];
type CoreRule = (state: CoreState) => unknown;

interface NamedRule {
  name: string;
  enabled: boolean;
  fn: CoreRule;
}

/** Source characters of the blocks rendered together once the first piece is out. */
const GROUP_SOURCE_CHARS = 8_000;

/** Characters of HTML in the first piece (about a screenful) and in each later one. */
export const FIRST_PIECE_CHARS = 24_000;
export const PIECE_CHARS = 256_000;
/**
 * How many characters of HTML the first piece may take per character of
 * source before its HTML is no longer a measure of a screenful: prose comes
 * to little more than its source, but a typeset formula to some 3,500
 * characters, and a first piece of two short parts dense with formulas left
 * the first screen half empty for a second, until the whole document was
 * parsed for the next piece. So the first piece also holds at least an
 * eighth of its HTML size in source, as far as the head allows.
 */
export const FIRST_PIECE_HTML_PER_SOURCE = 8;

interface CoreStages {
  /** Up to and including the block parse, run once over the whole text. */
  whole: CoreRule[];
  /** Between the block parse and the footnote tail: the inline parse. */
  inline: CoreRule[];
  /** After the footnote tail: rules that work token by token. */
  after: CoreRule[];
  headingIds: boolean;
}

// The core chain, split where the pieces need it; null when it has a shape
// this file does not know, and the document is then rendered whole.
function coreStages(md: MarkdownIt): CoreStages | null {
  const rules = (md.core.ruler as unknown as { __rules__: NamedRule[] }).__rules__.filter((rule) => rule.enabled);
  const block = rules.findIndex((rule) => rule.name === 'block');
  const tail = rules.findIndex((rule) => rule.name === 'footnote_tail');
  if (block < 0 || tail < block) return null;
  const after = rules.slice(tail + 1);
  return {
    whole: rules.slice(0, block + 1).map((rule) => rule.fn),
    inline: rules.slice(block + 1, tail).map((rule) => rule.fn),
    after: after.filter((rule) => rule.name !== 'heading_ids').map((rule) => rule.fn),
    headingIds: after.some((rule) => rule.name === 'heading_ids'),
  };
}

// Source characters a block stands for, roughly: enough to size the runs.
function sourceWeight(token: Token): number {
  return token.content.length + 1;
}

/** Characters of source parsed on their own for the first piece, when the document allows it. */
export const HEAD_SOURCE_CHARS = 64_000;

/** Start indices of the top-level blocks of `tokens`, in order. */
function topLevelStarts(tokens: readonly Token[]): number[] {
  const starts: number[] = [];
  let depth = 0;
  for (let i = 0; i < tokens.length; i++) {
    if (depth === 0) starts.push(i);
    depth += tokens[i].nesting;
  }
  return starts;
}

// A label as the parser compares labels: case and runs of white space aside
// (and a footnote's caret, so that the check below errs on the safe side).
function normalLabel(raw: string): string {
  return raw.replace(/^\^/, '').trim().replace(/\s+/g, ' ').toLowerCase().toUpperCase();
}

/** The longest label a definition may have. */
const MAX_LABEL_CHARS = 999;
/** Definitions looked at after the head; beyond that many, the whole is parsed first. */
const MAX_LATER_DEFINITIONS = 100_000;

/**
 * Adds to `labels` the labels of everything that may be a reference or
 * footnote definition ending between `from` and `to`: the text between a "["
 * and each "]:". False when one is not plainly readable (an escape in it) or
 * there are too many.
 */
function addLabelsDefined(text: string, from: number, to: number, labels: Set<string>): boolean {
  let count = 0;
  for (let at = text.indexOf(']:', from); at >= 0 && at < to; at = text.indexOf(']:', at + 2)) {
    if (++count > MAX_LATER_DEFINITIONS) return false;
    const stop = Math.max(0, at - MAX_LABEL_CHARS - 1);
    let open = at - 1;
    while (open >= stop && text[open] !== '[' && text[open] !== ']' && text[open] !== '\\') open--;
    if (open < stop || text[open] === ']') continue; // no label ends here
    if (text[open] === '\\') return false;
    labels.add(normalLabel(text.slice(open + 1, at)));
  }
  return true;
}

/** Where `head` first uses one of `labels`: at a pair of brackets around it (escapes kept); -1 when nowhere. */
function firstUseOf(head: string, labels: ReadonlySet<string>): number {
  for (const match of head.matchAll(/\[((?:[^[\]\\]|\\[\s\S])*)\]/g)) {
    if (labels.has(normalLabel(match[1]))) return match.index;
  }
  return -1;
}

/** Times the head is taken shorter, to end before a label defined after it. */
const HEAD_SHORTENINGS = 4;

// The head of `text` for the first piece: its start up to a line break near
// `chars`. Blocks are parsed line by line forwards, so every top-level block
// of the head but its last (which the rest may continue) is a block of the
// whole. Only a link reference or footnote used in the head and defined after
// it could change how the head reads: the head then ends before the line of
// that use (a section citing a note defined at its end), as long as half of
// it is left; definitions within the head come with it. Where that fails, the
// head is taken as it is, and its first piece rendered again later.
function headOf(text: string, chars: number): string | null {
  if (text.length <= 2 * chars) return null;
  let cut = text.indexOf('\n', chars);
  if (cut < 0) return null;
  const whole = text.slice(0, cut + 1);
  const later = new Set<string>();
  if (!addLabelsDefined(text, cut + 1, text.length, later)) return whole;
  for (let tries = 0; tries <= HEAD_SHORTENINGS; tries++) {
    const head = text.slice(0, cut + 1);
    const use = firstUseOf(head, later);
    if (use < 0) return head;
    const shorter = text.lastIndexOf('\n', use);
    if (shorter < chars / 2 || !addLabelsDefined(text, shorter + 1, cut + 1, later)) return whole;
    cut = shorter;
  }
  return whole;
}

/**
 * One piece of a document rendered in pieces: HTML that follows the pieces
 * before it, or (`replaces` set) HTML that takes the place of an earlier
 * piece, counted from 0 in the order they came.
 */
export interface MarkdownPiece {
  html: string;
  replaces?: number;
}

/** The HTML of pieces as they came, each replacement in the place of the piece it replaces. */
export function assemblePieces(pieces: Iterable<MarkdownPiece>): string {
  const out: string[] = [];
  for (const piece of pieces) {
    if (piece.replaces !== undefined) out[piece.replaces] = piece.html;
    else out.push(piece.html);
  }
  return out.join('');
}

/**
 * The HTML of `text` in pieces: the first of at least `firstChars`
 * characters, the later ones of at least `pieceChars`, each ending where no
 * element is open (the last piece excepted), assembled equal to
 * `renderMarkdown`. A long document's first piece comes from its head alone
 * (`headChars` of source); when the whole gives its blocks other HTML, a
 * piece replacing it follows once the whole is parsed.
 */
export function* markdownPieces(
  text: string,
  fileDir: string,
  assetPrefix: string,
  firstChars: number = FIRST_PIECE_CHARS,
  pieceChars: number = PIECE_CHARS,
  headChars: number = HEAD_SOURCE_CHARS,
  uiLang?: string,
): Generator<MarkdownPiece, void, undefined> {
  const md = markdownRenderer;
  const wholeEnv: MarkdownEnv = { fileDir, assetPrefix, uiLang, bounds: newRenderBounds() };
  let env = wholeEnv;
  const stages = coreStages(md);
  if (!stages) {
    yield { html: md.render(text, env) };
    return;
  }
  // What one render counts on from block to block: heading ids and the
  // footnote definitions taken out of the flow.
  let ids: HeadingIdState = { used: new Set(), nextSuffix: new Map() };
  let refTokens = new Map<string, Token[]>();
  const blockParse = (source: string, into: MarkdownEnv): Token[] => {
    const state = new md.core.State(source, md, into);
    for (const rule of stages.whole) rule(state);
    return state.tokens;
  };

  const finishTokens = (tokens: Token[]): string => {
    const part = new md.core.State('', md, env);
    part.tokens = tokens;
    for (const rule of stages.after) rule(part);
    if (stages.headingIds) assignHeadingIds(part.tokens, ids);
    return md.renderer.render(part.tokens, md.options, env);
  };

  // One run of whole top-level blocks: inline parse, then the rest of the chain.
  const renderRun = (tokens: Token[]): string => {
    const part = new md.core.State('', md, env);
    part.tokens = tokens;
    for (const rule of stages.inline) rule(part);
    return finishTokens(takeFootnoteDefinitions(part.tokens, refTokens));
  };

  let pending = '';
  // Characters of source that the pending HTML stands for, roughly.
  let pendingSource = 0;
  const firstSource = Math.min(firstChars / FIRST_PIECE_HTML_PER_SOURCE, headChars / 2);
  let want = firstChars;
  let firstOut = false;
  let first = '';
  // The pending HTML is only scanned again once it has doubled, so a long
  // stretch with an element left open costs no more than one scan of it.
  let checkAt = want;

  // Renders `blocks` from `from` up to `to` (a top-level boundary), a run of
  // blocks at a time, and yields each piece once it is large enough and
  // leaves nothing open; stops after the first piece when `firstOnly`.
  // Returns where it stopped.
  function* renderBlocks(blocks: Token[], from: number, to: number, ends: boolean, firstOnly: boolean) {
    let start = from;
    let depth = 0;
    let weight = 0;
    for (let i = from; i < to; i++) {
      depth += blocks[i].nesting;
      weight += sourceWeight(blocks[i]);
      const last = ends && i === to - 1;
      // The first piece goes a block at a time, so that it stops soon after its size.
      if (depth !== 0 || (firstOut && !last && weight < GROUP_SOURCE_CHARS)) continue;
      pending += renderRun(blocks.slice(start, i + 1));
      start = i + 1;
      pendingSource += weight;
      weight = 0;
      if (pending.length >= checkAt && !last && (firstOut || pendingSource >= firstSource)) {
        if (leavesNothingOpen(pending)) {
          if (!firstOut) first = pending;
          yield { html: pending };
          pending = '';
          pendingSource = 0;
          firstOut = true;
          want = pieceChars;
          checkAt = want;
          if (firstOnly) return start;
        } else {
          checkAt = pending.length * 2;
        }
      }
    }
    return start;
  }

  // The first piece from the head, read with the head's own definitions: how
  // many of its top-level blocks went out (every one of them a block of the
  // whole too).
  let headBlocksOut = 0;
  const head = headOf(text, headChars);
  if (head !== null) {
    env = { fileDir, assetPrefix, uiLang, bounds: newRenderBounds() };
    const headBlocks = blockParse(head, env);
    const starts = topLevelStarts(headBlocks);
    const usable = starts.length > 1 ? starts[starts.length - 1] : 0;
    const stop = yield* renderBlocks(headBlocks, 0, usable, false, true);
    headBlocksOut = firstOut ? starts.indexOf(stop) : 0;
    // Rendered again from the start, with the whole's definitions.
    env = wholeEnv;
    ids = { used: new Set(), nextSuffix: new Map() };
    refTokens = new Map();
    pending = '';
    pendingSource = 0;
    if (!firstOut) checkAt = want;
  }

  const state = new md.core.State(text, md, env);
  for (const rule of stages.whole) rule(state);
  const blocks = state.tokens;
  let from = 0;
  if (headBlocksOut > 0) {
    from = topLevelStarts(blocks)[headBlocksOut] ?? blocks.length;
    // The first piece's blocks as the whole render gives them: the same,
    // unless a label the head used is defined further on.
    let again = '';
    for (let start = 0, depth = 0, i = 0; i < from; i++) {
      depth += blocks[i].nesting;
      if (depth !== 0) continue;
      again += renderRun(blocks.slice(start, i + 1));
      start = i + 1;
    }
    if (again !== first) yield { html: again, replaces: 0 };
  }
  yield* renderBlocks(blocks, from, blocks.length, true, false);
  const list = footnoteListOf(env);
  if (list) pending += finishTokens(footnoteListTokens(state, list, refTokens));
  if (pending !== '' || !firstOut) yield { html: pending };
}
