// Numbered lines, as the render worker emits them and the code view shows them.

/** The most lines the render worker numbers; the rest of a longer file is announced, not shown. */
export const MAX_CODE_LINES = 100_000;

/**
 * The start of a row that goes on with the line before it: a line longer
 * than a row is laid out is shown as further rows, unnumbered, of class
 * "code-cont" and with the line's number in `data-line`.
 */
export const CONTINUATION_ROW = '<div class="code-line code-cont"';
export const CONTINUATION_CLASS = 'code-cont';

/**
 * The digits of the largest line number the code view shows for `text`: its
 * line count (lines end at each line feed, and the text after the last one is
 * a line too), cut at MAX_CODE_LINES. Counting stops at the cut, so a text of
 * millions of lines costs no more than one of 100,000.
 */
export function lineNumberDigits(text: string): number {
  let lines = 1;
  for (let at = text.indexOf('\n'); at !== -1 && lines < MAX_CODE_LINES; at = text.indexOf('\n', at + 1)) lines++;
  return String(lines).length;
}
