// The tag scan that decides where rendered HTML may be cut: only where no
// element is open, so that every piece parses on its own to the same nodes as
// within the whole. The render worker cuts its pieces and the view host cuts
// its insertion batches by the same rules.

export const VOID_TAGS: ReadonlySet<string> = new Set([
  'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr',
]);
export const RAW_TEXT_TAGS: ReadonlySet<string> = new Set(['script', 'style', 'textarea', 'title', 'xmp', 'noscript']);

/** A comment, or an opening or closing tag with its attributes. */
export const TAG = /<!--[\s\S]*?-->|<(\/?)([a-zA-Z][a-zA-Z0-9-]*)((?:[^>"']|"[^"]*"|'[^']*')*)>/g;

/**
 * Whether no element is left open at the end of `html`, scanned from its
 * start as the insertion scan reads it: a stray closing tag counts for
 * nothing, and the text of a raw-text element is skipped up to its end tag.
 */
export function leavesNothingOpen(html: string): boolean {
  const tag = new RegExp(TAG.source, 'g');
  let depth = 0;
  for (let match = tag.exec(html); match; match = tag.exec(html)) {
    const name = match[2]?.toLowerCase();
    if (name === undefined) continue;
    if (match[1] === '/') {
      depth = Math.max(0, depth - 1);
    } else if (!VOID_TAGS.has(name) && !match[3].endsWith('/')) {
      if (RAW_TEXT_TAGS.has(name)) {
        const closing = new RegExp('</' + name, 'gi');
        closing.lastIndex = tag.lastIndex;
        const found = closing.exec(html);
        if (!found) return false;
        tag.lastIndex = found.index;
      }
      depth++;
    }
  }
  return depth === 0;
}
