// The bound of a Markdown render. Laying out a whole document of hundreds of
// megabytes takes many times its size in memory (tokens, HTML, then the DOM),
// enough to exhaust the page's process; beyond the bound only the document's
// head is rendered, cut where a block ends so that no fence, table or list is
// torn apart, and a note says how much is shown.

/** The most text rendered as Markdown: 16 MiB of UTF-16 code units. */
export const MAX_MARKDOWN_CHARS = 16 * 1024 * 1024;

export interface MarkdownHead {
  text: string;
  /** Lines in `text`, counted only when the document was cut. */
  lines: number;
  cut: boolean;
}

// An opening or closing fence: up to three spaces, then three or more of one
// fence character.
const FENCE = /^ {0,3}(`{3,}|~{3,})(.*)$/;

/**
 * `text` whole when it is within `limit`; otherwise its head up to the last
 * block boundary (a blank line outside a fenced block) within the limit, or,
 * when the head has none, up to its last line break, or else the limit itself.
 */
export function markdownHead(text: string, limit: number = MAX_MARKDOWN_CHARS): MarkdownHead {
  if (text.length <= limit) return { text, lines: 0, cut: false };
  let fence: string | null = null;
  let boundary = -1;
  let lastBreak = -1;
  for (let start = 0; start < limit; ) {
    const end = text.indexOf('\n', start);
    const lineEnd = end < 0 ? text.length : end;
    if (lineEnd >= limit) break;
    const line = text.slice(start, lineEnd);
    const marker = FENCE.exec(line);
    if (fence === null) {
      // A backtick fence's info string may not hold a backtick.
      if (marker && !(marker[1][0] === '`' && marker[2].includes('`'))) fence = marker[1];
      else if (line.trim() === '') boundary = lineEnd + 1;
    } else if (marker && marker[1][0] === fence[0] && marker[1].length >= fence.length && marker[2].trim() === '') {
      fence = null;
    }
    lastBreak = lineEnd + 1;
    start = lineEnd + 1;
  }
  let cutAt = boundary > 0 ? boundary : lastBreak > 0 ? lastBreak : limit;
  // Never between the two halves of a surrogate pair.
  const before = text.charCodeAt(cutAt - 1);
  if (before >= 0xd800 && before <= 0xdbff) cutAt--;
  const head = text.slice(0, cutAt);
  return { text: head, lines: countLines(head), cut: true };
}

/** Lines of `text`, a final line break ending the last one rather than starting another. */
function countLines(text: string): number {
  let count = 0;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) count++;
  return text.endsWith('\n') ? count : count + 1;
}
