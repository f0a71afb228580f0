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

/**
 * The HTML of `text` in pieces: the first of at least `firstChars`
 * characters, the later ones of at least `pieceChars`, each ending where no
 * element is open (the last piece excepted), joined equal to `renderMarkdown`.
 */
export function* markdownPieces(
  text: string,
  fileDir: string,
  assetPrefix: string,
  firstChars: number = FIRST_PIECE_CHARS,
  pieceChars: number = PIECE_CHARS,
): Generator<string, void, undefined> {
  const md = markdownRenderer;
  const env: MarkdownEnv = { fileDir, assetPrefix };
  const stages = coreStages(md);
  if (!stages) {
    yield md.render(text, env);
    return;
  }
  const state = new md.core.State(text, md, env);
  for (const rule of stages.whole) rule(state);
  const blocks = state.tokens;
  const ids: HeadingIdState = { used: new Set(), nextSuffix: new Map() };
  const refTokens = new Map<string, Token[]>();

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
  let start = 0;
  let depth = 0;
  let weight = 0;
  for (let i = 0; i < blocks.length; i++) {
    depth += blocks[i].nesting;
    weight += sourceWeight(blocks[i]);
    const last = i === blocks.length - 1;
    // The first piece goes a block at a time, so that it stops soon after its size.
    if (depth !== 0 || (firstOut && !last && weight < GROUP_SOURCE_CHARS)) continue;
    const part = new md.core.State('', md, env);
    part.tokens = blocks.slice(start, i + 1);
    for (const rule of stages.inline) rule(part);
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
      } else {
        checkAt = pending.length * 2;
      }
    }
  }
  const list = footnoteListOf(env);
  if (list) pending += finishTokens(footnoteListTokens(state, list, refTokens));
  if (pending !== '' || !firstOut) yield pending;
}
