// A Markdown document rendered a piece at a time, the pieces joined giving
// exactly the whole render. The blocks of the whole text are parsed first
// (that gathers the reference and footnote definitions every later piece may
// use); then each run of top-level blocks has its inline content parsed and
// is rendered, in document order, so footnote numbers and heading ids count
// on as they would in one go. Definitions leave the flow where they stand and
// the footnote list closes the last piece.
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

// The head of `text` for the first piece: its start up to a line break near
// `chars`, when that can stand for the whole. Blocks are parsed line by line
// forwards, so every top-level block of the head but its last (which the rest
// may continue) is a block of the whole; only a link reference or footnote
// defined anywhere (a "]:" somewhere) could change how they read, and then
// the whole is parsed first.
function headOf(text: string, chars: number): string | null {
  if (text.length <= 2 * chars || text.includes(']:')) return null;
  const cut = text.indexOf('\n', chars);
  return cut < 0 ? null : text.slice(0, cut + 1);
}

/**
 * The HTML of `text` in pieces: the first of at least `firstChars`
 * characters, the later ones of at least `pieceChars`, each ending where no
 * element is open (the last piece excepted), joined equal to `renderMarkdown`.
 * A long document's first piece comes from its head alone (`headChars` of
 * source) where that gives the same blocks.
 */
export function* markdownPieces(
  text: string,
  fileDir: string,
  assetPrefix: string,
  firstChars: number = FIRST_PIECE_CHARS,
  pieceChars: number = PIECE_CHARS,
  headChars: number = HEAD_SOURCE_CHARS,
): Generator<string, void, undefined> {
  const md = markdownRenderer;
  const env: MarkdownEnv = { fileDir, assetPrefix };
  const stages = coreStages(md);
  if (!stages) {
    yield md.render(text, env);
    return;
  }
  const ids: HeadingIdState = { used: new Set(), nextSuffix: new Map() };
  const refTokens = new Map<string, Token[]>();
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

  let pending = '';
  let want = firstChars;
  let firstOut = false;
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
      const part = new md.core.State('', md, env);
      part.tokens = blocks.slice(start, i + 1);
      for (const rule of stages!.inline) rule(part);
      pending += finishTokens(takeFootnoteDefinitions(part.tokens, refTokens));
      start = i + 1;
      weight = 0;
      if (pending.length >= checkAt && !last) {
        if (leavesNothingOpen(pending)) {
          yield pending;
          pending = '';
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

  // The first piece from the head, when it can be had so: the line its
  // unrendered blocks begin at.
  let fromLine = 0;
  const head = headOf(text, headChars);
  if (head !== null) {
    const headBlocks = blockParse(head, { fileDir, assetPrefix });
    const starts = topLevelStarts(headBlocks);
    const usable = starts.length > 1 ? starts[starts.length - 1] : 0;
    if (starts.every((at) => headBlocks[at].map)) {
      const stop = yield* renderBlocks(headBlocks, 0, usable, false, true);
      fromLine = headBlocks[stop].map![0];
    }
  }

  const state = new md.core.State(text, md, env);
  for (const rule of stages.whole) rule(state);
  const blocks = state.tokens;
  const from = fromLine === 0 ? 0 : (topLevelStarts(blocks).find((at) => (blocks[at].map?.[0] ?? -1) >= fromLine) ?? blocks.length);
  yield* renderBlocks(blocks, from, blocks.length, true, false);
  const list = footnoteListOf(env);
  if (list) pending += finishTokens(footnoteListTokens(state, list, refTokens));
  if (pending !== '' || !firstOut) yield pending;
}
