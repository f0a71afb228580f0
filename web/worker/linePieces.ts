// Code and plain text as numbered lines, a piece at a time, the pieces joined
// giving exactly the lines of the whole render. The highlighter only reads
// forwards, so a stretch of text that begins where the highlighter stood at
// its outermost level, with nothing open, highlights alone exactly as it does
// within the whole. Each piece is such a stretch: cut after a blank line
// where one comes soon, and taken on further while the highlighter still has
// something open at its end (a comment or string running on). Lines beyond
// the most shown are never highlighted, only counted.
import {
  MAX_CODE_LINES,
  codeTruncatedLine,
  escapeText,
  highlightCode,
  highlighterLanguage,
  splitHighlightedLines,
  wrapCodeLine,
  type Highlighted,
} from './code';

/** Lines in the first piece (a few screens) and at least in each later one. */
export const FIRST_PIECE_LINES = 300;
export const PIECE_LINES = 4_000;
/** Blank lines further on tried as the end of a stretch left open before it grows twice as long. */
const NEAR_TRIES = 4;

/**
 * The end of a stretch from `start` of at least `count` lines: just past the
 * line feed that ends a blank line, when one comes within another `count`
 * lines, else just past the `count`th line; the text's end when it comes first.
 */
export function stretchEnd(text: string, start: number, count: number): number {
  let at = start;
  for (let i = 0; i < count; i++) {
    const feed = text.indexOf('\n', at);
    if (feed < 0) return text.length;
    at = feed + 1;
  }
  return blankLineEnd(text, at, count) ?? at;
}

/** Just past the first blank line from `at` on, within `count` lines; null when none. */
function blankLineEnd(text: string, at: number, count: number): number | null {
  for (let i = 0; i < count; i++) {
    const feed = text.indexOf('\n', at);
    if (feed < 0) return null;
    const blank = text.slice(at, feed).trim() === '';
    at = feed + 1;
    if (blank) return at;
  }
  return null;
}

/** Lines of `text`: its line feeds and one more. */
function countLines(text: string): number {
  let count = 1;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) count++;
  return count;
}

/**
 * The numbered lines of `text` in pieces: `render` turns a stretch into HTML
 * and says whether it ended with nothing open; a stretch that did not is
 * taken on, twice as long each time, until it does or the text ends.
 */
function* numberedPieces(
  text: string,
  render: (stretch: string) => Highlighted,
  uiLang: string | undefined,
  firstLines: number,
  pieceLines: number,
): Generator<string[], void, undefined> {
  let start = 0;
  let number = 0;
  let want = firstLines;
  for (;;) {
    let end = stretchEnd(text, start, want);
    let part = render(text.slice(start, end));
    let lines = splitHighlightedLines(part.html);
    // A stretch cut before the text's end ends with a line feed, so its last
    // line is the empty one after it, which the next stretch begins.
    const closed = () => part.atTop && lines[lines.length - 1] === '';
    // Something still open: the next few blank lines are tried first (a
    // blank line inside a comment is common), then twice as long each time.
    for (let tries = 0, more = want * 2; end < text.length && !closed(); tries++) {
      const next = tries < NEAR_TRIES ? blankLineEnd(text, end, want) : null;
      if (next === null) {
        end = stretchEnd(text, start, more);
        more *= 2;
      } else {
        end = next;
      }
      part = render(text.slice(start, end));
      lines = splitHighlightedLines(part.html);
    }
    const last = end >= text.length;
    if (!last) lines.pop();
    const out: string[] = [];
    for (const html of lines) {
      if (number === MAX_CODE_LINES) break;
      out.push(...wrapCodeLine(html, ++number));
    }
    if (last || number === MAX_CODE_LINES) {
      const total = countLines(text);
      if (total > MAX_CODE_LINES) out.push(codeTruncatedLine(total, uiLang));
      yield out;
      return;
    }
    yield out;
    start = end;
    want = pieceLines;
  }
}

/** Code as numbered, highlighted lines in pieces; joined, exactly `renderCodeLines`. */
export function codeLinePieces(
  text: string,
  language: string | undefined,
  uiLang?: string,
  firstLines: number = FIRST_PIECE_LINES,
  pieceLines: number = PIECE_LINES,
): Generator<string[], void, undefined> {
  const name = highlighterLanguage(language);
  return numberedPieces(text, (stretch) => highlightCode(stretch, name), uiLang, firstLines, pieceLines);
}

/** Plain text as numbered lines in pieces; joined, exactly `renderPlainLines`. */
export function plainLinePieces(
  text: string,
  uiLang?: string,
  firstLines: number = FIRST_PIECE_LINES,
  pieceLines: number = PIECE_LINES,
): Generator<string[], void, undefined> {
  return numberedPieces(text, (stretch) => ({ html: escapeText(stretch), atTop: true }), uiLang, firstLines, pieceLines);
}
