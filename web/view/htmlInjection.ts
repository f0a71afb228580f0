// A large rendered document is not sanitised and inserted in one go: that
// holds the page for seconds, during which no click, key or scroll is
// answered. The HTML is cut between its top-level blocks; the first pieces go
// in at once (enough to fill the restored position and a screen more), the
// rest a few at a time between tasks, each sanitised before it goes in. A long
// table is cut between its rows, in smaller groups: a row costs far more to
// lay out than its few characters suggest. A long list (the notes that close
// a document of 30,000 footnotes: one element of a megabyte, which took 1.6 s
// to sanitise) is cut between its items the same way.
import { depthAfter, TAG } from '../base/htmlScan';
import { Feed, type HtmlFeed } from './htmlFeed';
import { blockTextsOfHtml } from './blockText';
import { listenerSet, type PendingText } from './pendingText';
import { sanitizeFragment } from './sanitize';
import { estimateSize } from './lazyFormulas';
import { FOLD_MARGIN_PX, SECTION_CLASS, type SectionFolds } from './sectionFolds';
import { afterFrame, later as nextTask, sliced, type Sliced } from './turns';

/** Characters of HTML at least in the first piece. */
export const FIRST_CHUNK_CHARS = 24_000;
/** Characters of HTML in each later piece. */
export const CHUNK_CHARS = 32_000;
/** Characters of HTML in each group of a long table's rows or a long list's items. */
export const ROW_CHUNK_CHARS = 6_000;
/** Milliseconds of insertion before the page gets its turn again (and lays out what went in). */
export const SLICE_BUDGET_MS = 12;
/** The most milliseconds of insertion in one go, however long the page's turns have grown. */
export const MAX_SLICE_BUDGET_MS = 50;
/**
 * Milliseconds of insertion in one go while a piece further on is waited
 * for (a search landing on a match in it): what goes in meanwhile is folded,
 * never laid out, so the page's turn between slices costs little and longer
 * slices bring the piece sooner, each task still short enough for a key or
 * a click to be answered soon.
 */
export const HURRY_BUDGET_MS = 60;

/**
 * How long the next slice inserts, given how long the page's own turn took
 * since the last one (`gapMs`: layout, paint, input). Each frame lays out the
 * whole document again at some cost, so with a fixed slice a long document
 * would spend ever less of its time going in: the slice grows with the turn,
 * within bounds, so that insertion keeps a share of the time.
 */
export function sliceBudget(gapMs: number): number {
  return Math.min(MAX_SLICE_BUDGET_MS, Math.max(SLICE_BUDGET_MS, gapMs));
}

/**
 * Cuts `html` into pieces of about `size` characters (the first of about
 * `firstSize`), only where no element is open, so that each piece parses to
 * the same top-level nodes as it does within the whole; a table, and any
 * element larger than a piece, starts a new piece. Raw HTML that leaves
 * an element open (or closes one twice) only means fewer cuts from there on.
 */
export function splitTopLevel(html: string, size: number, firstSize: number = size): string[] {
  return [...topLevelPieces(html, size, firstSize)];
}

/** As `splitTopLevel`, one piece at a time: the document is only scanned as far as it is inserted. */
export function* topLevelPieces(html: string, size: number, firstSize: number = size): Generator<string> {
  const tag = new RegExp(TAG.source, 'g');
  let start = 0;
  let depth = 0;
  let want = firstSize;
  // Where the top-level element being scanned began.
  let elementStart = 0;
  for (let match = tag.exec(html); match; match = tag.exec(html)) {
    if (match[2] === undefined) continue; // a comment
    if (depth === 0 && match[1] !== '/') {
      elementStart = match.index;
      if (match[2].toLowerCase() === 'table' && match.index > start) {
        // A table starts a piece of its own, so that a long one can be cut between its rows.
        yield html.slice(start, match.index);
        start = match.index;
        want = size;
      }
    }
    const after = depthAfter(html, tag, match, depth);
    if (after === null) break;
    depth = after;
    if (depth !== 0) continue;
    if (tag.lastIndex - elementStart > size && elementStart > start) {
      // So does an element larger than a piece (a long list), so that it can be cut between its items.
      yield html.slice(start, elementStart);
      start = elementStart;
      want = size;
    }
    let end = tag.lastIndex;
    if (end - start < want) continue;
    if (html[end] === '\n') end++;
    yield html.slice(start, end);
    start = end;
    want = size;
    tag.lastIndex = end;
  }
  if (start < html.length) yield html.slice(start);
}

/**
 * A piece of the document, or (`rows`) more rows for the body of the table
 * inserted last, or more items for the list a piece with `items` ended with.
 */
export interface HtmlPiece {
  html: string;
  rows: boolean;
  /** The piece ends with a list whose further items come as `rows` pieces. */
  items?: boolean;
  /** The piece begins a new paper (papers only). */
  paper?: boolean;
}

/**
 * How a document is laid out as papers (office documents): its HTML is cut
 * into parts, each part either beginning a paper (`heading`) or going on with
 * the one before; every paper is a `div` of `className` holding its parts.
 */
export interface PaperLayout {
  className: string;
  split(html: string): Array<{ html: string; heading: boolean }>;
}

const TABLE_END = /<\/tbody>\s*<\/table>\s*$/;
// A list, alone or as the only child of a section or division (the footnotes).
const LIST_START = /^(?:<(section|div)\b(?:[^>"']|"[^"]*"|'[^']*')*>\s*)?<(ol|ul)\b(?:[^>"']|"[^"]*"|'[^']*')*>/i;

/** Whether `html` from `from` to `to` is whole elements and text, closing nothing opened before. */
function isOwnContent(html: string, from: number, to: number): boolean {
  const tag = new RegExp(TAG.source, 'g');
  tag.lastIndex = from;
  let depth: number | null = 0;
  for (let match = tag.exec(html); match && match.index < to; match = tag.exec(html)) {
    if (match[1] === '/' && depth === 0) return false;
    depth = depthAfter(html, tag, match, depth);
    if (depth === null || tag.lastIndex > to) return false;
  }
  return depth === 0;
}

/**
 * Where the run of rows (a table's body) or items (a list's) of a piece that
 * is one table or one list lies: [open, end) in `piece`; null for anything else.
 */
function itemRun(piece: string): { open: number; end: number; list: boolean } | null {
  if (/^<table[\s>]/i.test(piece)) {
    const body = piece.indexOf('<tbody>');
    const end = body >= 0 ? piece.search(TABLE_END) : -1;
    return end < 0 ? null : { open: body + '<tbody>'.length, end, list: false };
  }
  const start = LIST_START.exec(piece);
  if (!start) return null;
  const close = new RegExp('</' + start[2] + '>\\s*' + (start[1] ? '</' + start[1] + '>\\s*' : '') + '$', 'i').exec(piece);
  if (!close || close.index < start[0].length || !isOwnContent(piece, start[0].length, close.index)) return null;
  return { open: start[0].length, end: close.index, list: true };
}

/**
 * As `splitTopLevel`, with a long table (a CSV, a big Markdown table) cut
 * further between its body rows, in groups of about `rowSize` characters: its
 * first piece is the table with the first rows, the next ones hold only rows.
 * A long list is cut between its items in the same way.
 */
export function splitPieces(
  html: string,
  size: number,
  firstSize: number = size,
  rowSize: number = ROW_CHUNK_CHARS,
): HtmlPiece[] {
  return [...pieceStream(html, size, firstSize, rowSize)];
}

/** As `splitPieces`, one piece at a time. */
export function* pieceStream(
  html: string,
  size: number,
  firstSize: number = size,
  rowSize: number = ROW_CHUNK_CHARS,
): Generator<HtmlPiece> {
  let first = true;
  for (const piece of topLevelPieces(html, size, firstSize)) {
    const want = first ? firstSize : size;
    first = false;
    const run = piece.length > size ? itemRun(piece) : null;
    if (run === null) {
      yield { html: piece, rows: false };
      continue;
    }
    const { open, end } = run;
    const groups = topLevelPieces(piece.slice(open, end), rowSize, Math.min(rowSize, Math.max(0, want - open)));
    const head = groups.next();
    const opening = piece.slice(0, open) + (head.done ? '' : head.value) + piece.slice(end);
    yield run.list ? { html: opening, rows: false, items: true } : { html: opening, rows: false };
    for (const group of groups) yield { html: group, rows: true };
  }
}

/** The list `element` is or ends with (the footnotes' section ends with theirs); null when none. */
function listAtEnd(element: Element | null): HTMLElement | null {
  const list = element instanceof HTMLOListElement || element instanceof HTMLUListElement ? element : element?.lastElementChild;
  return list instanceof HTMLOListElement || list instanceof HTMLUListElement ? list : null;
}

export interface InjectedHtml {
  /** True once every piece is in. */
  readonly done: boolean;
  /** Inserts every piece still waiting, now. */
  flush(): void;
  /** The pieces not yet inserted, one unit per piece, for whatever reads the whole text. */
  readonly pending: PendingText;
  /** Stops inserting; the pieces already in stay. */
  dispose(): void;
}

export interface InjectHtmlOptions {
  /** The first pieces go in at once until the pane's content is at least this tall. */
  minHeight: number;
  /** Called once every piece is in (at once when it all went in at first). */
  onDone: () => void;
  /** Called each time another piece of a render still arriving comes in. */
  onMore?: () => void;
  /** Called when a piece of the render came again with other HTML and took its old place. */
  onReplaced?: () => void;
  /** Puts each piece in as a section of its own, folded by these when far from the view (not with papers). */
  folds?: SectionFolds;
  /** Piece sizes, `FIRST_CHUNK_CHARS`, `CHUNK_CHARS` and `ROW_CHUNK_CHARS` by default. */
  firstChars?: number;
  chunkChars?: number;
  rowChars?: number;
  /** Runs a task later; `setTimeout` by default. */
  later?: (task: () => void) => () => void;
  /** Runs the first later task: after the next frame by default, so the first screens show before more goes in. */
  afterFrame?: (task: () => void) => () => void;
  /**
   * Lays the document out as papers: each paper's content is cut and
   * inserted like a document of its own, a long table of it between rows.
   * The first part begins a paper, heading or not.
   */
  papers?: PaperLayout;
}

/**
 * Replaces the contents of `container` by `html`, sanitised, in pieces. A feed
 * still receiving the render's pieces is inserted as they arrive: the first
 * screen as soon as it is there, the rest between tasks.
 */
export function injectHtml(
  pane: HTMLElement,
  container: HTMLElement,
  html: string | HtmlFeed,
  options: InjectHtmlOptions,
): InjectedHtml {
  const feed = typeof html === 'string' ? Feed.whole(html) : html;
  const chunkChars = options.chunkChars ?? CHUNK_CHARS;
  const rowChars = options.rowChars ?? ROW_CHUNK_CHARS;
  // Every piece cut from the feed so far, kept for the pending text: the feed's
  // pieces are cut in order, as far as anything has asked. The one at `next`
  // goes in next; `coming` is null once all that came is in. For each, the
  // feed's piece it was cut from, and the nodes it put into the container.
  const pieces: HtmlPiece[] = [];
  const origin: number[] = [];
  const placed: Node[][] = [];
  // Each piece's texts are read once: a search per keystroke walks them again.
  const texts: (string[] | undefined)[] = [];
  let taken = 0;
  let cuts: Generator<HtmlPiece> | null = null;
  // Whether a paper was begun by the pieces cut so far.
  let paperBegun = false;
  function* paperPieces(html: string, firstSize: number): Generator<HtmlPiece> {
    const layout = options.papers as PaperLayout;
    for (const part of layout.split(html)) {
      const begins = part.heading || !paperBegun;
      paperBegun = true;
      let head = true;
      for (const piece of pieceStream(part.html, chunkChars, firstSize, rowChars)) {
        yield head && begins ? { ...piece, paper: true } : piece;
        head = false;
        firstSize = chunkChars;
      }
    }
  }
  const cutsOf = (index: number): Generator<HtmlPiece> => {
    const first = index === 0 ? (options.firstChars ?? FIRST_CHUNK_CHARS) : chunkChars;
    const html = feed.pieces[index];
    return options.papers ? paperPieces(html, first) : pieceStream(html, chunkChars, first, rowChars);
  };
  const pieceAt = (index: number): HtmlPiece | null => {
    while (pieces.length <= index) {
      const step = cuts?.next();
      if (step && !step.done) {
        pieces.push(step.value);
        origin.push(taken - 1);
        continue;
      }
      cuts = null;
      if (taken >= feed.pieces.length) return null;
      cuts = cutsOf(taken++);
    }
    return pieces[index];
  };
  let next = 0;
  let coming: HtmlPiece | null = pieceAt(0);
  // Takes up what came since `coming` was last found empty.
  const refill = () => {
    coming = pieceAt(next);
  };
  const changes = listenerSet();
  const later = options.later ?? nextTask;
  // The insertion in slices under way, if any.
  let run: Sliced | null = null;
  let disposed = false;
  let finished = false;
  // The table body or list that later rows or items go into.
  let rowsInto: HTMLElement | null = null;
  // Where pieces go: the container, or the paper begun last.
  let into: HTMLElement = container;

  // Puts a fragment in before `before` (at the end of `into` when null);
  // returns the nodes it put in.
  const put = (fragment: DocumentFragment, before: Node | null): Node[] => {
    const nodes = [...fragment.childNodes];
    if (before) before.parentNode?.insertBefore(fragment, before);
    else into.append(fragment);
    return nodes;
  };

  const folds = options.papers ? null : (options.folds ?? null);
  // Whether what goes in now lies far below the view: it then goes in
  // folded, not laid out until the reader nears it.
  let far = false;
  // The piece something waits to see in the page (`insertThrough`): until it
  // is in, pieces go in folded, in longer slices.
  let wanted = -1;
  // The section whose table still takes rows.
  let openSection: HTMLElement | null = null;
  const settleOpen = () => {
    if (openSection) folds?.settle(openSection);
    openSection = null;
  };

  // Puts one piece in; returns the nodes it put in (none for rows of a table
  // already in). `whole`: the rest of its feed piece goes in with it, so no
  // table of it waits for rows.
  const insertPiece = (piece: HtmlPiece, before: Node | null, whole = false): Node[] => {
    if (piece.paper && options.papers) {
      const paper = document.createElement('div');
      paper.className = options.papers.className;
      container.append(paper);
      into = paper;
      rowsInto = null;
    }
    if (piece.rows) {
      // Sanitised within an element like the one they go into, so that they parse as they would there.
      const list = rowsInto instanceof HTMLOListElement || rowsInto instanceof HTMLUListElement ? rowsInto.localName : null;
      const fragment = sanitizeFragment(list ? `<${list}>${piece.html}</${list}>` : '<table><tbody>' + piece.html + '</tbody></table>');
      const body = list ? fragment.firstElementChild : fragment.querySelector('tbody');
      if (rowsInto && body) {
        rowsInto.append(...body.childNodes);
        if (openSection) folds?.grow(openSection, piece.html.length);
        return [];
      }
      return put(fragment, before);
    }
    const fragment = sanitizeFragment(piece.html);
    const last = fragment.lastElementChild;
    rowsInto = last instanceof HTMLTableElement ? (last.tBodies[0] ?? null) : piece.items ? listAtEnd(last) : null;
    if (!folds) return put(fragment, before);
    const size = estimateSize(piece.html, fragment);
    const section = container.ownerDocument.createElement('div');
    section.className = SECTION_CLASS;
    section.append(fragment);
    const holder = container.ownerDocument.createDocumentFragment();
    holder.append(section);
    const nodes = put(holder, before);
    if (whole) {
      folds.add(section, false, size);
      return nodes;
    }
    settleOpen();
    folds.add(section, rowsInto !== null, size, far);
    if (rowsInto !== null) openSection = section;
    return nodes;
  };

  const insertNext = () => {
    const piece = coming;
    if (piece === null) return;
    placed[next] = insertPiece(piece, null);
    next += 1;
    refill();
    changes.notify();
  };

  // A piece of the feed that came again with other HTML (a document's head,
  // rendered again once the definitions it uses are known): what of it is in
  // the page goes, and its new HTML goes in at once in its place. (Papers
  // never come again.)
  const replacePiece = (index: number) => {
    const from = origin.indexOf(index);
    if (from < 0 || options.papers) return; // not cut yet: it is cut from its new HTML when its turn comes
    if (taken - 1 === index) cuts = null;
    let to = from;
    while (to < pieces.length && origin[to] === index) to++;
    const fresh = [...cutsOf(index)];
    const inserted = Math.max(0, Math.min(next, to) - from);
    if (inserted > 0) {
      const old = placed.slice(from, from + inserted).flat();
      const before = old.length > 0 ? old[old.length - 1].nextSibling : null;
      for (const node of old) {
        if (node instanceof HTMLElement) folds?.remove(node);
        if (node === openSection) openSection = null;
        node.parentNode?.removeChild(node);
      }
      // Rows still to come belong to a table of a later piece, when one is in.
      const laterTable = next > to ? rowsInto : null;
      rowsInto = null;
      const nodes = fresh.map((piece) => insertPiece(piece, before, true));
      if (next > to) rowsInto = laterTable;
      placed.splice(from, to - from, ...nodes);
      next = next - Math.min(next, to) + from + fresh.length;
    } else {
      placed.splice(from, to - from, ...fresh.map(() => []));
    }
    pieces.splice(from, to - from, ...fresh);
    origin.splice(from, to - from, ...fresh.map(() => index));
    texts.splice(from, to - from, ...fresh.map(() => undefined));
    refill();
    options.onReplaced?.();
  };
  // Each check of the height lays the document out, which grows dearer with
  // every piece in; so it is checked only until the first screens are full.
  let screenFull = false;
  // Sections that go in on the way to a position far down are folded as
  // soon as they are measured, so they are never all laid out together.
  const viewTop = options.minHeight - pane.clientHeight;
  const insertOnTheWay = () => {
    insertNext();
    if (folds && viewTop > 0) for (const node of placed[next - 1] ?? []) if (node instanceof HTMLElement) folds.foldAbove(node, viewTop);
  };
  const fillFirstScreen = () => {
    while (!screenFull && coming !== null) {
      screenFull = pane.scrollHeight >= options.minHeight;
      if (!screenFull) insertOnTheWay();
    }
  };
  const finishIfAllIn = () => {
    if (coming !== null || !feed.complete || finished) return;
    finished = true;
    settleOpen();
    stopListening();
    options.onDone();
  };
  // The pieces of a slice are laid out together once the page has its turn:
  // a layout forced after each would cost as much as the document already
  // in, again and again. In sections, until the end lies far below the view,
  // the height is read before each piece (cheap, the rest being folded);
  // from then on the slice's pieces go in folded. A run that ran out of
  // pieces ends; the wait for the render's next piece is not the page's turn.
  const startSlicing = (firstTurn: (task: () => void) => () => void) => {
    let turns = 0;
    const current = sliced(
      () => {
        if (disposed || coming === null) return true;
        far ||= next <= wanted || (folds !== null && screenFull && pane.scrollHeight - pane.scrollTop - pane.clientHeight > FOLD_MARGIN_PX);
        insertNext();
        if (coming !== null) return false;
        run = null;
        finishIfAllIn();
        return true;
      },
      {
        turn: (task) => (turns++ === 0 ? firstTurn : later)(task),
        // Rows keep the short slice: a table is laid out whole again after
        // each slice, so a longer one would lengthen that layout as well.
        budgetMs: (gapMs) =>
          next <= wanted ? HURRY_BUDGET_MS : gapMs === null || coming?.rows ? SLICE_BUDGET_MS : sliceBudget(gapMs),
        onSliceEnd: () => {
          far = false;
        },
      },
    );
    run = current;
  };
  // More of the render came: while nothing waits to go in, nothing is queued
  // either, so it is taken up here.
  // The lead goes before everything, whenever it comes.
  let leadIn = false;
  const placeLead = () => {
    if (leadIn || feed.lead === '') return;
    leadIn = true;
    container.prepend(sanitizeFragment(feed.lead));
  };
  const stopListening = feed.listen(() => {
    if (disposed || finished) return;
    for (const index of feed.takeReplaced()) replacePiece(index);
    placeLead();
    if (coming === null) {
      refill();
      fillFirstScreen();
      if (coming !== null) startSlicing(later);
      else finishIfAllIn();
    }
    options.onMore?.();
    changes.notify();
  });

  container.replaceChildren();
  placeLead();
  insertOnTheWay();
  fillFirstScreen();
  if (coming !== null) startSlicing(options.afterFrame ?? (options.later ? later : afterFrame));
  else finishIfAllIn();

  const pending: PendingText = {
    get inserted() {
      return next;
    },
    get complete() {
      return feed.complete;
    },
    textsOf(unit) {
      const piece = unit < 0 ? null : pieceAt(unit);
      return piece === null ? null : (texts[unit] ??= blockTextsOfHtml(piece.html));
    },
    // The slices above insert as fast as the page allows, faster while
    // something waits for a unit further on; this waits for them to pass it.
    insertThrough(unit) {
      if (!disposed && next <= unit) wanted = Math.max(wanted, unit);
      return new Promise<void>((resolve) => {
        const check = () => {
          if (!disposed && next <= unit && (coming !== null || !feed.complete)) return false;
          stop();
          resolve();
          return true;
        };
        const stop = changes.subscribe(check);
        check();
      });
    },
    subscribe: changes.subscribe,
  };

  return {
    pending,
    get done() {
      return finished;
    },
    flush() {
      if (disposed) return;
      run?.cancel();
      run = null;
      while (coming !== null) insertNext();
      finishIfAllIn();
    },
    dispose() {
      disposed = true;
      stopListening();
      run?.cancel();
      run = null;
      changes.notify();
    },
  };
}
