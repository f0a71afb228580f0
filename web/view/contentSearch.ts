// Finding a text in the shown document. Matches are counted over the whole
// document: over the text nodes in the page, and over what the view still
// holds back (code lines not inserted yet, HTML still going in), read through
// its pending text. A match in the held-back part gets its range only once
// its part is in the page: stepping to it inserts that far first. The walks
// run in short slices between tasks, so a search in a document of megabytes
// never holds the page. Matches are painted through the page's custom
// highlight registry, which leaves the document's markup as it is.

import { forEachMatch } from '../base/caseless';
import { pendingTextOf, type PendingText } from './pendingText';

export { forEachMatch };

/** Milliseconds after the last change of the query or the document before the search runs. */
export const SEARCH_DELAY_MS = 180;
/** Names in the custom highlight registry: every match, and the current one. */
export const HITS_HIGHLIGHT = 'mv-search-hits';
export const CURRENT_HIGHLIGHT = 'mv-search-current';
/**
 * Milliseconds of walking before the page gets its turn again: short enough
 * to keep it answering, long enough to make headway while a long document is
 * still being inserted between the slices.
 */
export const SLICE_MS = 30;
// Text nodes walked between two looks at the clock.
const STEP_ITEMS = 256;

/** The text searched for: the query trimmed at both ends and lower-cased; inner whitespace stays. */
export function searchNeedle(query: string): string {
  return query.trim().toLowerCase();
}

// The texts of a held-back unit lower-cased and joined by a character no
// needle holds (it is trimmed, and typed), kept while the unit's texts are:
// every keystroke counts in the same units again.
const SEPARATOR = '\u0000';
const lowered = new WeakMap<readonly string[], string>();

/** Matches of `needle` in the texts of one unit, none spanning two of them. */
function countIn(texts: readonly string[], needle: string): number {
  if (needle.includes(SEPARATOR)) return 0;
  let text = lowered.get(texts);
  if (text === undefined) {
    text = texts.join(SEPARATOR).toLowerCase();
    lowered.set(texts, text);
  }
  let count = 0;
  for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.length)) count++;
  return count;
}

/** Where a search stands: the current match (from 0) and the number of matches. */
export interface SearchState {
  index: number;
  total: number;
}

/** The count text: "3/17", or with no match the no-result text for a non-empty query, else nothing. */
export function countText(state: SearchState, query: string, noResult: string): string {
  if (state.total === 0) return query === '' ? '' : noResult;
  return `${state.index + 1}/${state.total}`;
}

interface Registry {
  set(name: string, highlight: unknown): unknown;
  delete(name: string): boolean;
}
interface HighlightLike {
  add(range: AbstractRange): unknown;
  priority?: number;
}
type HighlightMaker = new (...ranges: AbstractRange[]) => HighlightLike;

function highlightApi(): { registry: Registry; Highlight: HighlightMaker } | null {
  const registry = (globalThis as { CSS?: { highlights?: Registry } }).CSS?.highlights;
  const Highlight = (globalThis as { Highlight?: HighlightMaker }).Highlight;
  return registry && Highlight ? { registry, Highlight } : null;
}

/** Removes both search highlights from the page. */
export function clearSearchHighlights(): void {
  const api = highlightApi();
  api?.registry.delete(HITS_HIGHLIGHT);
  api?.registry.delete(CURRENT_HIGHLIGHT);
}

// Static ranges: the page does not have to keep them up to date as content
// goes in, which would cost it dearly with a range per match. Content is only
// ever added after them, so they stay true.
function rangeOver(node: Text, start: number, end: number): AbstractRange {
  if (typeof StaticRange === 'function') {
    return new StaticRange({ startContainer: node, startOffset: start, endContainer: node, endOffset: end });
  }
  const range = node.ownerDocument.createRange();
  range.setStart(node, start);
  range.setEnd(node, end);
  return range;
}

/** Runs the next task soon, without the clamping of nested timers. */
function defaultNextTask(): Promise<void> {
  if (typeof MessageChannel !== 'function') return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

export interface DocumentSearchOptions {
  /** Told of every change of the current match or the count. */
  onChange: (state: SearchState) => void;
  /** Waits for the next task; a message round by default. */
  nextTask?: () => Promise<void>;
  /** Scrolls a match into view; smoothly to the middle of its scrolling area by default. */
  reveal?: (element: Element) => void;
}

function revealSmoothly(element: Element): void {
  element.scrollIntoView?.({ behavior: 'smooth', block: 'center' });
}

/**
 * One search of one needle over the page's first document container
 * (`.viewer-content`) and what it holds back. Starts at once; `stop` ends it.
 */
export class DocumentSearch {
  /** Ranges of the matches in the page, in document order. */
  private readonly found: AbstractRange[] = [];
  private readonly walker: TreeWalker | null;
  private readonly pending: PendingText | null;
  // When the walk of the page last reached its end: the matches found and
  // the units the page held then. Matches in later units are counted from
  // their pending text, one entry (its unit) per match.
  private foundAtCover = 0;
  private covered = 0;
  private readonly pendingUnits: number[] = [];
  private restFrom = 0;
  private readUpTo = 0;
  private index = 0;
  private ready = false;
  private stopped = false;
  private catchUpQueued = false;
  private queue: Promise<void> = Promise.resolve();
  private readonly unsubscribe: () => void;
  private hits: HighlightLike | null = null;
  private painted = 0;
  private readonly nextTask: () => Promise<void>;
  private readonly revealElement: (element: Element) => void;

  constructor(
    private readonly needle: string,
    private readonly options: DocumentSearchOptions,
    scope: Element | null = document.querySelector('.viewer-content'),
  ) {
    this.nextTask = options.nextTask ?? defaultNextTask;
    this.revealElement = options.reveal ?? revealSmoothly;
    const active = scope !== null && needle !== '';
    this.walker = active ? scope.ownerDocument.createTreeWalker(scope, NodeFilter.SHOW_TEXT) : null;
    this.pending = active ? pendingTextOf(scope) : null;
    this.unsubscribe = this.pending?.subscribe(() => this.queueCatchUp()) ?? (() => undefined);
    this.enqueue(async () => {
      await this.walkAll();
      this.ready = true;
      this.index = 0;
      this.report();
      // The first match may lie in the part not inserted yet.
      if (this.total > 0 && this.found.length === 0) await this.bringIn(0);
      this.paint();
      this.show();
    });
  }

  /** Matches counted in the whole document. */
  get total(): number {
    return this.foundAtCover + this.pendingUnits.length - this.restFrom;
  }

  get state(): SearchState {
    return { index: this.index, total: this.total };
  }

  /** Goes to the next (+1) or previous (−1) match, wrapping at both ends; nothing without matches. */
  step(by: 1 | -1): void {
    const total = this.total;
    if (!this.ready || this.stopped || total === 0) return;
    this.index = (this.index + by + total) % total;
    this.report();
    const wanted = this.index;
    this.enqueue(async () => {
      if (this.index !== wanted) return; // a later step is on its way
      if (wanted >= this.found.length) await this.bringIn(wanted);
      if (this.index !== wanted) return;
      this.paint();
      this.show();
    });
  }

  /** Ends the search; the highlights stay until cleared. */
  stop(): void {
    this.stopped = true;
    this.unsubscribe();
  }

  private enqueue(job: () => Promise<void>): void {
    this.queue = this.queue.then(() => (this.stopped ? undefined : job())).catch(() => undefined);
  }

  private report(): void {
    if (!this.stopped) this.options.onChange(this.state);
  }

  /** Inserts the held-back part that holds match `wanted` and walks the page up to it. */
  private async bringIn(wanted: number): Promise<void> {
    const unit = this.pendingUnits[this.restFrom + (wanted - this.foundAtCover)];
    if (unit !== undefined && this.pending) await this.pending.insertThrough(unit);
    await this.walkAll();
    // The held-back text can disagree with what the page made of it; the
    // count then follows the page.
    const total = this.total;
    if (this.index >= total) this.index = Math.max(0, total - 1);
    this.report();
  }

  // Walks the page on from where it stopped, then the held-back units not read yet.
  private async walkAll(): Promise<void> {
    await this.sliced(() => this.walkPage());
    await this.sliced(() => this.readPending());
  }

  private queueCatchUp(): void {
    if (this.catchUpQueued || this.stopped) return;
    this.catchUpQueued = true;
    this.enqueue(async () => {
      this.catchUpQueued = false;
      const before = this.total;
      await this.walkAll();
      if (!this.ready) return;
      if (this.index >= this.total) this.index = Math.max(0, this.total - 1);
      this.paint({ current: false });
      if (this.total !== before) this.report();
    });
  }

  private async sliced(work: () => boolean): Promise<void> {
    for (;;) {
      if (this.stopped) return;
      const started = performance.now();
      while (performance.now() - started < SLICE_MS) {
        if (work()) return;
      }
      await this.nextTask();
    }
  }

  /** Some text nodes of the page; true once at its end. */
  private walkPage(): boolean {
    const walker = this.walker;
    if (!walker) return true;
    for (let n = 0; n < STEP_ITEMS; n++) {
      const node = walker.nextNode() as Text | null;
      if (node === null) {
        this.cover();
        return true;
      }
      // Typeset formulas hold a text node per glyph: most are too short to
      // hold the needle (lower-casing at most doubles a text's length).
      if (node.length * 2 < this.needle.length) continue;
      forEachMatch(node.data, this.needle, (start, end) => this.found.push(rangeOver(node, start, end)));
    }
    return false;
  }

  // At the end of the page: everything in it is walked, and the count of the
  // rest starts after its last unit.
  private cover(): void {
    this.foundAtCover = this.found.length;
    this.covered = this.pending?.inserted ?? 0;
    while (this.restFrom < this.pendingUnits.length && this.pendingUnits[this.restFrom] < this.covered) this.restFrom++;
    this.readUpTo = Math.max(this.readUpTo, this.covered);
  }

  /** One held-back unit (a piece of HTML can be large); true once none is left to read. */
  private readPending(): boolean {
    const pending = this.pending;
    if (!pending) return true;
    const unit = this.readUpTo;
    const texts = pending.textsOf(unit);
    if (texts === null) return true;
    for (let n = countIn(texts, this.needle); n > 0; n--) this.pendingUnits.push(unit);
    this.readUpTo = unit + 1;
    return false;
  }

  // Every match in the page under one highlight, registered once and grown as
  // matches come in; the current one under its own, painted over it.
  private paint({ current = true }: { current?: boolean } = {}): void {
    const api = highlightApi();
    // A search stopped while it waited for content leaves the page alone.
    if (!api || this.stopped) return;
    if (this.found.length === 0) {
      clearSearchHighlights();
      this.hits = null;
      return;
    }
    if (this.hits === null) {
      this.hits = new api.Highlight();
      this.painted = 0;
      api.registry.set(HITS_HIGHLIGHT, this.hits);
    }
    for (; this.painted < this.found.length; this.painted++) this.hits.add(this.found[this.painted]);
    // Content coming in only adds hits; the current match stays as it is.
    if (!current) return;
    api.registry.delete(CURRENT_HIGHLIGHT);
    if (this.index < this.found.length) {
      const current = new api.Highlight(this.found[this.index]);
      current.priority = 1;
      api.registry.set(CURRENT_HIGHLIGHT, current);
    }
  }

  private show(): void {
    if (this.stopped) return;
    const match = this.found[this.index];
    const start = match?.startContainer;
    const element = start instanceof Element ? start : start?.parentElement;
    if (element) this.revealElement(element);
  }
}
