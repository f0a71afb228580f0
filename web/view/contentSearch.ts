// Finding a text in the shown document. A match lies within the text of one
// block (a paragraph, a heading, a cell, a code line), across the nodes that
// highlighting and inline markup cut it into, never across two blocks
// (blockText.ts). Matches are counted over the whole document: over the
// blocks in the page, and over what the view still holds back (code lines
// not inserted, HTML still going in), read through its pending text. A match
// in the held-back part gets its range only once its part is in the page:
// stepping to it brings that part in first. While the document is still
// arriving, no match so far is not yet no match: the count waits, and the
// first match to arrive is gone to as if the search had just found it. The
// walks run in short slices between tasks, so a search in a document of
// megabytes never holds the page.
// Matches are painted through the page's custom highlight registry, which
// leaves the document's markup as it is.

import { BlockRuns, forEachRun, forEachRunMatch, type RunMatch } from './blockText';
import { pendingTextOf, type PendingText, type UnitRun } from './pendingText';
import { landOn, layoutOf } from './lazyLayout';
import { nextTask, promiseTurn, sliced as runSliced } from './turns';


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
// Nodes walked, or units read, between two looks at the clock.
const STEP_ITEMS = 256;

/** The text searched for: the query trimmed at both ends and lower-cased; inner whitespace stays. */
export function searchNeedle(query: string): string {
  return query.trim().toLowerCase();
}

// The block texts of a held-back unit lower-cased and joined by a character
// no needle holds (it is trimmed, and typed), kept while the unit's texts
// are: every keystroke counts in the same units again.
const SEPARATOR = '\u0000';
const lowered = new WeakMap<readonly string[], string>();

/** Matches of `needle` in the block texts of one unit, none spanning two of them. */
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
  /** Set while more of the document may still arrive. */
  more?: true;
}

/**
 * The count text: "3/17"; with no match, the no-result text for a non-empty
 * query once the whole document is known, else nothing.
 */
export function countText(state: SearchState, query: string, noResult: string): string {
  if (state.total === 0) return query === '' || state.more ? '' : noResult;
  return `${state.index + 1}/${state.total}`;
}

interface HighlightLike {
  add(range: AbstractRange): unknown;
  clear(): unknown;
  priority?: number;
}
interface Registry {
  get(name: string): HighlightLike | undefined;
  set(name: string, highlight: HighlightLike): unknown;
  delete(name: string): boolean;
}
type HighlightMaker = new (...ranges: AbstractRange[]) => HighlightLike;

function highlightApi(): { registry: Registry; Highlight: HighlightMaker } | null {
  const registry = (globalThis as { CSS?: { highlights?: Registry } }).CSS?.highlights;
  const Highlight = (globalThis as { Highlight?: HighlightMaker }).Highlight;
  return registry && Highlight ? { registry, Highlight } : null;
}

// The web view repaints what a highlight covered when the highlight is
// emptied, but not when it is only taken out of the registry or replaced
// there: the old colour would stay on screen. So a highlight leaving the
// registry is emptied first.
function removeHighlight(registry: Registry, name: string): void {
  registry.get(name)?.clear();
  registry.delete(name);
}

/** Removes both search highlights from the page. */
export function clearSearchHighlights(): void {
  const api = highlightApi();
  if (!api) return;
  removeHighlight(api.registry, HITS_HIGHLIGHT);
  removeHighlight(api.registry, CURRENT_HIGHLIGHT);
}

/** The two highlights of one search: every match, grown as matches come in, and the current one over it. */
class Painter {
  private hits: HighlightLike | null = null;
  private current: HighlightLike | null = null;

  addHits(ranges: readonly AbstractRange[]): void {
    const api = highlightApi();
    if (!api || ranges.length === 0) return;
    if (this.hits === null) {
      removeHighlight(api.registry, HITS_HIGHLIGHT);
      this.hits = new api.Highlight();
      api.registry.set(HITS_HIGHLIGHT, this.hits);
    }
    for (const range of ranges) this.hits.add(range);
  }

  setCurrent(range: AbstractRange | null): void {
    const api = highlightApi();
    if (!api) return;
    if (range === null) {
      removeHighlight(api.registry, CURRENT_HIGHLIGHT);
      this.current = null;
    } else if (this.current === null) {
      removeHighlight(api.registry, CURRENT_HIGHLIGHT);
      this.current = new api.Highlight(range);
      this.current.priority = 1;
      api.registry.set(CURRENT_HIGHLIGHT, this.current);
    } else {
      // The same highlight moved on: emptied first, so its last match is repainted plain.
      this.current.clear();
      this.current.add(range);
    }
  }

  clear(): void {
    clearSearchHighlights();
    this.hits = null;
    this.current = null;
  }
}

// Static ranges: the page does not have to keep them up to date as content
// goes in, which would cost it dearly with a range per match. Content is only
// ever added outside them, so they stay true.
function rangeOver(match: RunMatch): AbstractRange {
  const { startNode, startOffset, endNode, endOffset } = match;
  if (typeof StaticRange === 'function') {
    return new StaticRange({ startContainer: startNode, startOffset, endContainer: endNode, endOffset });
  }
  const range = startNode.ownerDocument.createRange();
  range.setStart(startNode, startOffset);
  range.setEnd(endNode, endOffset);
  return range;
}

export interface DocumentSearchOptions {
  /** Told of every change of the current match or the count. */
  onChange: (state: SearchState) => void;
  /** Waits for the next task; a message round by default. */
  nextTask?: () => Promise<void>;
  /** Scrolls a match (`range`, in `element`) into view; smoothly to the middle of its scrolling area by default. */
  reveal?: (element: Element, range: AbstractRange) => void;
}

function revealSmoothly(element: Element, range: AbstractRange): void {
  // The match itself is put in the middle: a long row can be taller than the pane.
  const live = element.ownerDocument.createRange();
  const box = () => {
    try {
      live.setStart(range.startContainer, range.startOffset);
      live.setEnd(range.endContainer, range.endOffset);
      return live.getBoundingClientRect();
    } catch {
      return element.getBoundingClientRect();
    }
  };
  landOn(element, { block: 'center', smooth: true, box });
}

/** One search of one needle; it starts at once. */
export interface SearchRun {
  readonly total: number;
  readonly state: SearchState;
  /** Goes to the next (+1) or previous (−1) match, wrapping at both ends; nothing without matches. */
  step(by: 1 | -1): void;
  /** Ends the search; the highlights stay until cleared. */
  stop(): void;
}

/** What the two kinds of search share: the order of their work, the slices, the count and the paint. */
abstract class SearchBase implements SearchRun {
  protected index = 0;
  protected ready = false;
  protected stopped = false;
  protected readonly painter = new Painter();
  // The state last reported.
  private told: SearchState = { index: 0, total: 0 };
  private queue: Promise<void> = Promise.resolve();
  protected unsubscribe: () => void = () => undefined;
  // The block holding the current match stays laid out while it does.
  private releaseCurrent: () => void = () => undefined;
  private readonly nextTask: () => Promise<void>;
  private readonly revealElement: (element: Element, range: AbstractRange) => void;

  constructor(
    protected readonly needle: string,
    private readonly options: DocumentSearchOptions,
  ) {
    this.nextTask = options.nextTask ?? nextTask;
    this.revealElement = options.reveal ?? revealSmoothly;
  }

  abstract get total(): number;

  /** What the view still holds back, if anything. */
  protected abstract readonly pending: PendingText | null;

  get state(): SearchState {
    const state: SearchState = { index: this.index, total: this.total };
    if (this.pending?.complete === false) state.more = true;
    return state;
  }

  step(by: 1 | -1): void {
    const total = this.total;
    if (!this.ready || this.stopped || total === 0) return;
    this.index = (this.index + by + total) % total;
    this.report();
    const wanted = this.index;
    this.enqueue(async () => {
      if (this.index === wanted) await this.goToCurrent(wanted); // else a later step is on its way
    });
  }

  stop(): void {
    this.stopped = true;
    this.unsubscribe();
    this.releaseCurrent();
  }

  /** Brings the current match in when it is not yet, then paints and shows it, unless `wanted` is no longer current. */
  protected abstract goToCurrent(wanted: number): Promise<void>;

  protected enqueue(job: () => Promise<void>): void {
    this.queue = this.queue.then(() => (this.stopped ? undefined : job())).catch(() => undefined);
  }

  protected report(): void {
    if (this.stopped) return;
    this.told = this.state;
    this.options.onChange(this.told);
  }

  /**
   * More of the document was read. The first match to arrive becomes current
   * and is shown, as if the search had just run (the reader typed before it
   * came); later ones only add to the count, and the reader stays on the
   * current match.
   */
  protected async arrived(): Promise<void> {
    const before = this.told;
    const now = this.state;
    if (before.total === 0 && now.total > 0) {
      this.index = 0;
      this.report();
      await this.goToCurrent(0);
    } else if (now.total !== before.total || now.more !== before.more) {
      this.report();
    }
  }

  protected async sliced(work: () => boolean): Promise<void> {
    if (this.stopped) return;
    await runSliced(() => this.stopped || work(), {
      turn: promiseTurn(this.nextTask),
      budgetMs: () => SLICE_MS,
      startNow: true,
    }).done;
  }

  /** Paints `range` as the current match and scrolls it into view; a search stopped meanwhile leaves the page alone. */
  protected showCurrent(range: AbstractRange | null): void {
    if (this.stopped) return;
    this.painter.setCurrent(range);
    const start = range?.startContainer;
    const element = start instanceof Element ? start : start?.parentElement;
    this.releaseCurrent();
    this.releaseCurrent = (element && layoutOf(element)?.hold(element)) || (() => undefined);
    if (element && range) this.revealElement(element, range);
  }
}

/**
 * A search over the page's document container and the HTML it still holds
 * back (a prefix of the document is in the page): the page is walked in
 * document order, block by block.
 */
export class DocumentSearch extends SearchBase {
  /** Ranges of the matches in the page, in document order. */
  private readonly found: AbstractRange[] = [];
  private readonly runs: BlockRuns | null;
  protected readonly pending: PendingText | null;
  // When the walk of the page last reached its end: the matches found and
  // the units the page held then. Matches in later units are counted from
  // their pending text, one entry (its unit) per match.
  private foundAtCover = 0;
  private covered = 0;
  private readonly pendingUnits: number[] = [];
  private restFrom = 0;
  private readUpTo = 0;
  private catchUpQueued = false;
  private painted = 0;

  constructor(
    needle: string,
    options: DocumentSearchOptions,
    scope: Element | null = document.querySelector('.viewer-content'),
    pending: PendingText | null = scope && pendingTextOf(scope),
  ) {
    super(needle, options);
    const active = scope !== null && needle !== '';
    this.runs = active ? new BlockRuns(scope) : null;
    this.pending = active ? pending : null;
    this.unsubscribe = this.pending?.subscribe(() => this.queueCatchUp()) ?? (() => undefined);
    this.enqueue(async () => {
      await this.walkAll();
      this.ready = true;
      this.index = 0;
      this.report();
      if (this.total === 0) {
        if (!this.stopped) this.painter.clear();
        return;
      }
      await this.goToCurrent(0);
    });
  }

  /** Matches counted in the whole document. */
  get total(): number {
    return this.foundAtCover + this.pendingUnits.length - this.restFrom;
  }

  protected async goToCurrent(wanted: number): Promise<void> {
    // The match may lie in the part not inserted yet.
    if (wanted >= this.found.length) await this.bringIn(wanted);
    if (this.index !== wanted || this.stopped) return;
    this.paintHits();
    this.showCurrent(this.found[this.index] ?? null);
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
      await this.walkAll();
      if (!this.ready) return;
      if (this.index >= this.total) this.index = Math.max(0, this.total - 1);
      this.paintHits();
      await this.arrived();
    });
  }

  /** Some nodes of the page; true once at its end. */
  private walkPage(): boolean {
    if (!this.runs) return true;
    const end = this.runs.step(STEP_ITEMS, (nodes) =>
      forEachRunMatch(nodes, this.needle, (match) => this.found.push(rangeOver(match))),
    );
    if (end) this.cover();
    return end;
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

  private paintHits(): void {
    if (this.stopped) return;
    this.painter.addHits(this.found.slice(this.painted));
    this.painted = this.found.length;
  }
}

/** The held-back text of a view that can leave units out of the page. */
type PlacedText = PendingText & Required<Pick<PendingText, 'elementOf'>>;

/**
 * A search over a code view, which keeps only the lines near the reader in
 * the page: every line is counted from its text, in order, and a line's
 * matches get their ranges once it is in the page, however it came there.
 */
export class LineSearch extends SearchBase {
  /** The units that hold matches, in order, and the number of matches up to and with each. */
  private readonly units: number[] = [];
  private readonly ends: number[] = [];
  private readUpTo = 0;
  /** The ranges of the matches of units in the page. */
  private readonly ranges = new Map<number, AbstractRange[]>();
  private resolveFrom = 0;
  private readonly added: UnitRun[] = [];
  private catchUpQueued = false;

  constructor(
    needle: string,
    options: DocumentSearchOptions,
    protected readonly pending: PlacedText,
  ) {
    super(needle, options);
    this.unsubscribe = pending.subscribe((added) => this.queueCatchUp(added));
    this.enqueue(async () => {
      await this.sliced(() => this.read());
      this.ready = true;
      this.index = 0;
      this.report();
      if (this.total === 0) {
        if (!this.stopped) this.painter.clear();
        return;
      }
      await this.sliced(() => this.resolvePresent());
      await this.goToCurrent(0);
    });
  }

  get total(): number {
    return this.ends.length === 0 ? 0 : this.ends[this.ends.length - 1];
  }

  protected async goToCurrent(wanted: number): Promise<void> {
    // The unit of the match: the first whose matches reach past it.
    let low = 0;
    let high = this.ends.length - 1;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (this.ends[middle] > wanted) high = middle;
      else low = middle + 1;
    }
    const unit = this.units[low];
    const ordinal = wanted - (low > 0 ? this.ends[low - 1] : 0);
    let ranges = this.rangesOf(unit);
    if (ranges === null) {
      await this.pending.insertThrough(unit);
      if (this.index !== wanted || this.stopped) return;
      ranges = this.rangesOf(unit);
    }
    // The page can disagree with the text the line was counted from: its last match then stands in.
    this.showCurrent(ranges?.[Math.min(ordinal, ranges.length - 1)] ?? null);
  }

  /** Some units' texts counted; true once every unit known so far is. */
  private read(): boolean {
    for (let n = 0; n < STEP_ITEMS; n++) {
      const texts = this.pending.textsOf(this.readUpTo);
      if (texts === null) return true;
      const count = countIn(texts, this.needle);
      if (count > 0) {
        this.units.push(this.readUpTo);
        this.ends.push(this.total + count);
      }
      this.readUpTo += 1;
    }
    return false;
  }

  /** The ranges of the matches of `unit`, found in the page the first time; null while it is not in the page. */
  private rangesOf(unit: number): AbstractRange[] | null {
    const known = this.ranges.get(unit);
    if (known) return known;
    const element = this.pending.elementOf(unit);
    if (element === null) return null;
    const ranges: AbstractRange[] = [];
    forEachRun(element, (nodes) => forEachRunMatch(nodes, this.needle, (match) => ranges.push(rangeOver(match))));
    this.ranges.set(unit, ranges);
    if (!this.stopped) this.painter.addHits(ranges);
    return ranges;
  }

  /** Some of the units with matches looked up in the page; true once all were. */
  private resolvePresent(): boolean {
    const end = Math.min(this.units.length, this.resolveFrom + STEP_ITEMS);
    for (; this.resolveFrom < end; this.resolveFrom++) this.rangesOf(this.units[this.resolveFrom]);
    return this.resolveFrom >= this.units.length;
  }

  // Units became known (read on), or went into the page (their matches painted).
  private queueCatchUp(added?: UnitRun): void {
    if (this.stopped) return;
    if (added) this.added.push(added);
    if (this.catchUpQueued) return;
    this.catchUpQueued = true;
    this.enqueue(async () => {
      this.catchUpQueued = false;
      await this.sliced(() => this.read());
      if (!this.ready) return;
      const runs = this.added.splice(0);
      await this.sliced(() => this.resolveIn(runs));
      await this.arrived();
    });
  }

  /** Looks up the units with matches in `runs` (emptied as it goes); true once done. */
  private resolveIn(runs: UnitRun[]): boolean {
    const run = runs[0];
    if (run === undefined) return true;
    let low = 0;
    let high = this.units.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (this.units[middle] < run.from) low = middle + 1;
      else high = middle;
    }
    for (let i = low; i < this.units.length && this.units[i] < run.to; i++) this.rangesOf(this.units[i]);
    runs.shift();
    return runs.length === 0;
  }
}

/** A search of `needle` in the page's document container, of the kind its view needs. */
export function startSearch(
  needle: string,
  options: DocumentSearchOptions,
  scope: Element | null = document.querySelector('.viewer-content'),
): SearchRun {
  const pending = scope && pendingTextOf(scope);
  if (needle !== '' && pending?.elementOf) return new LineSearch(needle, options, pending as PlacedText);
  return new DocumentSearch(needle, options, scope, pending);
}
