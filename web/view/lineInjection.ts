// Numbered lines (code, plain text, one-column CSV) are never inserted whole:
// the first batch covers the restored position with two screens to spare, the
// next ones arrive 1200 at a time as the reader nears the end, and go to line
// inserts just enough to reach its target. Every batch is sanitised before it
// goes in, like any other HTML from a document.
// A line costs the web view far more to lay out than to parse (a batch of
// 1200 held the page for about half a second), so a batch goes in a slice at
// a time, each laid out and painted before the next: the first screen at
// once, the rest of its batch after it has been shown.
import { Feed, type LineFeed } from './htmlFeed';
import { listenerSet, textNodesOfHtml, type PendingText } from './pendingText';
import { sanitizeFragment } from './sanitize';
import { afterFrame, later } from './turns';

/** The least number of lines inserted at first. */
export const FIRST_BATCH_MIN = 1200;
/** Lines inserted each time the end comes near. */
export const NEXT_BATCH = 1200;
/** How far ahead of the pane's edge the end of the inserted lines counts as near. */
export const OBSERVER_MARGIN = '1500px';
/** Lines inserted beyond a go-to-line target. */
export const ENSURE_EXTRA = 600;
/** Lines inserted at once for go to line; more asked for go in NEXT_BATCH per task. */
export const AT_ONCE = 5_000;
/** Lines, and characters of their HTML, at most in one slice of a batch (at least one line). */
export const SLICE_LINES = 200;
export const SLICE_CHARS = 48_000;
/** Line height assumed before any line was measured, and its lower bound once measured. */
export const DEFAULT_LINE_HEIGHT = 20;
export const MIN_LINE_HEIGHT = 12;
/** Height of a row when counting the rows of one screen, and the count when the pane has no height. */
export const SCREEN_ROW_HEIGHT = 20;
export const FALLBACK_SCREEN_ROWS = 40;

/** Kept for a view's whole life: lines in the current code view, and whether any went in yet. */
export interface InjectionRecord {
  injected: number;
  first: boolean;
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

export interface InjectedLines {
  /** Makes sure line `n` (from 1) is inserted: adds n − inserted + 600 lines when it is not. */
  ensure(n: number): void;
  /** The lines not yet inserted, one unit per line, for whatever reads the whole text. */
  readonly pending: PendingText;
  /** Stops watching for the end; the inserted lines stay. */
  dispose(): void;
}

/**
 * Replaces the contents of `container` by a code view of `lines`, inserts the
 * first batch and restores the scroll offset: `initialScrollTop` the first
 * time in this view's life, else the offset the pane had before. Lines still
 * arriving (a feed) go in as they come, as far as the batches asked for so
 * far reach; `onMore` is told each time some came.
 */
export function injectLines(
  pane: HTMLElement,
  container: HTMLElement,
  lines: readonly string[] | LineFeed,
  record: InjectionRecord,
  initialScrollTop: number,
  onMore?: () => void,
): InjectedLines {
  const feed = Array.isArray(lines) ? Feed.whole(lines as readonly string[]) : (lines as LineFeed);
  const offsetBefore = pane.scrollTop;
  const previous = container.querySelector(':scope > .code-view');
  const lineHeight =
    previous && record.injected > 0
      ? Math.max(MIN_LINE_HEIGHT, previous.scrollHeight / record.injected)
      : DEFAULT_LINE_HEIGHT;

  const doc = container.ownerDocument;
  const view = doc.createElement('div');
  view.className = 'code-view';
  const sentinel = doc.createElement('div');
  sentinel.className = 'code-chunk-sentinel';
  view.append(sentinel);
  container.replaceChildren(view);

  const rowsPerScreen = Math.ceil(pane.clientHeight / SCREEN_ROW_HEIGHT) || FALLBACK_SCREEN_ROWS;
  const targetOffset = record.first ? initialScrollTop : offsetBefore;
  const targetLine = Math.ceil(targetOffset / lineHeight);

  // The lines that came so far, and how many of the feed's batches they hold.
  const all: string[] = [];
  let taken = 0;
  const takeArrived = () => {
    for (; taken < feed.pieces.length; taken++) for (const line of feed.pieces[taken]) all.push(line);
  };
  takeArrived();
  const allIn = () => feed.complete && inserted >= all.length;

  let inserted = 0;
  // Lines asked for so far; those not come yet go in when they come. Beyond
  // what goes in at once, the rest go in a slice per frame, or, while go to
  // line waits for its target, NEXT_BATCH per task.
  let wanted = 0;
  let hurry = false;
  let disposed = false;
  const changes = listenerSet();
  let nextGo: (() => void) | null = null;
  let nextGoHurried = false;
  // Each slice in a block of its own that contains its layout: lines put in
  // later then leave the ones already laid out untouched.
  const insertThrough = (end: number) => {
    const chunk = doc.createElement('div');
    chunk.className = 'code-chunk';
    chunk.append(sanitizeFragment(all.slice(inserted, end).join('')));
    view.insertBefore(chunk, sentinel);
    inserted = end;
    record.injected = inserted;
    if (inserted >= wanted) hurry = false;
    changes.notify();
  };
  // Lines for the screen go in a slice at a time, only until the pane holds
  // the restored position and a screen more: a few long lines fill it alone.
  const screenFull = () => pane.clientHeight > 0 && pane.scrollHeight >= targetOffset + 2 * pane.clientHeight;
  const fill = (atOnce: number) => {
    const end = Math.min(all.length, wanted, inserted + atOnce);
    if (!hurry && atOnce !== Infinity) {
      while (end > inserted && !screenFull()) insertThrough(sliceEnd(all, inserted, end));
    } else if (end > inserted) insertThrough(end);
    if (nextGo === null && Math.min(all.length, wanted) > inserted) {
      nextGoHurried = hurry;
      nextGo = (hurry ? later : afterFrame)(() => {
        nextGo = null;
        const goal = Math.min(all.length, wanted);
        if (goal > inserted) insertThrough(hurry ? Math.min(goal, inserted + NEXT_BATCH) : sliceEnd(all, inserted, goal));
        fill(0);
        afterInsert();
        onMore?.();
      });
    }
  };
  const insert = (count: number, atOnce: number) => {
    wanted = Math.max(wanted, inserted + count);
    fill(atOnce);
  };

  // The restored position and a screen more go in at once, the rest of the
  // first batch once they are shown.
  const screenEnd = targetLine + 2 * rowsPerScreen;
  insert(firstBatchSize(targetLine, rowsPerScreen), screenEnd);
  pane.scrollTop = targetOffset;
  record.injected = inserted;
  record.first = false;

  let observer: IntersectionObserver | null = null;
  const stopWatching = () => {
    observer?.disconnect();
    observer = null;
  };
  // A sentinel still within the margin after a batch would report no new
  // crossing; observing it afresh makes it report where it stands.
  const watchAgain = () => {
    if (!observer) return;
    observer.unobserve(sentinel);
    observer.observe(sentinel);
  };
  const afterInsert = () => {
    if (allIn()) stopWatching();
    else watchAgain();
  };
  const canObserve = typeof IntersectionObserver !== 'undefined';
  if (!allIn() && canObserve) {
    observer = new IntersectionObserver(
      (entries) => {
        // A batch still going in asks again once it is in.
        if (!observer || inserted < wanted || !entries.some((entry) => entry.isIntersecting)) return;
        insert(NEXT_BATCH, 0);
      },
      { root: pane, rootMargin: OBSERVER_MARGIN },
    );
    observer.observe(sentinel);
  } else if (!canObserve) {
    // Without an observer nothing would ever bring the rest: insert it now.
    wanted = Infinity;
    fill(Infinity);
  }

  const stopListening = feed.complete
    ? () => undefined
    : feed.listen(() => {
        takeArrived();
        // Lines the first screen still lacks, or go to line waits for, go in at once.
        const before = inserted;
        fill(hurry ? AT_ONCE : Math.max(0, screenEnd - inserted));
        if (inserted > before) afterInsert();
        onMore?.();
        changes.notify();
      });

  const ensure = (n: number) => {
    if (inserted >= n) return;
    // Asked again while its lines are still going in, nothing more is done.
    if (hurry && wanted >= n + ENSURE_EXTRA) return;
    hurry = true;
    // A slice waiting for the next frame gives way to batches in the next tasks.
    if (nextGo !== null && !nextGoHurried) {
      nextGo();
      nextGo = null;
    }
    insert(n - inserted + ENSURE_EXTRA, AT_ONCE);
    if (allIn()) stopWatching();
  };

  // Each line's texts are read once: a search per keystroke walks them again.
  const texts: (string[] | undefined)[] = [];
  const pending: PendingText = {
    get inserted() {
      return inserted;
    },
    textsOf(unit) {
      if (unit < 0 || unit >= all.length) return null;
      return (texts[unit] ??= textNodesOfHtml(all[unit]));
    },
    // The lines go in as go to line brings them: a batch per task beyond the
    // first few thousand, so the page answers in between.
    insertThrough(unit) {
      return new Promise<void>((resolve) => {
        const check = () => {
          if (!disposed && inserted <= unit && !allIn()) return false;
          stop();
          resolve();
          return true;
        };
        const stop = changes.subscribe(check);
        if (!check()) ensure(unit + 1);
      });
    },
    subscribe: changes.subscribe,
  };

  return {
    ensure,
    pending,
    dispose() {
      disposed = true;
      stopListening();
      stopWatching();
      nextGo?.();
      nextGo = null;
      changes.notify();
    },
  };
}
