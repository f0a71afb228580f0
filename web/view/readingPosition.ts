// The reader's place as a line of the document's text, and back: what keeps
// it when the document goes from the view to the editor and back. A numbered
// view knows its lines. A rendered Markdown document knows where its headings
// stand and on which lines of the text they are written; between two such
// anchors the lines are spread evenly over the height.

/** A place known both ways: a line of the text (from 1) and the height in the view where it stands (of `element`, when known). */
export interface Anchor {
  line: number;
  top: number;
  element?: Element;
}

// The last anchor at or before `value` of `key` (anchors ascend in both), -1 when none.
function lastUpTo(anchors: readonly Anchor[], value: number, key: 'line' | 'top'): number {
  let low = 0;
  let high = anchors.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (anchors[middle][key] <= value) low = middle + 1;
    else high = middle;
  }
  return low - 1;
}

/** The line (with its fraction) at height `y`, between the anchors around it. */
export function lineAtHeight(anchors: readonly Anchor[], y: number): number {
  if (anchors.length === 0) return 1;
  const index = Math.max(0, lastUpTo(anchors, y, 'top'));
  const at = anchors[index];
  const next = anchors[index + 1];
  if (next === undefined || next.top <= at.top || y <= at.top) return at.line;
  return at.line + ((y - at.top) / (next.top - at.top)) * (next.line - at.line);
}

/** The last anchor at or before line `line`; the first when none is. */
export function anchorBefore(anchors: readonly Anchor[], line: number): Anchor | undefined {
  return anchors[Math.max(0, lastUpTo(anchors, line, 'line'))];
}

/** The height where line `line` begins, between the anchors around it. */
export function heightOfLine(anchors: readonly Anchor[], line: number): number {
  if (anchors.length === 0) return 0;
  const index = Math.max(0, lastUpTo(anchors, line, 'line'));
  const at = anchors[index];
  const next = anchors[index + 1];
  if (next === undefined || next.line <= at.line || line <= at.line) return at.top;
  return at.top + ((line - at.line) / (next.line - at.line)) * (next.top - at.top);
}

/** A heading of Markdown text: the line it is written on (from 1) and its text as written. */
export interface SourceHeading {
  line: number;
  text: string;
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const ATX = /^ {0,3}#{1,6}(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$/;
const SETEXT = /^ {0,3}(?:=+|-+)[ \t]*$/;

/** The headings of Markdown `text` outside fenced code: "#" headings and underlined ones. */
export function sourceHeadings(text: string): SourceHeading[] {
  const headings: SourceHeading[] = [];
  const lines = text.split('\n');
  let fence: string | null = null;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    const opening = FENCE.exec(line);
    if (fence !== null) {
      if (opening && opening[1][0] === fence[0] && opening[1].length >= fence.length && line.trim() === opening[1]) fence = null;
      continue;
    }
    if (opening) {
      fence = opening[1];
      continue;
    }
    const atx = ATX.exec(line);
    if (atx) headings.push({ line: i + 1, text: atx[1] ?? '' });
    else if (i > 0 && SETEXT.test(line) && lines[i - 1].trim() !== '' && !ATX.test(lines[i - 1])) {
      headings.push({ line: i, text: lines[i - 1] });
    }
  }
  return headings;
}

/** A heading's text compared loosely: link targets, markup characters, spaces and case aside. */
export function looseText(text: string): string {
  return text
    .replace(/\]\([^)]*\)/g, '')
    .replace(/<[^>]*>/g, '')
    .replace(/[\s*_`~#[\]()!\\]+/g, '')
    .toLowerCase();
}

/** Source headings looked through, past the last one matched, for the next heading of the page. */
const HEADING_LOOKAHEAD = 8;

/**
 * Anchors of a rendered Markdown document: its start, each heading of the
 * page matched in order with a heading of `text`, and, when the whole
 * document is in, its end (the line after the last at `height`).
 */
export function markdownAnchors(
  headings: readonly { text: string; top: number; element?: Element }[],
  text: string,
  end: { height: number } | null,
): Anchor[] {
  const anchors: Anchor[] = [{ line: 1, top: 0 }];
  const written = sourceHeadings(text);
  let from = 0;
  for (const heading of headings) {
    const key = looseText(heading.text);
    for (let k = from; k < Math.min(written.length, from + HEADING_LOOKAHEAD); k++) {
      if (looseText(written[k].text) !== key) continue;
      const last = anchors[anchors.length - 1];
      if (written[k].line > last.line && heading.top >= last.top) {
        anchors.push(heading.element ? { line: written[k].line, top: heading.top, element: heading.element } : { line: written[k].line, top: heading.top });
      }
      from = k + 1;
      break;
    }
  }
  if (end !== null) {
    const lines = text.split('\n').length;
    const last = anchors[anchors.length - 1];
    if (lines + 1 > last.line && end.height >= last.top) anchors.push({ line: lines + 1, top: end.height });
  }
  return anchors;
}
