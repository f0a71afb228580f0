// Numbered lines (code, plain text, one-column CSV) are never inserted whole:
// the first batch covers the first screens, the next ones arrive 1200 at a
// time as the reader nears the end. A far line (go to line, a search match,
// a restored position deep in the file) is not reached by inserting every
// line before it: that held the page for seconds at a time and the web
// process grew past a gigabyte. Its neighbourhood goes in alone, and the
// lines left out between are a blank block of their estimated height, so the
// scroll bar and the offsets stay those of the whole file: a stand-in of the
// lazy layout (lazyLayout.ts), which puts left-out lines near the reader in
// as the reader comes to them, holding the view. Every batch is sanitised
// before it goes in, like any other HTML from a document.
// A line costs the web view far more to lay out than to parse (a batch of
// 1200 held the page for about half a second), so a batch goes in a slice at
// a time, each laid out and painted before the next. The units here are rows:
// a line longer than a row is laid out comes as its numbered row and rows
// that go on with it, each of them a unit that goes in (or is left out) on
// its own, so a long line is laid out only as far as the reader comes.
import { CONTINUATION_ROW } from '../base/codeLines';
import { blockTextsOfHtml } from './blockText';
import { Feed, type LineFeed } from './htmlFeed';
import { lazyLayout, type LazyLayout, type StandIn } from './lazyLayout';
import { listenerSet, type PendingText } from './pendingText';
import { sanitizeFragment } from './sanitize';
import { sliced, type Sliced } from './turns';

export { REST_MS } from './lazyLayout';

/** The least number of lines inserted at first. */
export const FIRST_BATCH_MIN = 1200;
/** Lines inserted each time the end comes near. */
export const NEXT_BATCH = 1200;
/** Lines inserted beyond a go-to-line target, after the screen around it. */
export const ENSURE_EXTRA = 600;
/** Lines, and characters of their HTML, at most in one slice of a batch (at least one line). */
export const SLICE_LINES = 200;
export const SLICE_CHARS = 48_000;
/** Line height assumed before any line was measured, and its lower bound once measured. */
export const DEFAULT_LINE_HEIGHT = 20;
export const MIN_LINE_HEIGHT = 12;
/** Height of a row when counting the rows of one screen, and the count when the pane has no height. */
export const SCREEN_ROW_HEIGHT = 20;
export const FALLBACK_SCREEN_ROWS = 40;
/**
 * Rows that go on with long lines at most in one batch (each holds up to the
 * line bound, 10,000 characters): a file of one huge line is laid out a few
 * screens at a time as the reader nears its end, not a thousand rows at once.
 */
export const CONT_ROWS_PER_BATCH = 8;
/**
 * Lines at most between those inserted and a far target's neighbourhood that
 * go in with it; beyond that they are left out, keeping their height.
 */
export const JOIN_LINES = 200;

/** Kept for a view's whole life: lines in or left out of the current code view, whether any went in yet, and a line's measured height. */
export interface InjectionRecord {
  injected: number;
  first: boolean;
  lineHeight?: number;
}

export function newInjectionRecord(): InjectionRecord {
  return { injected: 0, first: true };
}

/** Lines of the first batch: the target line plus two screens, twice over, and at least 1200. */
export function firstBatchSize(targetLine: number, rowsPerScreen: number): number {
  return Math.max(FIRST_BATCH_MIN, 2 * (targetLine + 2 * rowsPerScreen));
}

/** The end of a slice from line `from` towards `to`: SLICE_LINES lines and SLICE_CHARS characters at most, one line at least. */
export function sliceEnd(lines: readonly string[], from: number, to: number): number {
  const last = Math.min(to, from + SLICE_LINES);
  let end = from;
  let chars = 0;
  while (end < last && (end === from || chars + lines[end].length <= SLICE_CHARS)) chars += lines[end++].length;
  return end;
}

/**
 * The lines `[from, to)` of a left-out run `[gapFrom, gapTo)` of `perLine` px
 * per line whose top stands at `gapTop`, that lie within `[low, high)` (px
 * in the same frame): null when none. At most `most` lines, those nearest
 * `focus` (a px position) first.
 */
export function linesWithin(
  gap: { from: number; to: number; top: number; perLine: number },
  low: number,
  high: number,
  focus: number,
  most: number,
): { from: number; to: number } | null {
  const { perLine } = gap;
  if (perLine <= 0) return null;
  const bottom = gap.top + (gap.to - gap.from) * perLine;
  if (high <= gap.top || low >= bottom) return null;
  let from = gap.from + Math.max(0, Math.floor((low - gap.top) / perLine));
  let to = Math.min(gap.to, gap.from + Math.ceil((high - gap.top) / perLine));
  if (to - from > most) {
    const at = gap.from + Math.floor((focus - gap.top) / perLine);
    from = Math.max(from, Math.min(to - most, at - (most >> 1)));
    to = from + most;
  }
  return to > from ? { from, to } : null;
}

export interface InjectedLines {
  /**
   * Brings line `line` (from 1) into the page with the screen around it and
   * `lookahead` lines after it (and ENSURE_EXTRA more soon after), and
   * answers the element that going to that line lands on: the line, or for
   * a line past the view's bound its truncation note. Null while that is not
   * there (lines still to come), or never will be.
   */
  reach(line: number, lookahead: number): HTMLElement | null;
  /** The rows not yet inserted, one unit per row, for whatever reads the whole text. */
  readonly pending: PendingText;
  /** Stops watching for the end and for the reader; the inserted lines stay. */
  dispose(): void;
}

interface Run {
  from: number;
  to: number;
  element: HTMLElement;
}

const TRUNCATION_NOTE = '<div class="code-truncated"';

/**
 * Replaces the contents of `container` by a code view of `lines`, inserts the
 * first batch and restores the scroll offset: `initialScrollTop` the first
 * time in this view's life, else the offset the pane had before. Lines still
 * arriving (a feed) go in as they come, as far as the batches asked for so
 * far reach; `onMore` is told each time some came or went in. `layout` is the
 * pane's lazy layout (one of its own when absent).
 */
export function injectLines(
  pane: HTMLElement,
  container: HTMLElement,
  lines: readonly string[] | LineFeed,
  record: InjectionRecord,
  initialScrollTop: number,
  onMore?: () => void,
  layout?: LazyLayout,
): InjectedLines {
  const feed = Array.isArray(lines) ? Feed.whole(lines as readonly string[]) : (lines as LineFeed);
  const offsetBefore = pane.scrollTop;
  const previous = container.querySelector(':scope > .code-view');
  // A line's height as the view before this one knew it.
  let lineHeight: number | null =
    record.lineHeight ??
    (previous && record.injected > 0 ? Math.max(MIN_LINE_HEIGHT, previous.scrollHeight / record.injected) : null);

  const doc = container.ownerDocument;
  const view = doc.createElement('div');
  view.className = 'code-view';
  const sentinel = doc.createElement('div');
  sentinel.className = 'code-chunk-sentinel';
  view.append(sentinel);
  container.replaceChildren(view);
  const lazy = layout ?? lazyLayout(pane);

  const rowsPerScreen = Math.ceil(pane.clientHeight / SCREEN_ROW_HEIGHT) || FALLBACK_SCREEN_ROWS;
  const targetOffset = record.first ? initialScrollTop : offsetBefore;

  // The rows that came so far, and how many of the feed's batches they hold.
  // A line longer than a row is laid out comes as its numbered row and rows
  // that go on with it: `cont` holds where those are, in order.
  const all: string[] = [];
  const cont: number[] = [];
  let taken = 0;
  const takeArrived = () => {
    for (; taken < feed.pieces.length; taken++) {
      for (const line of feed.pieces[taken]) {
        if (line.startsWith(CONTINUATION_ROW)) cont.push(all.length);
        all.push(line);
      }
    }
  };
  takeArrived();

  // Lines before `tail` are in the page (in `chunks`) or left out (in `gaps`),
  // both in order; none after it.
  let tail = 0;
  const chunks: Run[] = [];
  const gaps: Run[] = [];
  const tailDone = () => feed.complete && tail >= all.length;
  let disposed = false;
  const changes = listenerSet();

  // A line's height in the code view's own em, so that left-out lines scale
  // with the lines around them when the zoom changes.
  let lineEm: number | null = null;
  const measure = () => {
    if (lineEm !== null) return;
    const first = chunks[0];
    const measured = first ? first.element.getBoundingClientRect().height / (first.to - first.from) : 0;
    if (measured >= MIN_LINE_HEIGHT) {
      lineHeight = measured;
      record.lineHeight = measured;
    }
    lineHeight ??= DEFAULT_LINE_HEIGHT;
    const fontSize = parseFloat(doc.defaultView?.getComputedStyle(view).fontSize ?? '');
    lineEm = fontSize > 0 ? lineHeight / fontSize : 0;
  };
  const setHeight = (gap: Run) => {
    measure();
    const count = gap.to - gap.from;
    gap.element.style.height = lineEm ? `${count * lineEm}em` : `${count * (lineHeight ?? DEFAULT_LINE_HEIGHT)}px`;
  };

  // Each insertion in a block of its own that contains its layout: lines put
  // in later then leave the ones already laid out untouched.
  const chunkOf = (from: number, to: number): HTMLElement => {
    const chunk = doc.createElement('div');
    chunk.className = 'code-chunk';
    chunk.append(sanitizeFragment(all.slice(from, to).join('')));
    return chunk;
  };
  const runIndex = (runs: readonly Run[], unit: number): number => {
    // The last run that starts at or before `unit`, -1 when none.
    let low = 0;
    let high = runs.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (runs[middle].from <= unit) low = middle + 1;
      else high = middle;
    }
    return low - 1;
  };
  const elementOf = (unit: number): Element | null => {
    if (unit < 0 || unit >= tail) return null;
    const run = chunks[runIndex(chunks, unit)];
    return run && unit < run.to ? (run.element.children[unit - run.from] ?? null) : null;
  };

  const appendTail = (end: number) => {
    const run = { from: tail, to: end, element: chunkOf(tail, end) };
    view.insertBefore(run.element, sentinel);
    chunks.push(run);
    tail = end;
    record.injected = tail;
    changes.notify({ from: run.from, to: run.to });
  };

  // A left-out run stands in for its lines: the lazy layout puts in those
  // the window covers, a slice at a time.
  const standInFor = (gap: Run): StandIn => ({
    element: gap.element,
    spans: true,
    layOut(box, window) {
      const index = gaps.indexOf(gap);
      if (index < 0) return null;
      const perLine = box.height / (gap.to - gap.from);
      // Unrested, only lines wholly below the top: nothing above it may move.
      const low = window.rested ? window.low : Math.max(window.low, window.top + perLine);
      const span = linesWithin({ ...gap, top: box.top, perLine }, low, window.high, window.top, SLICE_LINES);
      if (span === null) return null;
      const before = (span.to - span.from) * perLine;
      return { element: fillGap(index, span.from, span.to), before };
    },
  });
  const newGap = (from: number, to: number): Run => {
    const gap = { from, to, element: doc.createElement('div') };
    gap.element.className = 'code-gap';
    setHeight(gap);
    lazy.standIn(gap.element, standInFor(gap));
    return gap;
  };
  /** Leaves the lines from the tail up to `to` out, keeping their height. */
  const leaveOut = (to: number) => {
    const gap = newGap(tail, to);
    view.insertBefore(gap.element, sentinel);
    gaps.push(gap);
    tail = to;
    record.injected = tail;
  };
  /** Puts lines `[from, to)` of the left-out run `gaps[index]` in; answers their block. */
  const fillGap = (index: number, from: number, to: number): HTMLElement => {
    const gap = gaps[index];
    const chunk = { from, to, element: chunkOf(from, to) };
    if (from > gap.from) {
      const before = newGap(gap.from, from);
      gap.element.before(before.element);
      gaps.splice(index, 0, before);
      index += 1;
    }
    gap.element.before(chunk.element);
    chunks.splice(runIndex(chunks, from) + 1, 0, chunk);
    gap.from = to;
    if (gap.from >= gap.to) {
      gap.element.remove();
      gaps.splice(index, 1);
      lazy.standIn(gap.element, null);
    } else setHeight(gap);
    changes.notify({ from, to });
    return chunk.element;
  };

  // Lines asked for at the tail; those not come yet go in when they come.
  // Beyond what goes in at once, the rest go in a slice per frame.
  let wanted = 0;
  let tailRun: Sliced | null = null;
  // Lines for the first screens go in a slice at a time, only until the pane
  // holds the restored position and a screen more: a few long lines fill it
  // alone.
  const screenFull = () => pane.clientHeight > 0 && pane.scrollHeight >= targetOffset + 2 * pane.clientHeight;
  const fillTail = (atOnce: number, untilScreenFull = false) => {
    const goal = Math.min(all.length, wanted);
    const end = Math.min(goal, tail + atOnce);
    if (untilScreenFull && atOnce !== Infinity) {
      while (end > tail && !screenFull()) appendTail(sliceEnd(all, tail, end));
    } else if (end > tail) appendTail(end);
    if (tailRun === null && goal > tail) {
      const run = sliced(
        () => {
          const next = Math.min(all.length, wanted);
          if (next > tail) appendTail(sliceEnd(all, tail, next));
          afterInsert();
          onMore?.();
          return Math.min(all.length, wanted) <= tail;
        },
        { turn: lazy.clock.frame, budgetMs: () => 0, now: lazy.clock.now },
      );
      tailRun = run;
      void run.done.then(() => {
        if (tailRun === run) tailRun = null;
      });
    }
  };
  /** `end`, or earlier: a batch from `from` takes at most CONT_ROWS_PER_BATCH rows going on with long lines. */
  const batchEnd = (from: number, end: number): number => {
    let low = 0;
    let high = cont.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (cont[middle] < from) low = middle + 1;
      else high = middle;
    }
    const limit = cont[low + CONT_ROWS_PER_BATCH];
    return limit === undefined ? end : Math.min(end, limit);
  };
  const want = (end: number, atOnce: number, untilScreenFull = false) => {
    wanted = Math.max(wanted, end);
    fillTail(atOnce, untilScreenFull);
  };

  /**
   * Line `unit` (from 0) with a screen before it and `after` lines after it:
   * into the left-out run that holds it, or at the tail, leaving out the
   * lines between when they are many.
   */
  const bringNear = (unit: number, after: number) => {
    if (unit >= all.length || elementOf(unit) !== null) return;
    const start = Math.max(0, unit - rowsPerScreen);
    const end = Math.min(all.length, unit + after + 1);
    if (unit < tail) {
      const index = runIndex(gaps, unit);
      const gap = gaps[index];
      fillGap(index, Math.max(gap.from, start), Math.min(gap.to, end));
    } else {
      if (start - tail > JOIN_LINES) leaveOut(start);
      want(end, end - tail);
      afterInsert();
    }
    // The left-out lines around it go in once the pane rests there.
    lazy.look(true);
  };

  // The first screens. A restored position far down has its own screen put
  // in, the lines before it left out; it is found with the height of a line
  // measured on the first screen.
  const screenRows = 2 * rowsPerScreen;
  let restoring: number | null = null;
  if (targetOffset > 0 && lineHeight === null && all.length > screenRows) {
    appendTail(screenRows);
    measure();
  }
  const firstLine = Math.ceil(targetOffset / (lineHeight ?? DEFAULT_LINE_HEIGHT));
  if (firstLine - rowsPerScreen - tail > JOIN_LINES) {
    restoring = firstLine;
    want(tail, 0);
  } else {
    // The restored position and a screen more go in at once, the rest of the
    // first batch once they are shown.
    want(batchEnd(tail, firstBatchSize(firstLine, rowsPerScreen)), firstLine + screenRows - tail, true);
  }
  const restoreFar = () => {
    if (restoring === null || (all.length <= restoring + screenRows && !feed.complete)) return;
    const line = Math.min(restoring, Math.max(0, all.length - 1));
    restoring = null;
    leaveOut(Math.max(tail, line - rowsPerScreen));
    want(line + screenRows, line + screenRows - tail, true);
    pane.scrollTop = targetOffset;
  };
  restoreFar();
  pane.scrollTop = targetOffset;
  record.first = false;

  // The end of the lines in: when it comes within the margin, the next batch.
  let watching = false;
  const stopWatching = () => {
    if (watching) lazy.unwatch(sentinel);
    watching = false;
  };
  // A sentinel still within the margin after a batch would report no new
  // crossing; observing it afresh makes it report where it stands.
  function afterInsert() {
    if (tailDone()) stopWatching();
    else if (watching) lazy.lookAgain(sentinel);
  }
  const canObserve = typeof IntersectionObserver !== 'undefined';
  if (!tailDone() && canObserve) {
    watching = true;
    lazy.watch(sentinel, {
      near(isNear) {
        // A batch still going in asks again once it is in; so does a far position still waiting for its lines.
        if (!isNear || !watching || restoring !== null || tail < Math.min(wanted, all.length)) return;
        want(batchEnd(tail, tail + NEXT_BATCH), 0);
      },
    });
  } else if (!canObserve) {
    // Without an observer nothing would ever bring the rest: insert it now.
    wanted = Infinity;
    fillTail(Infinity);
  }

  const stopListening = feed.complete
    ? () => undefined
    : feed.listen(() => {
        takeArrived();
        // Lines the first screen still lacks go in at once.
        const before = tail;
        restoreFar();
        fillTail(Math.max(0, firstLine + screenRows - tail), true);
        if (tail > before) afterInsert();
        onMore?.();
        changes.notify();
      });

  // Whether the last line is the note that the file has more lines than shown.
  const truncated = () => feed.complete && all.length > 0 && all[all.length - 1].startsWith(TRUNCATION_NOTE);
  /** The row of line `line` (from 1) that bears its number, counted from 0. */
  const rowOfLine = (line: number): number => {
    // The rows going on with earlier lines: those before which fewer than `line` numbered rows stand.
    let low = 0;
    let high = cont.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (cont[middle] - middle <= line - 1) low = middle + 1;
      else high = middle;
    }
    return line - 1 + low;
  };
  const reach = (line: number, lookahead: number): HTMLElement | null => {
    if (line < 1) return null;
    const numbered = all.length - cont.length - (truncated() ? 1 : 0);
    const unit = line <= numbered ? rowOfLine(line) : truncated() ? all.length - 1 : -1;
    if (unit < 0) return null;
    bringNear(unit, lookahead);
    const element = elementOf(unit) as HTMLElement | null;
    // When nothing is left out after it, more lines after it come a slice per frame.
    const lastGap = gaps[gaps.length - 1];
    if (element !== null && (lastGap === undefined || lastGap.to <= unit)) want(batchEnd(unit + 1, unit + 1 + lookahead + ENSURE_EXTRA), 0);
    return element;
  };

  // Each line's texts are read once: a search per keystroke walks them again.
  const texts: (string[] | undefined)[] = [];
  const pending: PendingText = {
    get inserted() {
      return tail;
    },
    get complete() {
      return feed.complete;
    },
    textsOf(unit) {
      if (unit < 0 || unit >= all.length) return null;
      return (texts[unit] ??= blockTextsOfHtml(all[unit]));
    },
    // A line stepped to by the search comes in with the screen around it.
    insertThrough(unit) {
      return new Promise<void>((resolve) => {
        const check = () => {
          if (!disposed && elementOf(unit) === null) {
            bringNear(unit, rowsPerScreen);
            if (!disposed && elementOf(unit) === null && !(feed.complete && unit >= all.length)) return false;
          }
          stop();
          resolve();
          return true;
        };
        const stop = changes.subscribe(check);
        check();
      });
    },
    subscribe: changes.subscribe,
    elementOf,
  };

  return {
    reach,
    pending,
    dispose() {
      disposed = true;
      stopListening();
      stopWatching();
      for (const gap of gaps) lazy.standIn(gap.element, null);
      if (!layout) lazy.dispose();
      tailRun?.cancel();
      tailRun = null;
      changes.notify();
    },
  };
}
