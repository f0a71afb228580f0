// The bound on long lines. The web view lays out a line of text that must be
// broken within a word ever more slowly as it grows: one line of 64 Ki
// characters took about 0.2 s, of 128 Ki 6 s and of 256 Ki 17 s, all that
// time with the page unable to answer (a minified file, a line of data). No
// row of text laid out is longer than this bound. A line of code or plain
// text, a line of a fenced block and a CSV cell go on past it as further rows
// of at most the bound each (`lineRows`), every character shown and found by
// a search: the code view lays the rows out only near the view, a fenced
// block puts a continuation mark before each, a cell lets them wrap on. Only
// a run of Markdown prose without a place to break, and a fenced line longer
// than a Markdown block's bound, are still cut, the rest left out and a note
// at the end saying how long it was: no word and no line of code written to be
// read comes near those bounds. The note is written by the style sheet from an
// attribute, so it is neither selected, copied nor found by a search. An
// editor is given the file's text, never the view's, so nothing is lost there.
import { escapeText } from '../base/escape';
import { renderMessages } from './messages';

/**
 * Characters (UTF-16 code units) in one row of a line of code or plain text,
 * of a line of a fenced block and of a CSV cell, and shown of one run of
 * Markdown text without white space. Laid out in well under 0.1 s however it
 * breaks, and longer than any line written to be read.
 */
export const MAX_LINE_CHARS = 10_000;

/** An empty mark whose note, in an attribute, the style sheet shows after it. */
function noteMark(note: string): string {
  return '<span class="text-truncated" data-note="' + escapeText(note).replace(/"/g, '&quot;') + '"></span>';
}

/** The mark that stands at the end of a text cut for length. */
export function truncationMark(total: number, shown: number, uiLang?: string): string {
  return noteMark(renderMessages(uiLang).textTruncated(total, shown));
}

// The text a character reference stands for; unknown names count as one character.
function referenceLength(html: string, at: number, end: number): number {
  const numeric = /^&#(?:[xX]([0-9a-fA-F]+)|([0-9]+));$/.exec(html.slice(at, end + 1));
  if (!numeric) return 1;
  const code = numeric[1] !== undefined ? parseInt(numeric[1], 16) : parseInt(numeric[2], 10);
  return code > 0xffff && code <= 0x10ffff ? 2 : 1;
}

const VOID = /^<(?:br|img|wbr|hr|input)\b/i;

/**
 * Where a row may end rather than at the bound itself, within the last
 * characters before it: after white space or a separator of code or data,
 * so that a word or a name is seldom cut between two rows.
 */
const ROW_BREAK_WINDOW = 500;
function breaksAfter(code: number): boolean {
  return code <= 0x20 || code === 0x2c /* , */ || code === 0x3b /* ; */ || code === 0x7d /* } */ || code === 0x5d /* ] */;
}

/**
 * One line of HTML (text, character references and inline elements, as the
 * highlighter writes them) as rows of at most `max` characters of text each,
 * every row's elements closed at its end and opened again, attributes and
 * all, at the start of the next; the line itself when it is no longer. A row
 * ends after white space or a separator near the bound when there is one; a
 * character reference and a pair of surrogates are never split.
 */
export function lineRows(html: string, max: number = MAX_LINE_CHARS): string[] {
  if (html.length <= max) return [html];
  const rows: string[] = [];
  const open: string[] = [];
  const n = html.length;
  // The row being made: where it starts in `html`, the tags it opens with, its characters so far.
  let rowStart = 0;
  let rowOpens = '';
  let count = 0;
  // The latest place the row could end early: its index in `html`, the tags open there.
  let lastBreak: { at: number; open: string[] } | null = null;
  const endRow = (at: number, openThere: readonly string[]) => {
    rows.push(rowOpens + html.slice(rowStart, at) + openThere.map((tag) => '</' + (/^<([a-zA-Z][\w-]*)/.exec(tag)?.[1] ?? 'span') + '>').reverse().join(''));
    rowStart = at;
    rowOpens = openThere.join('');
  };
  for (let i = 0; i < n; ) {
    const c = html.charCodeAt(i);
    if (c === 0x3c /* < */) {
      const end = html.indexOf('>', i);
      if (end < 0) break;
      const tag = html.slice(i, end + 1);
      if (tag.startsWith('</')) open.pop();
      else if (!tag.endsWith('/>') && !VOID.test(tag)) open.push(tag);
      i = end + 1;
      continue;
    }
    let length = 1;
    let next = i + 1;
    if (c === 0x26 /* & */) {
      const end = html.indexOf(';', i);
      if (end > i && end - i <= 32 && /^&#?[\w]+;$/.test(html.slice(i, end + 1))) {
        length = referenceLength(html, i, end);
        next = end + 1;
      }
    } else if (c >= 0xd800 && c <= 0xdbff && i + 1 < n) {
      const low = html.charCodeAt(i + 1);
      if (low >= 0xdc00 && low <= 0xdfff) {
        length = 2;
        next = i + 2;
      }
    }
    if (count + length > max) {
      // The row is full: it ends at the last place to break near the bound, else here.
      if (lastBreak !== null) {
        const { at, open: openThere } = lastBreak;
        endRow(at, openThere);
        count = 0;
        lastBreak = null;
        // The characters after the break go on in the new row: walk them again.
        i = at;
        open.length = 0;
        open.push(...openThere);
        continue;
      }
      endRow(i, open);
      count = 0;
    }
    count += length;
    i = next;
    if (count > max - ROW_BREAK_WINDOW && breaksAfter(c)) lastBreak = { at: i, open: [...open] };
  }
  rows.push(rowOpens + html.slice(rowStart));
  return rows;
}

/**
 * What stands between two rows of one line where they go on in the same
 * text (a fenced block): an empty mark whose line break and sign the style
 * sheet draws, so the line's text stays whole for a search and a copy.
 */
export const ROW_CONTINUATION_MARK = '<span class="row-cont"></span>';

/** A piece of text cut for length: what is kept of it, then, when cut there, the length of the run it ended. */
export interface TextSegment {
  text: string;
  /** Characters of the run cut at the end of `text`; absent for the last segment when nothing is cut there. */
  cutFrom?: number;
}

// Where a line may break without breaking a word: white space, and between
// the characters of Chinese, Japanese and Korean text, which is written
// without spaces and which the web view breaks anywhere.
function breaksHere(code: number): boolean {
  if (code <= 0x20) return true;
  if (code < 0x85) return false;
  return (
    code === 0x85 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    (code >= 0x2e80 && code <= 0x9fff) ||
    (code >= 0xac00 && code <= 0xd7af) ||
    (code >= 0xf900 && code <= 0xfaff) ||
    (code >= 0xfe30 && code <= 0xfe4f) ||
    (code >= 0xff00 && code <= 0xffef)
  );
}

/**
 * `text` with every run that offers no place to break a line (no white space,
 * no Chinese, Japanese or Korean character) longer than `max` cut after `max`
 * of its characters: the segments in order, each cut one ending where its run
 * was cut. Null when no run is that long.
 */
export function cutLongRuns(text: string, max: number = MAX_LINE_CHARS): TextSegment[] | null {
  if (text.length <= max) return null;
  let segments: TextSegment[] | null = null;
  let from = 0;
  let runStart = 0;
  const n = text.length;
  for (let i = 0; i <= n; i++) {
    if (i < n && !breaksHere(text.charCodeAt(i))) continue;
    if (i - runStart > max) {
      let end = runStart + max;
      const last = text.charCodeAt(end - 1);
      if (last >= 0xd800 && last <= 0xdbff) end--;
      (segments ??= []).push({ text: text.slice(from, end), cutFrom: i - runStart });
      from = i;
    }
    runStart = i + 1;
  }
  if (!segments) return null;
  segments.push({ text: text.slice(from) });
  return segments;
}
