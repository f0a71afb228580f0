// Only what is near the view of a long document is laid out. The web view
// charges for what it lays out far more than for the markup it holds, so a
// long document keeps most of itself as stand-ins: blocks at a height of
// their own (estimated, or kept from when they were laid out) that hold
// nothing laid out. Numbered lines left out of a code view and folded
// sections of a long Markdown document are such stand-ins. This module is
// the one mechanism they all go through:
//
// - what is near: a stand-in within the margin of the pane's edges is laid
//   out, a slice a frame, the nearest first; one that was laid out and went
//   far is folded again (where its kind can fold). Small stand-ins are
//   watched by an observer; a long run of left-out lines is looked into on
//   every look, a part of it at a time;
// - the reader's scrolling: while the reader moves slowly only what lies
//   below the top of the pane goes in (nothing above it may move); a fast
//   move puts nothing in on its way; once the pane rests what lies above
//   goes in too, with the offset made up for the difference between the
//   height a stand-in had and the height it has laid out, so that nothing on
//   screen moves;
// - landing: whatever scrolls to a place (search, outline, heading links,
//   go to line, the way back from the editor, a zoom) lays out the target
//   and what lies around it, and puts the target where it belongs again
//   until it stays there; a target held (the current match of a search) is
//   never folded;
// - the reader's place: the block at the top of the view and the point
//   within it, read before a change that moves everything (a zoom) and put
//   back under the top after it.
//
// The observer and the clock are parameters, so that all of this runs in
// tests without a layout engine.
import { afterFrame, sliced, type Sliced } from './turns';

/** How far beyond the pane's edges a stand-in counts as near (and a folded block as far). */
export const NEAR_MARGIN_PX = 1500;
/** Milliseconds without scrolling after which the pane counts as resting. */
export const REST_MS = 100;
/** How long a block unfolded to be scrolled to stays unfolded, whether or not it came near. */
export const HOLD_MS = 3000;
/** How long a pane must stay still before a scroll to a target counts as over. */
export const SCROLL_REST_MS = 150;
/** Instant corrections at most after one scroll to a target. */
export const MAX_SCROLL_CORRECTIONS = 3;
/** After this long a scroll to a target is left as it is. */
export const SCROLL_FOLLOW_LIMIT_MS = 5000;

export type Cancel = () => void;

/** The time, delays and frames the mechanism runs on. */
export interface LayoutClock {
  now(): number;
  after(ms: number, task: () => void): Cancel;
  /** Runs `task` once the next frame has been laid out and painted. */
  frame(task: () => void): Cancel;
}

export const pageClock: LayoutClock = {
  now: () => performance.now(),
  after: (ms, task) => {
    const timer = setTimeout(task, ms);
    return () => clearTimeout(timer);
  },
  frame: afterFrame,
};

/** What an observer reports of one watched block: whether it is near the view, and its box. */
export interface NearEntry {
  target: Element;
  isIntersecting: boolean;
  boundingClientRect: { top: number; bottom: number; height: number };
}

export interface NearObserver {
  observe(target: Element): void;
  unobserve(target: Element): void;
  disconnect(): void;
}

/** Starts an observer that reports watched blocks coming within the margin and leaving it. */
export type ObserveNear = (report: (entries: readonly NearEntry[]) => void) => NearObserver | null;

/** An IntersectionObserver on `pane` with `margin` px above and below (none where there is none). */
export function paneObserver(pane: HTMLElement, margin: number = NEAR_MARGIN_PX): ObserveNear {
  return (report) =>
    typeof IntersectionObserver === 'undefined'
      ? null
      : new IntersectionObserver((entries) => report(entries), { root: pane, rootMargin: `${margin}px` });
}

/** A part of a stand-in laid out: the element now laid out, and the height (px in the pane) it stood for before. */
export interface LaidPart {
  element: HTMLElement;
  before: number;
}

/** Where a look wants things laid out, in px of the pane's content. */
export interface LookWindow {
  /** The pane's scroll offset. */
  top: number;
  low: number;
  high: number;
  /** Laid out first: what lies nearest this. */
  focus: number;
  /** The pane rests: what lies above its top may go in too. */
  rested: boolean;
}

/** What stands in the page for content not laid out. */
export interface StandIn {
  readonly element: HTMLElement;
  /**
   * A long run laid out a part at a time as the window covers it (numbered
   * lines left out): looked into on every look. Otherwise it is laid out
   * whole once the observer reports it near.
   */
  readonly spans?: boolean;
  /**
   * Whether it is laid out already, with more to finish a slice at a time
   * while near (a section's formulas to typeset): it then folds when it goes
   * far like any block laid out, and a hold leaves it as it is.
   */
  laidOut?(): boolean;
  /**
   * Lays out one slice of what of it lies within the window, its own box
   * being `box` (px in the pane's content); null when none of it lies there.
   */
  layOut(box: { top: number; height: number }, window: LookWindow): LaidPart | null;
}

/** A block the observer watches. */
export interface Watched {
  /** Told what the observer saw of it; every block of a report is measured before anything changes. */
  measure?(entry: NearEntry): void;
  /**
   * Told when it comes near or goes far; answers true when that moved what
   * lies below it (the view is then kept where it was).
   */
  near?(isNear: boolean): boolean | void;
  /** Folds it, now far from the view; answers whether it did (it then stands in for itself). */
  fold?(): boolean;
}

/** The block at the top of the view and how far into it the top lies, as a share of its height. */
export interface Place {
  element: Element;
  share: number;
}

/** Where a target lands: its top at the top of the pane, or its middle in the pane's middle. */
export type Landing = 'start' | 'center';

export interface LandOptions {
  block: Landing;
  smooth: boolean;
  /**
   * The part of the target to put in place, as the page reports it (a match
   * within a long row): the target's own box when absent.
   */
  box?: () => { top: number; height: number };
  /**
   * Where the target's top goes, in px below the pane's top, read again at
   * every correction (a place between two headings); the block's rule when absent.
   */
  offset?: () => number;
}

export interface LazyLayout {
  readonly pane: HTMLElement;
  readonly clock: LayoutClock;
  /** Pane pixels per pixel of the content's reported boxes (see `LazyLayoutOptions.scale`). */
  scale(): number;
  /** Starts watching `element` with the observer. */
  watch(element: HTMLElement, watched: Watched): void;
  /** Stops watching it and forgets it as a stand-in. */
  unwatch(element: HTMLElement): void;
  /** Marks `element` as a stand-in (laid out once near), or as laid out (null). */
  standIn(element: HTMLElement, standIn: StandIn | null): void;
  /**
   * Looks again at what is near: now (content changed), or once the pane
   * has rested (`afterRest`: the view was just moved to a far place).
   */
  look(afterRest?: boolean): void;
  /** Observes `element` afresh, so that the observer says where it stands now. */
  lookAgain(element: Element): void;
  /**
   * Lays out the block holding `node` and keeps it from folding until the
   * returned function is called.
   */
  hold(node: Node): Cancel;
  /** As `hold`, for `ms` milliseconds. */
  holdFor(node: Node, ms?: number): void;
  /** Whether the block holding `node` is held. */
  held(node: Node): boolean;
  /** Scrolls `target` to its place and keeps it there while what lies around is laid out. */
  land(target: Element, options: LandOptions): void;
  /** The reader's place: the block at the top of the view and the point within it. */
  place(root: Element): Place | null;
  /** Puts `place` back under the top of the view and keeps it there while what is near is laid out. */
  restore(place: Place): void;
  /** Handles what the observer reported (exposed for the observer and for tests). */
  report(entries: readonly NearEntry[]): void;
  dispose(): void;
}

export interface LazyLayoutOptions {
  margin?: number;
  /**
   * Pane pixels per pixel of the boxes the page reports for the content: a
   * document scaled by CSS zoom reports its boxes (to the observer as well)
   * in its own unzoomed pixels in this web view. 1 by default.
   */
  scale?: () => number;
  /** The observer; an IntersectionObserver on the pane by default. */
  observe?: ObserveNear;
  clock?: Partial<LayoutClock>;
}

interface Item {
  watched: Watched | null;
  standIn: StandIn | null;
  near: boolean;
  holds: number;
}

// The mechanism of each pane, for whatever scrolls to an element in it.
const byPane = new WeakMap<Element, LazyLayout>();

/** The lazy layout of the pane that holds `node`, if any. */
export function layoutOf(node: Node): LazyLayout | null {
  for (let element = node instanceof Element ? node : node.parentElement; element; element = element.parentElement) {
    const layout = byPane.get(element);
    if (layout) return layout;
  }
  return null;
}

function scrollingAncestor(element: Element): HTMLElement | null {
  const view = element.ownerDocument.defaultView;
  for (let node = element.parentElement; node; node = node.parentElement) {
    if (byPane.has(node)) return node;
    const overflow = view?.getComputedStyle(node).overflowY ?? '';
    if ((overflow === 'auto' || overflow === 'scroll') && node.scrollHeight > node.clientHeight) return node;
  }
  return null;
}

/** The pane's content top in the viewport: where a scroll offset of 0 puts the content's top. */
function contentEdge(pane: HTMLElement): number {
  return pane.getBoundingClientRect().top + pane.clientTop;
}

/** The box of an element of the content in the viewport's pixels, its reported box being `scale` times smaller. */
function boxIn(element: Element, scale: number): { top: number; bottom: number; height: number } {
  const box = element.getBoundingClientRect();
  return { top: box.top * scale, bottom: box.bottom * scale, height: box.height * scale };
}

/**
 * Pane pixels per reported pixel of what `container` holds: its reported
 * width against the pane's, whose width it fills. 1 for a container that is
 * not scaled, or reports its boxes scaled.
 */
export function reportedScale(pane: HTMLElement, container: Element): number {
  const width = container.getBoundingClientRect().width;
  const ratio = width > 0 && pane.clientWidth > 0 ? pane.clientWidth / width : 1;
  return Math.abs(ratio - 1) < 0.005 ? 1 : ratio;
}

/**
 * The block at the top of `pane`'s view under `root`, as deep as blocks go,
 * and the share of its height above the top. Blocks are found by their boxes,
 * which follow each other down the page.
 */
export function placeAtTop(pane: HTMLElement, root: Element, scale = 1): Place | null {
  const edge = contentEdge(pane);
  let found: Place | null = null;
  let parent: Element = root;
  for (let depth = 0; depth < 12; depth++) {
    const children = parent.children;
    if (children.length === 0) break;
    // The first child whose bottom lies below the top.
    let low = 0;
    let high = children.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      const box = boxIn(children[middle], scale);
      if (box.bottom <= edge && box.height > 0) low = middle + 1;
      else high = middle;
    }
    // Skip what has no box of its own (hidden, or not laid out).
    let index = low;
    while (index < children.length && children[index].getBoundingClientRect().height <= 0) index++;
    if (index >= children.length) break;
    const child = children[index];
    const box = boxIn(child, scale);
    const display = child.ownerDocument.defaultView?.getComputedStyle(child).display ?? 'block';
    if (display.startsWith('inline') || display === 'contents') {
      // Inside a line of text the block holding it is the place.
      break;
    }
    // Below the top (after a margin), the share is negative: the place is that far above it.
    found = { element: child, share: box.height > 0 ? (edge - box.top) / box.height : 0 };
    if (box.top > edge) break;
    parent = child;
  }
  return found;
}

const INPUT = ['wheel', 'touchstart', 'pointerdown', 'keydown'] as const;

// The scroll to a target still being followed, in any pane; a newer one replaces it.
let following: Cancel | null = null;

/**
 * Scrolls `target` to its place in its scrolling pane (its top to the top,
 * or its middle to the middle) and follows it: the document's height can
 * change under a smooth scroll (pictures loading, diagrams drawn, pieces put
 * in, stand-ins laid out), which can then come to rest far from the target;
 * once the pane rests, the target is put in place again, instantly, until it
 * stays. Any input of the reader ends that. A pane with a lazy layout lays
 * out the target and what lies around it first.
 */
export function landOn(target: Element, options: LandOptions): void {
  const layout = layoutOf(target);
  if (layout) layout.land(target, options);
  else follow(target, null, 1, options, { rest: () => undefined, end: () => undefined });
}

/** What a scroll to a target tells its pane: it rests (about to be corrected), and it ended (whether on its target). */
interface Following {
  rest(): void;
  end(reached: boolean): void;
}

function follow(target: Element, pane: HTMLElement | null, scale: number, options: LandOptions, told: Following): void {
  following?.();
  const scroller = pane ?? scrollingAncestor(target);
  const view = target.ownerDocument.defaultView ?? window;
  // How far the target stands from its place, in px (positive: below it).
  const offBy = (within: HTMLElement): number => {
    const part = options.box?.();
    const box = part ? { top: part.top * scale, height: part.height * scale } : boxIn(target, scale);
    const top = contentEdge(within);
    if (options.offset) return box.top - top - options.offset();
    if (options.block === 'center') return box.top + box.height / 2 - top - within.clientHeight / 2;
    const margin = (parseFloat(view.getComputedStyle(target).scrollMarginTop) || 0) * scale;
    return box.top - top - margin;
  };
  // Put in place at once: by the pane's offset where it is known, else as the page scrolls it.
  const putInPlace = () => {
    if (scroller) scroller.scrollTop = Math.max(0, scroller.scrollTop + offBy(scroller));
    else target.scrollIntoView?.({ block: options.block });
  };
  if (!options.smooth) putInPlace();
  else if (options.box && scroller?.scrollTo) scroller.scrollTo({ top: Math.max(0, scroller.scrollTop + offBy(scroller)), behavior: 'smooth' });
  else target.scrollIntoView?.({ behavior: 'smooth', block: options.block });
  if (!scroller) {
    told.end(true);
    return;
  }
  let corrections = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;
  const stop = (reached: boolean) => {
    if (stopped) return;
    stopped = true;
    clearTimeout(timer);
    clearTimeout(limit);
    scroller.removeEventListener('scroll', rest);
    for (const type of INPUT) scroller.ownerDocument.removeEventListener(type, onInput, true);
    if (following === cancel) following = null;
    told.end(reached);
  };
  const cancel = () => stop(false);
  const onInput = () => stop(false);
  const rest = () => {
    clearTimeout(timer);
    timer = setTimeout(correct, SCROLL_REST_MS);
  };
  const correct = () => {
    if (!target.isConnected || !scroller.isConnected) return stop(false);
    told.rest();
    const offset = offBy(scroller);
    const atEnd = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
    const atStart = scroller.scrollTop <= 0;
    if (Math.abs(offset) <= 1 || (offset > 0 && atEnd) || (offset < 0 && atStart) || corrections >= MAX_SCROLL_CORRECTIONS) {
      return stop(true);
    }
    corrections += 1;
    if (options.offset || options.box || !target.scrollIntoView) putInPlace();
    else target.scrollIntoView({ block: options.block });
    rest();
  };
  scroller.addEventListener('scroll', rest, { passive: true });
  for (const type of INPUT) scroller.ownerDocument.addEventListener(type, onInput, true);
  const limit = setTimeout(cancel, SCROLL_FOLLOW_LIMIT_MS);
  following = cancel;
  rest();
}

/** The lazy layout of `pane`. */
export function lazyLayout(pane: HTMLElement, options: LazyLayoutOptions = {}): LazyLayout {
  const margin = options.margin ?? NEAR_MARGIN_PX;
  const clock: LayoutClock = { ...pageClock, ...options.clock };
  const scale = () => options.scale?.() || 1;
  const items = new Map<Element, Item>();
  const spanning = new Set<HTMLElement>();
  let observer: NearObserver | null | undefined;
  let disposed = false;

  const observerNow = (): NearObserver | null => {
    if (observer === undefined) observer = (options.observe ?? paneObserver(pane, margin))((entries) => layout.report(entries)) ?? null;
    return observer;
  };
  const itemOf = (element: Element): Item => {
    let item = items.get(element);
    if (!item) {
      item = { watched: null, standIn: null, near: false, holds: 0 };
      items.set(element, item);
    }
    return item;
  };
  // The registered block holding `node`.
  const blockOf = (node: Node): [HTMLElement, Item] | null => {
    for (let element = node instanceof Element ? node : node.parentElement; element && element !== pane; element = element.parentElement) {
      const item = items.get(element);
      if (item) return [element as HTMLElement, item];
    }
    return null;
  };

  // The reader's scrolling: resting, moving slowly or fast. Offsets this
  // mechanism set itself are not the reader's.
  let lastTop = pane.scrollTop;
  let ownTop: number | null = null;
  const scrollTo = (top: number) => {
    pane.scrollTop = top;
    lastTop = ownTop = pane.scrollTop;
  };
  let rested = true;
  let fast = false;
  let restTimer: Cancel | null = null;
  // A smooth scroll to a target on its way: nothing goes in meanwhile, which
  // would move the target under it.
  let moving = false;

  // One slice of laying out a frame, while anything near is left.
  let slicing: Sliced | null = null;

  const windowNow = (restedNow: boolean): LookWindow => {
    const top = pane.scrollTop;
    return { top, low: top - margin, high: top + pane.clientHeight + margin, focus: top + pane.clientHeight / 2, rested: restedNow };
  };

  /**
   * Lays out one slice of what is near, nearest the view first; the offset
   * is made up for a part whose top lies above the view's. Answers whether
   * anything went in.
   */
  const layOutOne = (window: LookWindow): boolean => {
    const candidates: StandIn[] = [];
    for (const element of spanning) {
      const standIn = items.get(element)?.standIn;
      if (standIn) candidates.push(standIn);
    }
    for (const item of items.values()) if (item.near && item.standIn && !item.standIn.spans) candidates.push(item.standIn);
    if (candidates.length === 0) return false;
    const edge = contentEdge(pane);
    const factor = scale();
    const boxes = candidates.map((standIn) => {
      const box = boxIn(standIn.element, factor);
      return { standIn, top: box.top - edge + window.top, height: box.height };
    });
    // The nearest the visible part first.
    const bottom = window.top + pane.clientHeight;
    const distance = (box: { top: number; height: number }) => Math.max(0, box.top - bottom, window.top - (box.top + box.height));
    boxes.sort((a, b) => distance(a) - distance(b));
    for (const { standIn, top, height } of boxes) {
      const part = standIn.layOut({ top, height }, window);
      if (part === null) continue;
      const laid = boxIn(part.element, factor);
      const grown = laid.height - part.before;
      // Setting the offset stops a smooth scroll on its way: only when something moved.
      if (grown !== 0 && laid.top - edge + window.top < window.top) scrollTo(window.top + grown);
      return true;
    }
    return false;
  };

  const lookNow = () => {
    if (disposed || moving || (fast && !rested)) return;
    if (slicing) return;
    const window = windowNow(rested);
    if (!layOutOne(window)) return;
    // More may be near: a slice a frame.
    const run = sliced(() => disposed || moving || (fast && !rested) || !layOutOne(windowNow(rested)), {
      turn: clock.frame,
      budgetMs: () => 0,
      now: clock.now,
    });
    slicing = run;
    void run.done.then(() => {
      if (slicing === run) slicing = null;
    });
  };

  const onScroll = () => {
    const top = pane.scrollTop;
    if (top === ownTop) {
      ownTop = null;
      return;
    }
    ownTop = null;
    const slow = Math.abs(top - lastTop) < pane.clientHeight / 2;
    lastTop = top;
    if (moving) return;
    fast ||= !slow;
    waitForRest();
    if (!fast) lookNow();
  };
  function waitForRest() {
    rested = false;
    restTimer?.();
    restTimer = clock.after(REST_MS, () => {
      restTimer = null;
      rested = true;
      fast = false;
      slicing?.cancel();
      slicing = null;
      lookNow();
    });
  }
  pane.addEventListener('scroll', onScroll, { passive: true });

  const foldIfFar = (item: Item) => {
    if (item.near || item.holds > 0 || (item.standIn && !item.standIn.laidOut?.())) return;
    item.watched?.fold?.();
  };

  const release = (element: HTMLElement, item: Item) => {
    item.holds = Math.max(0, item.holds - 1);
    if (item.holds === 0 && items.get(element) === item) layout.lookAgain(element);
  };

  // The target being landed on, held while it is.
  let landing: Cancel | null = null;

  const layout: LazyLayout = {
    pane,
    clock,
    scale,
    watch(element, watched) {
      if (disposed) return;
      const item = itemOf(element);
      item.watched = watched;
      observerNow()?.observe(element);
    },
    unwatch(element) {
      if (items.get(element)?.watched) observer?.unobserve(element);
      items.delete(element);
      spanning.delete(element);
    },
    standIn(element, standIn) {
      if (disposed) return;
      const item = itemOf(element);
      item.standIn = standIn;
      if (standIn?.spans) spanning.add(element);
      else spanning.delete(element);
      if (standIn === null && item.watched === null) items.delete(element);
    },
    look(afterRest = false) {
      if (afterRest) waitForRest();
      else lookNow();
    },
    lookAgain(element) {
      if (!items.get(element)?.watched) return;
      observer?.unobserve(element);
      observer?.observe(element);
    },
    hold(node) {
      const block = blockOf(node);
      if (!block) return () => undefined;
      const [element, item] = block;
      item.holds += 1;
      if (item.standIn && !item.standIn.spans && !item.standIn.laidOut?.()) {
        const window = windowNow(true);
        const factor = scale();
        const box = boxIn(element, factor);
        const edge = contentEdge(pane);
        const part = item.standIn.layOut({ top: box.top - edge + window.top, height: box.height }, { ...window, low: -Infinity, high: Infinity });
        if (part && box.top < edge && !moving) scrollTo(pane.scrollTop + boxIn(part.element, factor).height - part.before);
      }
      let released = false;
      return () => {
        if (released) return;
        released = true;
        release(element, item);
      };
    },
    holdFor(node, ms = HOLD_MS) {
      const done = layout.hold(node);
      clock.after(ms, done);
    },
    held(node) {
      const block = blockOf(node);
      return block !== null && block[1].holds > 0;
    },
    land(target, landOptions) {
      landing?.();
      const releaseTarget = layout.hold(target);
      let ended = false;
      const end = () => {
        if (ended) return;
        ended = true;
        moving = false;
        releaseTarget();
        if (landing === end) landing = null;
        // What went far while the target was on its way folds now.
        for (const item of items.values()) foldIfFar(item);
        lookNow();
      };
      landing = end;
      // Smoothly on its way, nothing goes in that could move the target.
      moving = landOptions.smooth;
      slicing?.cancel();
      slicing = null;
      follow(target, pane, scale(), landOptions, {
        rest() {
          if (ended) return;
          moving = false;
          // All that is near the target goes in before it is put in place again.
          layOutAround();
        },
        end(reached) {
          // On its target, the target's block stays laid out a while longer.
          if (reached && !ended) layout.holdFor(target);
          end();
        },
      });
    },
    place(root) {
      return placeAtTop(pane, root, scale());
    },

    restore(place) {
      if (!place.element.isConnected) return;
      const put = () => putBack(place);
      put();
      layOutAround(put);
    },
    report(entries) {
      if (disposed) return;
      // All is measured before anything changes, so that the page is laid
      // out once for the lot, not once per block.
      const seen: Array<[Item, boolean]> = [];
      for (const entry of entries) {
        const item = items.get(entry.target);
        if (!item?.watched) continue;
        item.watched.measure?.(entry);
        seen.push([item, entry.isIntersecting]);
      }
      // What is at the top stays there, whatever the blocks do below it (a
      // smooth scroll to a target on its way is put right once it rests).
      // Not while the reader scrolls: setting the offset would stop a page
      // key's smooth scroll where it is, and a shift of a margin's height
      // goes unseen in motion.
      const place = moving || seen.length === 0 ? null : placeAtTop(pane, pane, scale());
      let moved = false;
      for (const [item, near] of seen) {
        item.near = near;
        moved = item.watched?.near?.(near) === true || moved;
        if (!near) foldIfFar(item);
      }
      if (moved && rested && place?.element.isConnected) putBack(place);
      lookNow();
    },
    dispose() {
      disposed = true;
      landing?.();
      slicing?.cancel();
      restTimer?.();
      observer?.disconnect();
      pane.removeEventListener('scroll', onScroll);
      if (byPane.get(pane) === layout) byPane.delete(pane);
    },
  };

  /** Scrolls so that `place` stands under the top of the view again. */
  function putBack(place: Place): void {
    const box = boxIn(place.element, scale());
    scrollTo(pane.scrollTop + box.top + place.share * box.height - contentEdge(pane));
  }

  /**
   * Lays out everything near the view at once (a target just scrolled to),
   * `keep` putting what must stay back in place after each part.
   */
  function layOutAround(keep?: () => void): void {
    for (let parts = 0; parts < 200 && !disposed; parts++) {
      if (!layOutOne(windowNow(true))) break;
      keep?.();
    }
  }

  byPane.set(pane, layout);
  return layout;
}
