// Source code and plain text as numbered lines: one HTML fragment per line,
// which the view host inserts a chunk at a time.
import { CONTINUATION_ROW, MAX_CODE_LINES } from '../base/codeLines';
import { escapeText } from '../base/escape';
import { highlighter, type Highlighted } from './highlighter';
import { lineRows } from './longText';
import { renderMessages } from './messages';

export { escapeText, MAX_CODE_LINES };
export type { Highlighted };

/**
 * Splits highlighted HTML at its line feeds so that every line stands alone:
 * spans still open at a line's end are closed there and opened again, with
 * the same attributes, at the start of the next line.
 */
export function splitHighlightedLines(html: string): string[] {
  const lines: string[] = [];
  const open: string[] = [];
  const n = html.length;
  let current = '';
  let i = 0;
  // Positions of the next "<" and line feed at or after i (n when none); only
  // looked up again once passed, so long lines are not scanned repeatedly.
  let nextTag = -1;
  let nextFeed = -1;
  while (i < n) {
    if (nextTag < i) {
      nextTag = html.indexOf('<', i);
      if (nextTag < 0) nextTag = n;
    }
    if (nextFeed < i) {
      nextFeed = html.indexOf('\n', i);
      if (nextFeed < 0) nextFeed = n;
    }
    const next = Math.min(nextTag, nextFeed);
    if (next === n) {
      current += html.slice(i);
      break;
    }
    current += html.slice(i, next);
    if (next === nextTag) {
      const end = html.indexOf('>', next);
      if (end < 0) {
        current += html.slice(next);
        break;
      }
      const tag = html.slice(next, end + 1);
      current += tag;
      if (tag.startsWith('</')) open.pop();
      else if (!tag.endsWith('/>')) open.push(tag);
      i = end + 1;
    } else {
      current += '</span>'.repeat(open.length);
      lines.push(current);
      current = open.join('');
      i = next + 1;
    }
  }
  lines.push(current);
  return lines;
}

/**
 * Wraps each line's HTML in the numbered-line markup; beyond MAX_CODE_LINES
 * the remaining lines are replaced by one truncation note.
 */
export function wrapCodeLines(lines: readonly string[], uiLang?: string): string[] {
  const shown = Math.min(lines.length, MAX_CODE_LINES);
  const out: string[] = [];
  for (let i = 0; i < shown; i++) out.push(...wrapCodeLine(lines[i], i + 1));
  if (lines.length > MAX_CODE_LINES) out.push(codeTruncatedLine(lines.length, uiLang));
  return out;
}

/**
 * One line's HTML in the numbered-line markup: one row, or for a line longer
 * than a row is laid out, its first row numbered and the rest as rows of at
 * most the bound each that go on with it: no number of their own (the line's
 * in `data-line`), a mark the style sheet draws in its place.
 */
export function wrapCodeLine(html: string, number: number): string[] {
  const rows = lineRows(html);
  const out = ['<div class="code-line"><span class="code-ln">' + number + '</span><span class="code-content">' + rows[0] + '</span></div>'];
  for (let i = 1; i < rows.length; i++) {
    out.push(CONTINUATION_ROW + ' data-line="' + number + '"><span class="code-ln"></span><span class="code-content">' + rows[i] + '</span></div>');
  }
  return out;
}

/** The fragment that stands for the lines beyond MAX_CODE_LINES of a text of `total` lines. */
export function codeTruncatedLine(total: number, uiLang?: string): string {
  const note = renderMessages(uiLang).codeTruncated(total, MAX_CODE_LINES);
  return '<div class="code-truncated">' + escapeText(note) + '</div>';
}

/** Plain text as numbered lines, split at line feeds only. */
export function renderPlainLines(text: string, uiLang?: string): string[] {
  return wrapCodeLines(escapeText(text).split('\n'), uiLang);
}

/**
 * Code as numbered, highlighted lines. The whole text is highlighted at once
 * (so constructs spanning lines are recognised), in the given language when
 * highlight.js knows it, else as plain text; a highlighter failure falls back
 * to the escaped text.
 */
export function renderCodeLines(text: string, language: string | undefined, uiLang?: string): string[] {
  return wrapCodeLines(splitHighlightedLines(highlightCode(text, highlighterLanguage(language)).html), uiLang);
}

/** The highlighter's name for `language`: the language it names when known, else plain text. */
export function highlighterLanguage(language: string | undefined): string {
  return highlighter.languageNamed(language) ?? 'plaintext';
}

/** `text` highlighted in `name`; a highlighter failure gives the escaped text. */
export function highlightCode(text: string, name: string): Highlighted {
  return highlighter.highlightIn(text, name) ?? { html: escapeText(text), atTop: false };
}
