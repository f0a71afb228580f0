// A large document is not in the page all at once: code lines come in batches
// as the reader nears the end, rendered HTML a few pieces at a time between
// tasks. Whatever reads the document's text as a whole (the content search)
// must still see all of it. Each view that inserts content in parts registers
// here, for its container, what it still holds back, through one small
// interface that says nothing about how the rest is kept.

/**
 * What a view has not yet put into its container. The document is a row of
 * units (a line, a piece of HTML) numbered from 0 in document order; the page
 * holds the units before `inserted`, in order, and nothing after them, and
 * the units still to come only ever go in after the last one.
 */
export interface PendingText {
  /** Units in the page: 0 up to, not including, this one. */
  readonly inserted: number;
  /**
   * The texts of the text nodes that unit `unit` puts into the page, in
   * order, as the page will hold them (entities decoded). Null when there is
   * no such unit, or not yet: units may still arrive. Also answers for units
   * already inserted.
   */
  textsOf(unit: number): readonly string[] | null;
  /**
   * Puts every unit through `unit` into the page, in batches between tasks so
   * that the page keeps answering; resolves once they are in, or once the
   * view stopped inserting.
   */
  insertThrough(unit: number): Promise<void>;
  /** Calls `listener` after units went into the page or became known; returns the unsubscribe. */
  subscribe(listener: () => void): () => void;
}

const sources = new WeakMap<Element, PendingText>();
const changeListeners = new Set<() => void>();

/**
 * Registers what `container` still holds back, from the moment it was emptied
 * for new content on; null when it holds the whole document or nothing. Every
 * call announces that the container's content was replaced.
 */
export function setPendingText(container: Element, source: PendingText | null): void {
  if (source) sources.set(container, source);
  else sources.delete(container);
  for (const listener of [...changeListeners]) listener();
}

/** What `container` still holds back; null when nothing. */
export function pendingTextOf(container: Element): PendingText | null {
  return sources.get(container) ?? null;
}

/** Calls `listener` whenever a view's content was replaced; returns the unsubscribe. */
export function onContentReplaced(listener: () => void): () => void {
  changeListeners.add(listener);
  return () => {
    changeListeners.delete(listener);
  };
}

/** A set of listeners, for the sources' `subscribe`. */
export function listenerSet(): { subscribe: PendingText['subscribe']; notify: () => void } {
  const listeners = new Set<() => void>();
  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    notify() {
      for (const listener of [...listeners]) listener();
    },
  };
}

// Tags, comments and the like; whatever lies between them is text.
const TOKEN = /<!--[\s\S]*?(?:-->|$)|<(\/?)([a-zA-Z][a-zA-Z0-9-]*)(?:[^>"']|"[^"]*"|'[^']*')*>|<[!?][^>]*>/g;
// Elements whose content the sanitiser drops together with them.
const DROPPED_WITH_CONTENT: ReadonlySet<string> = new Set([
  'script', 'style', 'template', 'noscript', 'xmp', 'title', 'iframe', 'noembed', 'noframes',
]);
// Elements whose content is one run of text, tags and all.
const RAW_TEXT: ReadonlySet<string> = new Set(['textarea']);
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

/**
 * The texts of the text nodes that `html` makes once parsed and sanitised, in
 * order, without those of whitespace only (no search needle can fall in them).
 * A light reading of the source, not a parse: it is run over megabytes of
 * held-back HTML, where parsing would cost as much as inserting it.
 */
export function textNodesOfHtml(html: string): string[] {
  const texts: string[] = [];
  const push = (raw: string) => {
    if (raw === '' || !/\S/.test(raw)) return;
    texts.push(decodeHtmlText(raw));
  };
  const token = new RegExp(TOKEN.source, 'g');
  let at = 0;
  for (let match = token.exec(html); match; match = token.exec(html)) {
    push(html.slice(at, match.index));
    at = token.lastIndex;
    const name = match[2]?.toLowerCase();
    if (name === undefined || match[1] === '/') continue;
    if (!DROPPED_WITH_CONTENT.has(name) && !RAW_TEXT.has(name)) continue;
    const closing = new RegExp('</' + name + '[\\s/>]', 'gi');
    closing.lastIndex = at;
    const end = closing.exec(html);
    const stop = end ? end.index : html.length;
    if (RAW_TEXT.has(name)) push(html.slice(at, stop).replace(/^\n/, ''));
    at = stop;
    token.lastIndex = stop;
  }
  push(html.slice(at));
  return texts;
}
