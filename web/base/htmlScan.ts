// The tag scan that decides where rendered HTML may be cut: only where no
// element is open, so that every piece parses on its own to the same nodes as
// within the whole. The render worker cuts its pieces and the view host cuts
// its insertion batches by the same rules.

const VOID_TAGS: ReadonlySet<string> = new Set([
  'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr',
]);
const RAW_TEXT_TAGS: ReadonlySet<string> = new Set(['script', 'style', 'textarea', 'title', 'xmp', 'noscript']);

/** A comment, or an opening or closing tag with its attributes. */
export const TAG = /<!--[\s\S]*?-->|<(\/?)([a-zA-Z][a-zA-Z0-9-]*)((?:[^>"']|"[^"]*"|'[^']*')*)>/g;

/**
 * The depth of open elements after one match of a global TAG scan over
 * `html`, from `depth` before it: a stray closing tag counts for nothing, and
 * the text of a raw-text element is skipped (the scan moved to its end tag).
 * Null when such an element never ends.
 */
export function depthAfter(html: string, tag: RegExp, match: RegExpExecArray, depth: number): number | null {
  const name = match[2]?.toLowerCase();
  if (name === undefined) return depth; // a comment
  if (match[1] === '/') return Math.max(0, depth - 1);
  if (VOID_TAGS.has(name) || match[3].endsWith('/')) return depth;
  if (RAW_TEXT_TAGS.has(name)) {
    const closing = new RegExp('</' + name, 'gi');
    closing.lastIndex = tag.lastIndex;
    const found = closing.exec(html);
    if (!found) return null;
    tag.lastIndex = found.index;
  }
  return depth + 1;
}

/** Whether no element is left open at the end of `html`, scanned from its start as the insertion scan reads it. */
export function leavesNothingOpen(html: string): boolean {
  const tag = new RegExp(TAG.source, 'g');
  let depth: number | null = 0;
  for (let match = tag.exec(html); match && depth !== null; match = tag.exec(html)) {
    depth = depthAfter(html, tag, match, depth);
  }
  return depth === 0;
}
