// A large rendered document is not sanitised and inserted in one go: that
// holds the page for seconds, during which no click, key or scroll is
// answered. The HTML is cut between its top-level blocks; the first pieces go
// in at once (enough to fill the restored position and a screen more), the
// rest a few at a time between tasks, each sanitised before it goes in.
import { sanitizeFragment } from './sanitize';

/** Characters of HTML at least in the first piece. */
export const FIRST_CHUNK_CHARS = 24_000;
/** Characters of HTML in each later piece. */
export const CHUNK_CHARS = 32_000;
/** Milliseconds of work before the page gets its turn again. */
export const SLICE_BUDGET_MS = 12;

const VOID_TAGS: ReadonlySet<string> = new Set([
  'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr',
]);
const RAW_TEXT_TAGS: ReadonlySet<string> = new Set(['script', 'style', 'textarea', 'title', 'xmp', 'noscript']);

const TAG = /<!--[\s\S]*?-->|<(\/?)([a-zA-Z][a-zA-Z0-9-]*)((?:[^>"']|"[^"]*"|'[^']*')*)>/g;

/**
 * Cuts `html` into pieces of about `size` characters (the first of about
 * `firstSize`), only where no element is open, so that each piece parses to
 * the same top-level nodes as it does within the whole. Raw HTML that leaves
 * an element open (or closes one twice) only means fewer cuts from there on.
 */
export function splitTopLevel(html: string, size: number, firstSize: number = size): string[] {
  const pieces: string[] = [];
  let start = 0;
  let depth = 0;
  let want = firstSize;
  let lower: string | null = null;
  TAG.lastIndex = 0;
  for (let match = TAG.exec(html); match; match = TAG.exec(html)) {
    const name = match[2]?.toLowerCase();
    if (name === undefined) continue; // a comment
    if (match[1] === '/') {
      depth = Math.max(0, depth - 1);
    } else if (!VOID_TAGS.has(name) && !match[3].endsWith('/')) {
      if (RAW_TEXT_TAGS.has(name)) {
        lower ??= html.toLowerCase();
        const close = lower.indexOf('</' + name, TAG.lastIndex);
        if (close < 0) break;
        TAG.lastIndex = close;
      }
      depth++;
    }
    if (depth !== 0) continue;
    let end = TAG.lastIndex;
    if (end - start < want) continue;
    if (html[end] === '\n') end++;
    pieces.push(html.slice(start, end));
    start = end;
    want = size;
    TAG.lastIndex = end;
  }
  if (start < html.length) pieces.push(html.slice(start));
  return pieces;
}

export interface InjectedHtml {
  /** True once every piece is in. */
  readonly done: boolean;
  /** Inserts every piece still waiting, now. */
  flush(): void;
  /** Stops inserting; the pieces already in stay. */
  dispose(): void;
}

export interface InjectHtmlOptions {
  /** The first pieces go in at once until the pane's content is at least this tall. */
  minHeight: number;
  /** Called once every piece is in (at once when it all went in at first). */
  onDone: () => void;
  /** Piece sizes, `FIRST_CHUNK_CHARS` and `CHUNK_CHARS` by default. */
  firstChars?: number;
  chunkChars?: number;
  /** Runs a task later; `setTimeout` by default. */
  later?: (task: () => void) => () => void;
}

function defaultLater(task: () => void): () => void {
  const timer = setTimeout(task, 0);
  return () => clearTimeout(timer);
}

/** Replaces the contents of `container` by `html`, sanitised, in pieces. */
export function injectHtml(
  pane: HTMLElement,
  container: HTMLElement,
  html: string,
  options: InjectHtmlOptions,
): InjectedHtml {
  const pieces = splitTopLevel(html, options.chunkChars ?? CHUNK_CHARS, options.firstChars ?? FIRST_CHUNK_CHARS);
  const later = options.later ?? defaultLater;
  let next = 0;
  let cancel: (() => void) | null = null;
  let disposed = false;

  const insertNext = () => {
    container.append(sanitizeFragment(pieces[next]));
    pieces[next] = '';
    next++;
  };
  const finish = () => {
    cancel = null;
    options.onDone();
  };
  const slice = () => {
    cancel = null;
    if (disposed) return;
    const started = performance.now();
    while (next < pieces.length && performance.now() - started < SLICE_BUDGET_MS) insertNext();
    if (next < pieces.length) cancel = later(slice);
    else finish();
  };

  container.replaceChildren();
  if (pieces.length > 0) insertNext();
  while (next < pieces.length && pane.scrollHeight < options.minHeight) insertNext();
  if (next < pieces.length) cancel = later(slice);
  else finish();

  return {
    get done() {
      return next >= pieces.length;
    },
    flush() {
      if (disposed || next >= pieces.length) return;
      cancel?.();
      while (next < pieces.length) insertNext();
      finish();
    },
    dispose() {
      disposed = true;
      cancel?.();
      cancel = null;
    },
  };
}
