// The sections of a long rendered document, laid out lazily (lazyLayout.ts).
// The web view charges for what it lays out far more than for the markup it
// holds: a section of a document dense with formulas (a heading, a paragraph
// with two formulas, a displayed formula, highlighted code, a small table)
// took about 0.5 MB of the web process laid out, and about a fifth of that
// held undisplayed; and every frame (a scroll, a piece put in) went over every
// laid-out formula's positioned boxes, a 10 MB document holding gigabytes
// before half of it was in. So the document goes in as sections (each piece
// of its HTML in a block of its own), and a section far from the view is
// folded: its children are not displayed and it keeps the height it had laid
// out. A section that goes in far below the view is folded at once, never
// laid out, at a height estimated from its size and the sections measured so
// far. Its markup stays in the page, so that a search, the outline and heading
// links see the whole document; whatever scrolls to an element lays its
// section out first.
//
// Sections are blocks of their own formatting context, so the height a folded
// one keeps is exactly the height it had. Margins then no longer collapse
// across a section's edge; the section after it is drawn up by the smaller of
// the two margins, which puts back the gap the document would have had. A
// folded section is a plain block (typography.css): thousands of formatting
// contexts made every layout go over all of them again.
//
// A section holding formulas left to the page as placeholders typesets them
// once laid out near the view, a slice a frame through the lazy layout, and
// gives their typeset markup back when it folds (lazyFormulas.ts).
import { FORMULA_SLICE_MS, hasPlaceholders, nextPlaceholders, releaseFormulas, typesetPlaceholders } from './lazyFormulas';
import {
  HOLD_MS,
  lazyLayout,
  layoutOf,
  NEAR_MARGIN_PX,
  type LazyLayout,
  type LookWindow,
  type NearEntry,
  type ObserveNear,
  type StandIn,
} from './lazyLayout';

export { HOLD_MS };
/** How far beyond the pane's edges a section stays laid out. */
export const FOLD_MARGIN_PX = NEAR_MARGIN_PX;

export const SECTION_CLASS = 'md-section';
export const FOLDED_CLASS = 'md-folded';

/** What one section's folding knows of it. */
interface SectionState {
  /** Still taking content (a long table's rows): not folded until settled. */
  open: boolean;
  /** Holds something that is drawn only while laid out (a diagram): never folded. */
  pinned: boolean;
  /** Its laid-out height in CSS pixels, last measured. */
  height: number | null;
  /** The margins its first and last child keep inside it, once measured. */
  edges: { top: number; bottom: number } | null;
  /** Measured for the first time in the report being handled: its edges are shared once the report changes things. */
  fresh: boolean;
  /** Characters of HTML it holds. */
  chars: number;
  /** Never laid out yet: its height is an estimate from its characters. */
  estimated: boolean;
  /** What stands for it while folded. */
  standIn: StandIn;
}

/** What an observer reports of one section: whether it is near the view, and its box. */
export type SectionEntry = NearEntry;

/** Height per character of HTML estimated for a section before any section was measured. */
export const DEFAULT_PX_PER_CHAR = 0.05;

export interface SectionFolds {
  /**
   * Takes a section just put into the document, of `chars` characters of
   * HTML; `open` while it still takes content. A section put in `far` from
   * the view is folded at once, never laid out, at a height estimated from
   * its characters and the sections measured so far.
   */
  add(section: HTMLElement, open?: boolean, chars?: number, far?: boolean): void;
  /** More content (a table's rows) went into `section`: `chars` characters of HTML. */
  grow(section: HTMLElement, chars: number): void;
  /** A section that took all its content: it may be folded from now on. */
  settle(section: HTMLElement): void;
  /** Forgets a section taken out of the document. */
  remove(section: HTMLElement): void;
  /** Unfolds the section that holds `node`, and keeps it unfolded a while. */
  unfold(node: Node): void;
  /**
   * Folds `section` at once, measured as it lies now, when it ends more than
   * the margin above `top` (a height in the pane's content): what goes in
   * before a position far down, to reach it, is then not all laid out at once.
   */
  foldAbove(section: HTMLElement, top: number): void;
  /** Handles what the observer reported (exposed for the observer and for tests). */
  update(entries: readonly SectionEntry[]): void;
  /** Sections folded now. */
  readonly folded: number;
  dispose(): void;
}

export interface FoldOptions {
  /**
   * The document's CSS zoom: heights are set in the document's own unzoomed
   * pixels, boxes are read in the pane's (through the layout's scale).
   */
  zoom?: () => number;
  /** The pane's lazy layout; one of its own (with the observer and clock below) when absent. */
  layout?: LazyLayout;
  /** Starts watching the sections; an IntersectionObserver on the pane by default (none without one). */
  observe?: ObserveNear;
  now?: () => number;
  /** Runs a task after a delay; `setTimeout` by default. */
  after?: (ms: number, task: () => void) => () => void;
}

/** Whether `section` holds what is drawn only while laid out: diagram blocks. */
function holdsDiagram(section: Element): boolean {
  return section.querySelector('pre > code.language-mermaid, .mermaid') !== null;
}

/**
 * Whether `section` holds the caret or the start of the selection, or the
 * focus. The keys that scroll (Page Down, the arrows, the space bar) scroll
 * what holds the caret: folded, it is laid out no more, and they would stop
 * at the edge of the section the reader last clicked in.
 */
function holdsCaret(section: Element): boolean {
  const anchor = section.ownerDocument.getSelection()?.anchorNode ?? null;
  if (anchor !== null && section.contains(anchor)) return true;
  const focused = section.ownerDocument.activeElement;
  return focused !== null && focused !== section.ownerDocument.body && section.contains(focused);
}

/** Folds the sections of `container` far from the view of `pane`. */
export function foldSections(pane: HTMLElement, container: HTMLElement, options: FoldOptions = {}): SectionFolds {
  const zoom = () => options.zoom?.() || 1;
  const ownLayout = options.layout === undefined;
  const layout =
    options.layout ??
    lazyLayout(pane, {
      observe: options.observe,
      clock: { ...(options.now ? { now: options.now } : {}), ...(options.after ? { after: options.after } : {}) },
    });
  const states = new Map<Element, SectionState>();
  let folded = 0;
  let disposed = false;

  // What the sections laid out so far measured: their heights against their characters.
  let measuredHeight = 0;
  let measuredChars = 0;
  const estimate = (chars: number) => Math.max(1, Math.round(chars * (measuredChars > 0 ? measuredHeight / measuredChars : DEFAULT_PX_PER_CHAR)));

  // Sections put in far below before any was measured were estimated at the
  // default rate, which may be far from this document's: once the first is
  // measured, those after it take its rate. They lie below it, so nothing
  // the reader sees moves.
  const estimateAgainAfter = (measured: HTMLElement) => {
    for (const [section, state] of states) {
      if (!state.estimated || !section.classList.contains(FOLDED_CLASS)) continue;
      if (!(measured.compareDocumentPosition(section) & Node.DOCUMENT_POSITION_FOLLOWING)) continue;
      state.height = estimate(state.chars);
      (section as HTMLElement).style.height = state.height + 'px';
    }
  };

  const fold = (section: HTMLElement, state: SectionState) => {
    if (state.height === null) return false;
    section.style.height = state.height + 'px';
    releaseFormulas(section);
    if (!section.classList.contains(FOLDED_CLASS)) {
      section.classList.add(FOLDED_CLASS);
      folded++;
    }
    layout.standIn(section, state.standIn);
    return true;
  };

  const unfoldSection = (section: HTMLElement, state: SectionState) => {
    layout.standIn(section, null);
    state.estimated = false;
    if (!section.classList.contains(FOLDED_CLASS)) return;
    section.classList.remove(FOLDED_CLASS);
    section.style.height = '';
    folded--;
  };

  // Reported pixels in the document's own: the pane's pixels per reported
  // one, unzoomed.
  const own = () => layout.scale() / zoom();

  // The margins a section's first and last child keep inside it (`box` as reported).
  const measureEdges = (section: HTMLElement, state: SectionState, box: SectionEntry['boundingClientRect']) => {
    const first = section.firstElementChild?.getBoundingClientRect();
    const last = section.lastElementChild?.getBoundingClientRect();
    state.edges = {
      top: first ? Math.max(0, (first.top - box.top) * own()) : 0,
      bottom: last ? Math.max(0, (box.bottom - last.bottom) * own()) : 0,
    };
  };

  // The gaps to the sections around put back as they would be without
  // sections; answers whether any was.
  const shareEdges = (section: HTMLElement, state: SectionState): boolean => {
    if (!state.edges) return false;
    let moved = false;
    const before = section.previousElementSibling;
    const edgesBefore = before ? states.get(before)?.edges : null;
    if (edgesBefore) {
      const overlap = Math.min(edgesBefore.bottom, state.edges.top);
      if (overlap > 0) {
        section.style.marginTop = -overlap + 'px';
        moved = true;
      }
    }
    const next = section.nextElementSibling;
    const edgesNext = next ? states.get(next)?.edges : null;
    if (next instanceof HTMLElement && edgesNext) {
      const overlap = Math.min(state.edges.bottom, edgesNext.top);
      if (overlap > 0) {
        next.style.marginTop = -overlap + 'px';
        moved = true;
      }
    }
    return moved;
  };

  // Typesets a slice of the formulas of `section`, laid out, `box` being its
  // box in the pane's content: those near and below the view's top first,
  // then those near and above it, whose growth is made up for as a section
  // unfolding is.
  const typesetSlice = (section: HTMLElement, box: { top: number; height: number }, window: LookWindow) => {
    const reported = section.getBoundingClientRect();
    // The window's edges as the page reports boxes.
    const at = (y: number) => reported.top + (y - box.top) / layout.scale();
    const { list, above } = nextPlaceholders(section, { top: at(window.top), low: at(window.low), high: at(window.high) });
    // While the reader scrolls, nothing above the view's top may move.
    if (list.length === 0 || (above && !window.rested)) return null;
    const before = above ? box.height : list[0].getBoundingClientRect().height * layout.scale();
    const formulas = typesetPlaceholders(list, FORMULA_SLICE_MS, layout.clock.now);
    if (!hasPlaceholders(section)) layout.standIn(section, null);
    const first = formulas[0];
    return above || !(first instanceof HTMLElement) ? { element: section, before } : { element: first, before };
  };

  const standInFor = (section: HTMLElement): StandIn => ({
    element: section,
    laidOut: () => !section.classList.contains(FOLDED_CLASS),
    layOut(box, window) {
      const state = states.get(section);
      if (!state || box.top + box.height <= window.low || box.top >= window.high) return null;
      if (!section.classList.contains(FOLDED_CLASS)) return typesetSlice(section, box, window);
      const before = state.height !== null ? state.height * zoom() : box.height;
      unfoldSection(section, state);
      // Its formulas are typeset in the slices that follow, once it is laid out.
      if (hasPlaceholders(section)) layout.standIn(section, state.standIn);
      return { element: section, before };
    },
  });

  const folds: SectionFolds = {
    get folded() {
      return folded;
    },
    add(section, open = false, chars = 0, far = false) {
      if (disposed) return;
      const state: SectionState = {
        open,
        pinned: holdsDiagram(section),
        height: null,
        edges: null,
        fresh: false,
        chars,
        estimated: false,
        standIn: standInFor(section),
      };
      states.set(section, state);
      if (far && !state.pinned) {
        state.estimated = true;
        state.height = estimate(chars);
        fold(section, state);
      } else if (hasPlaceholders(section)) {
        layout.standIn(section, state.standIn);
      }
      layout.watch(section, {
        measure(entry) {
          if (section.classList.contains(FOLDED_CLASS)) return;
          // Laid out now: its height and edges are what they are.
          state.height = entry.boundingClientRect.height * own();
          if (state.edges !== null) return;
          measureEdges(section, state, entry.boundingClientRect);
          state.fresh = true;
          const first = measuredChars === 0;
          measuredHeight += state.height;
          measuredChars += state.chars;
          if (first && measuredChars > 0) estimateAgainAfter(section);
        },
        // The gaps put back move what lies below: the layout keeps the view where it was.
        near() {
          if (!state.fresh) return false;
          state.fresh = false;
          return shareEdges(section, state);
        },
        fold: () => !state.open && !state.pinned && !holdsCaret(section) && fold(section, state),
      });
    },
    grow(section, chars) {
      const state = states.get(section);
      if (!state) return;
      state.chars += chars;
      if (!state.estimated) return;
      state.height = estimate(state.chars);
      if (section.classList.contains(FOLDED_CLASS)) section.style.height = state.height + 'px';
    },
    settle(section) {
      const state = states.get(section);
      if (!state || !state.open) return;
      state.open = false;
      state.pinned = holdsDiagram(section);
      layout.lookAgain(section);
    },
    remove(section) {
      if (!states.has(section)) return;
      if (section.classList.contains(FOLDED_CLASS)) folded--;
      states.delete(section);
      layout.unwatch(section);
    },
    unfold(node) {
      layout.holdFor(node);
    },
    foldAbove(section, top) {
      const state = states.get(section);
      if (disposed || !state || state.open || state.pinned || holdsCaret(section) || section.classList.contains(FOLDED_CLASS)) return;
      const box = section.getBoundingClientRect();
      const paneBox = pane.getBoundingClientRect();
      if (box.bottom * layout.scale() - paneBox.top - pane.clientTop + pane.scrollTop >= top - FOLD_MARGIN_PX) return;
      state.height = box.height * own();
      if (state.edges === null) {
        measureEdges(section, state, box);
        shareEdges(section, state);
      }
      fold(section, state);
    },
    update(entries) {
      layout.report(entries);
    },
    dispose() {
      disposed = true;
      if (ownLayout) layout.dispose();
      else for (const section of states.keys()) layout.unwatch(section as HTMLElement);
      states.clear();
    },
  };
  return folds;
}

/**
 * Unfolds the section holding `node`, when it is folded, so that it can be
 * scrolled to, and keeps it so a while.
 */
export function unfoldAround(node: Node): void {
  const layout = layoutOf(node);
  if (layout) {
    layout.holdFor(node);
    return;
  }
  const element = node instanceof Element ? node : node.parentElement;
  const section = element?.closest('.' + FOLDED_CLASS);
  if (!section) return;
  section.classList.remove(FOLDED_CLASS);
  (section as HTMLElement).style.height = '';
}
