// The text of a document as the reader sees it is cut into blocks: a
// paragraph, a heading, a list item, a table cell, a code line's number and
// its text. Inside a block the highlighter, inline code and emphasis split the
// text into many text nodes, yet a phrase typed by the reader runs straight
// across them ("private": true is five nodes in highlighted JSON). So a phrase
// is matched over the whole text of one block, never across two. Both sides
// cut alike: the page (its elements) and HTML not yet in the page (read from
// its source), so that what is counted ahead is what is found once in.

import { forEachMatch } from '../base/caseless';

/** Elements that begin and end a block of text, or stand between two (br, img). */
const BLOCK_TAGS: ReadonlySet<string> = new Set([
  'address', 'article', 'aside', 'blockquote', 'body', 'caption', 'center', 'col', 'colgroup', 'dd', 'details',
  'dialog', 'dir', 'div', 'dl', 'dt', 'fieldset', 'figcaption', 'figure', 'footer', 'form', 'h1', 'h2', 'h3', 'h4',
  'h5', 'h6', 'header', 'hgroup', 'hr', 'legend', 'li', 'main', 'menu', 'nav', 'ol', 'p', 'pre', 'section', 'summary',
  'table', 'tbody', 'td', 'tfoot', 'th', 'thead', 'tr', 'ul',
  // Things that stand in the text without being text: its words stop at them.
  'br', 'img', 'input', 'textarea', 'select', 'option', 'button', 'video', 'audio', 'canvas',
  // Drawings and formulas: their texts stay among themselves.
  'svg', 'text', 'foreignobject', 'math', 'annotation',
]);

/** The spans of a numbered line that stand as blocks: its number and its text. */
const BLOCK_CLASSES: readonly string[] = ['code-ln', 'code-content'];

/** Whether `element` begins and ends a block of text. */
export function isBlockElement(element: Element): boolean {
  if (BLOCK_TAGS.has(element.localName.toLowerCase())) return true;
  return element.localName === 'span' && BLOCK_CLASSES.some((name) => element.classList.contains(name));
}

/**
 * The text nodes under `root` in runs of one block each, in document order.
 * A walk can be taken up again once more content was appended after the
 * point it reached.
 */
export class BlockRuns {
  private readonly walker: TreeWalker;
  private run: Text[] = [];
  private runBlock: Node | null = null;
  // The block of the last text node's parent: neighbours mostly share it.
  private lastParent: Node | null = null;
  private lastBlock: Node | null = null;

  constructor(private readonly root: Element) {
    // eslint-disable-next-line no-bitwise
    this.walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  }

  /**
   * Walks on over at most `limit` nodes, handing every finished run to
   * `onRun`. True once it reached the end of what `root` holds (the last run
   * is then handed over too).
   */
  step(limit: number, onRun: (nodes: readonly Text[]) => void): boolean {
    for (let n = 0; n < limit; n++) {
      const node = this.walker.nextNode();
      if (node === null) {
        this.flush(onRun);
        return true;
      }
      if (node.nodeType === Node.ELEMENT_NODE) {
        if (isBlockElement(node as Element)) this.flush(onRun);
        continue;
      }
      const text = node as Text;
      if (text.length === 0) continue;
      const block = this.blockOf(text);
      if (block !== this.runBlock) this.flush(onRun);
      this.runBlock = block;
      this.run.push(text);
    }
    return false;
  }

  private blockOf(text: Text): Node {
    const parent = text.parentNode;
    if (parent === this.lastParent && this.lastBlock !== null) return this.lastBlock;
    let block: Node | null = parent;
    while (block !== null && block !== this.root && !(block instanceof Element && isBlockElement(block))) {
      block = block.parentNode;
    }
    this.lastParent = parent;
    this.lastBlock = block ?? this.root;
    return this.lastBlock;
  }

  private flush(onRun: (nodes: readonly Text[]) => void): void {
    if (this.run.length > 0) onRun(this.run);
    this.run = [];
    this.runBlock = null;
  }
}

/** Every run of `root`, at once: for an element as small as a line. */
export function forEachRun(root: Element, onRun: (nodes: readonly Text[]) => void): void {
  new BlockRuns(root).step(Infinity, onRun);
}

export { forEachMatch };

/** Where a match begins and ends in the text nodes of one run. */
export interface RunMatch {
  startNode: Text;
  startOffset: number;
  endNode: Text;
  endOffset: number;
}

/**
 * Every match of `needle` in the text of one run (the texts of `nodes`
 * joined), as node and offset pairs: a match may begin in one node and end in
 * another. A match never begins at the very end of a node, nor ends at the
 * very start of one.
 */
export function forEachRunMatch(nodes: readonly Text[], needle: string, found: (match: RunMatch) => void): void {
  if (nodes.length === 1) {
    const node = nodes[0];
    forEachMatch(node.data, needle, (start, end) =>
      found({ startNode: node, startOffset: start, endNode: node, endOffset: end }),
    );
    return;
  }
  const starts: number[] = [];
  let length = 0;
  for (const node of nodes) {
    starts.push(length);
    length += node.length;
  }
  // Lower-casing at most doubles a text's length.
  if (length * 2 < needle.length) return;
  const text = nodes.map((node) => node.data).join('');
  // Matches come in order, so the node of each offset is found walking on.
  let first = 0;
  forEachMatch(text, needle, (start, end) => {
    while (starts[first] + nodes[first].length <= start) first++;
    let last = first;
    while (starts[last] + nodes[last].length < end) last++;
    found({
      startNode: nodes[first],
      startOffset: start - starts[first],
      endNode: nodes[last],
      endOffset: end - starts[last],
    });
  });
}

// Tags, comments and the like; whatever lies between them is text.
const TOKEN = /<!--[\s\S]*?(?:-->|$)|<(\/?)([a-zA-Z][a-zA-Z0-9-]*)((?:[^>"']|"[^"]*"|'[^']*')*)>|<[!?][^>]*>/g;
// Elements whose content the sanitiser drops together with them.
const DROPPED_WITH_CONTENT: ReadonlySet<string> = new Set([
  'script', 'style', 'template', 'noscript', 'xmp', 'title', 'iframe', 'noembed', 'noframes',
]);
// Elements whose content is one run of text, tags and all.
const RAW_TEXT: ReadonlySet<string> = new Set(['textarea']);
const CLASS_ATTRIBUTE = /\sclass\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+))/i;
const NAMED: Readonly<Record<string, string>> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };
const ENTITY = /&(?:#[xX]([0-9a-fA-F]+)|#([0-9]+)|([a-zA-Z][a-zA-Z0-9]*));?/g;

let decoder: HTMLTextAreaElement | null = null;

function decodeEntity(whole: string, hex?: string, dec?: string, name?: string): string {
  if (hex !== undefined || dec !== undefined) {
    const code = hex !== undefined ? parseInt(hex, 16) : parseInt(dec!, 10);
    return code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff) ? String.fromCodePoint(code) : '\ufffd';
  }
  if (name !== undefined && whole.endsWith(';') && name in NAMED) return NAMED[name];
  // The rest of the named references, as the page's own parser reads them.
  decoder ??= document.createElement('textarea');
  decoder.innerHTML = whole;
  return decoder.value;
}

/** `text` from HTML source with its character references decoded. */
export function decodeHtmlText(text: string): string {
  return text.includes('&') ? text.replace(ENTITY, decodeEntity) : text;
}

function isBlockSpan(attributes: string): boolean {
  const match = CLASS_ATTRIBUTE.exec(attributes);
  const classes = (match?.[1] ?? match?.[2] ?? match?.[3] ?? '').split(/\s+/);
  return BLOCK_CLASSES.some((name) => classes.includes(name));
}

/**
 * The text of each block that `html` makes once parsed and sanitised, in
 * order, without blocks of whitespace only (no search needle can fall in
 * them). A light reading of the source, not a parse: it is run over megabytes
 * of held-back HTML, where parsing would cost as much as inserting it.
 */
export function blockTextsOfHtml(html: string): string[] {
  const blocks: string[] = [];
  let run = '';
  const flush = () => {
    if (/\S/.test(run)) blocks.push(run);
    run = '';
  };
  // For each open span, whether it stands as a block.
  const spans: boolean[] = [];
  const token = new RegExp(TOKEN.source, 'g');
  let at = 0;
  for (let match = token.exec(html); match; match = token.exec(html)) {
    if (match.index > at) run += decodeHtmlText(html.slice(at, match.index));
    at = token.lastIndex;
    const name = match[2]?.toLowerCase();
    if (name === undefined) continue; // a comment or a declaration: nothing in the page
    const closing = match[1] === '/';
    if (name === 'span') {
      const block = closing ? (spans.pop() ?? false) : isBlockSpan(match[3] ?? '');
      if (!closing) spans.push(block);
      if (block) flush();
      continue;
    }
    if (BLOCK_TAGS.has(name)) flush();
    if (closing || (!DROPPED_WITH_CONTENT.has(name) && !RAW_TEXT.has(name))) continue;
    const end = new RegExp('</' + name + '[\\s/>]', 'gi');
    end.lastIndex = at;
    const found = end.exec(html);
    const stop = found ? found.index : html.length;
    if (RAW_TEXT.has(name)) {
      run = decodeHtmlText(html.slice(at, stop).replace(/^\n/, ''));
      flush();
    }
    at = stop;
    token.lastIndex = stop;
  }
  if (at < html.length) run += decodeHtmlText(html.slice(at));
  flush();
  return blocks;
}
