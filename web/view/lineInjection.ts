// Numbered lines (code, plain text, one-column CSV) are never inserted whole:
// the first batch covers the restored position with two screens to spare, the
// next ones arrive 1200 at a time as the reader nears the end, and go to line
// inserts just enough to reach its target. Every batch is sanitised before it
// goes in, like any other HTML from a document.
import { sanitizeFragment } from './sanitize';

/** The least number of lines inserted at first. */
export const FIRST_BATCH_MIN = 1200;
/** Lines inserted each time the end comes near. */
export const NEXT_BATCH = 1200;
/** How far ahead of the pane's edge the end of the inserted lines counts as near. */
export const OBSERVER_MARGIN = '1500px';
/** Lines inserted beyond a go-to-line target. */
export const ENSURE_EXTRA = 600;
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

export interface InjectedLines {
  /** Makes sure line `n` (from 1) is inserted: adds n − inserted + 600 lines when it is not. */
  ensure(n: number): void;
  /** Stops watching for the end; the inserted lines stay. */
  dispose(): void;
}

/**
 * Replaces the contents of `container` by a code view of `lines`, inserts the
 * first batch and restores the scroll offset: `initialScrollTop` the first
 * time in this view's life, else the offset the pane had before.
 */
export function injectLines(
  pane: HTMLElement,
  container: HTMLElement,
  lines: readonly string[],
  record: InjectionRecord,
  initialScrollTop: number,
): InjectedLines {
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

  let inserted = 0;
  const insert = (count: number) => {
    const end = Math.min(lines.length, inserted + count);
    if (end <= inserted) return;
    // Each batch in a block of its own that contains its layout: lines put in
    // later then leave the ones already laid out untouched.
    const chunk = doc.createElement('div');
    chunk.className = 'code-chunk';
    chunk.append(sanitizeFragment(lines.slice(inserted, end).join('')));
    view.insertBefore(chunk, sentinel);
    inserted = end;
    record.injected = inserted;
  };

  insert(firstBatchSize(targetLine, rowsPerScreen));
  pane.scrollTop = targetOffset;
  record.injected = inserted;
  record.first = false;

  let observer: IntersectionObserver | null = null;
  const stopWatching = () => {
    observer?.disconnect();
    observer = null;
  };
  if (inserted < lines.length && typeof IntersectionObserver !== 'undefined') {
    observer = new IntersectionObserver(
      (entries) => {
        if (!observer || !entries.some((entry) => entry.isIntersecting)) return;
        insert(NEXT_BATCH);
        if (inserted >= lines.length) {
          stopWatching();
          return;
        }
        // A sentinel still within the margin after the batch would report no
        // new crossing; observing it afresh makes it report where it stands.
        observer.unobserve(sentinel);
        observer.observe(sentinel);
      },
      { root: pane, rootMargin: OBSERVER_MARGIN },
    );
    observer.observe(sentinel);
  } else if (inserted < lines.length) {
    // Without an observer nothing would ever bring the rest: insert it now.
    insert(lines.length - inserted);
  }

  return {
    ensure(n: number) {
      if (inserted >= n) return;
      insert(n - inserted + ENSURE_EXTRA);
      if (inserted >= lines.length) stopWatching();
    },
    dispose: stopWatching,
  };
}
