// Numbered lines, as the render worker emits them and the code view shows them.

/** The most lines the render worker numbers; the rest of a longer file is announced, not shown. */
export const MAX_CODE_LINES = 100_000;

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
