// Numbered lines (code, plain text, one-column CSV) are never inserted whole:
// the first batch covers the restored position with two screens to spare, the
// next ones arrive 1200 at a time as the reader nears the end, and go to line
// inserts just enough to reach its target. Every batch is sanitised before it
// goes in, like any other HTML from a document.
import { Feed, type LineFeed } from './htmlFeed';
import { listenerSet, textNodesOfHtml, type PendingText } from './pendingText';
import { sanitizeFragment } from './sanitize';

/** The least number of lines inserted at first. */
export const FIRST_BATCH_MIN = 1200;
/** Lines inserted each time the end comes near. */
export const NEXT_BATCH = 1200;
/** How far ahead of the pane's edge the end of the inserted lines counts as near. */
export const OBSERVER_MARGIN = '1500px';
/** Lines inserted beyond a go-to-line target. */
export const ENSURE_EXTRA = 600;
/** Lines inserted at once after the first batch; more asked for go in NEXT_BATCH per task. */
export const AT_ONCE = 5_000;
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

function laterTask(task: () => void): () => void {
  const timer = setTimeout(task, 0);
  return () => clearTimeout(timer);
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
  // Lines asked for so far; those not come yet go in when they come, and
  // beyond `limit` at once the rest go in a batch per task.
  let wanted = 0;
  let disposed = false;
  const changes = listenerSet();
  let nextBatch: (() => void) | null = null;
  const fill = (limit: number = AT_ONCE) => {
    const end = Math.min(all.length, wanted, inserted + limit);
    if (end > inserted) {
      // Each batch in a block of its own that contains its layout: lines put in
      // later then leave the ones already laid out untouched.
      const chunk = doc.createElement('div');
      chunk.className = 'code-chunk';
      chunk.append(sanitizeFragment(all.slice(inserted, end).join('')));
      view.insertBefore(chunk, sentinel);
      inserted = end;
      record.injected = inserted;
      changes.notify();
    }
    if (nextBatch === null && Math.min(all.length, wanted) > inserted) {
      nextBatch = laterTask(() => {
        nextBatch = null;
        fill(NEXT_BATCH);
        afterInsert();
        onMore?.();
      });
    }
  };
  const insert = (count: number, limit?: number) => {
    wanted = Math.max(wanted, inserted + count);
    fill(limit);
  };

  // The first batch goes in whole, so that the restored position is there.
  insert(firstBatchSize(targetLine, rowsPerScreen), Infinity);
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
        if (!observer || !entries.some((entry) => entry.isIntersecting)) return;
        const before = inserted;
        insert(NEXT_BATCH);
        if (allIn()) stopWatching();
        else if (inserted > before) watchAgain();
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
        const before = inserted;
        fill();
        if (inserted > before) afterInsert();
        onMore?.();
        changes.notify();
      });

  const ensure = (n: number) => {
    // Asked again while its lines are still going in, nothing more is done.
    if (inserted >= n || wanted >= n + ENSURE_EXTRA) return;
    insert(n - inserted + ENSURE_EXTRA);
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
      nextBatch?.();
      nextBatch = null;
      changes.notify();
    },
  };
}
