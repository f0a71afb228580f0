// A long rendered document is not kept laid out whole. The web view charges
// for what it lays out far more than for the markup it holds: a section of a
// document dense with formulas (a heading, a paragraph with two formulas, a
// displayed formula, highlighted code, a small table) took about 0.5 MB of the
// web process laid out, and about a fifth of that held undisplayed; and every
// frame (a scroll, a piece put in) went over every laid-out formula's
// positioned boxes, a 10 MB document holding gigabytes before half of it was
// in. So the document goes in as sections (each piece of its HTML in a block
// of its own), and a section far from the view is folded: its children are
// not displayed and it keeps the height it had laid out. A section that goes
// in far below the view is folded at once, never laid out, at a height
// estimated from its size and the sections measured so far; once the reader
// nears it, it is laid out and its real height kept (the view held in place
// when it lies above). What stays laid out is bounded by the view, whatever
// the document's length. Its markup stays in the page, so that a search, the
// outline and heading links see the whole document; whatever scrolls to an
// element unfolds its section first (`unfoldAround`).
//
// Sections are blocks of their own formatting context, so the height a folded
// one keeps is exactly the height it had. Margins then no longer collapse
// across a section's edge; the section after it is drawn up by the smaller of
// the two margins, which puts back the gap the document would have had. A
// folded section is a plain block (typography.css): thousands of formatting
// contexts made every layout go over all of them again.

/** How far beyond the pane's edges a section stays laid out. */
export const FOLD_MARGIN_PX = 2500;
/** How long a section unfolded to be scrolled to stays unfolded, whether or not it came near. */
export const HOLD_MS = 3000;

export const SECTION_CLASS = 'md-section';
export const FOLDED_CLASS = 'md-folded';

/** What one section's folding knows of it. */
export interface SectionState {
  /** Still taking content (a long table's rows): not folded until settled. */
  open: boolean;
  /** Holds something that is drawn only while laid out (a diagram): never folded. */
  pinned: boolean;
  /** Unfolded to be scrolled to: not folded before this time. */
  heldUntil: number;
  /** Its laid-out height in CSS pixels, last measured. */
  height: number | null;
  /** The margins its first and last child keep inside it, once measured. */
  edges: { top: number; bottom: number } | null;
  /** Characters of HTML it holds. */
  chars: number;
  /** Never laid out yet: its height is an estimate from its characters. */
  estimated: boolean;
}

/** What an observer reports of one section: whether it is near the view, and its box. */
export interface SectionEntry {
  target: Element;
  isIntersecting: boolean;
  boundingClientRect: { top: number; bottom: number; height: number };
}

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
  /** The document's CSS zoom: box sizes are read zoomed, heights are set unzoomed. */
  zoom?: () => number;
  /** Starts watching the sections; an IntersectionObserver on the pane by default (none without one). */
  observe?: (update: (entries: readonly SectionEntry[]) => void) => { observe(target: Element): void; unobserve(target: Element): void; disconnect(): void } | null;
  now?: () => number;
  /** Runs a task after a delay; `setTimeout` by default. */
  after?: (ms: number, task: () => void) => () => void;
}

// The folding of each document container, for `unfoldAround`.
const byContainer = new WeakMap<Element, SectionFolds>();

/** Whether `section` holds what is drawn only while laid out: diagram blocks. */
function holdsDiagram(section: Element): boolean {
  return section.querySelector('pre > code.language-mermaid, .mermaid') !== null;
}

function defaultObserver(pane: HTMLElement): FoldOptions['observe'] {
  return (update) =>
    typeof IntersectionObserver === 'undefined'
      ? null
      : new IntersectionObserver((entries) => update(entries), { root: pane, rootMargin: `${FOLD_MARGIN_PX}px 0px` });
}

/** Folds the sections of `container` far from the view of `pane`. */
export function foldSections(pane: HTMLElement, container: HTMLElement, options: FoldOptions = {}): SectionFolds {
  const zoom = options.zoom ?? (() => 1);
  const now = options.now ?? (() => performance.now());
  const after =
    options.after ??
    ((ms: number, task: () => void) => {
      const timer = setTimeout(task, ms);
      return () => clearTimeout(timer);
    });
  const states = new Map<Element, SectionState>();
  const timers = new Map<Element, () => void>();
  let folded = 0;
  let disposed = false;
  const observer = (options.observe ?? defaultObserver(pane))!((entries) => folds.update(entries));

  // Looks again at a section: the observer reports where it stands now.
  const lookAgain = (section: Element) => {
    observer?.unobserve(section);
    observer?.observe(section);
  };

  // What the sections laid out so far measured: their heights against their characters.
  let measuredHeight = 0;
  let measuredChars = 0;
  const estimate = (chars: number) => Math.max(1, Math.round(chars * (measuredChars > 0 ? measuredHeight / measuredChars : DEFAULT_PX_PER_CHAR)));

  const fold = (section: HTMLElement, state: SectionState) => {
    if (state.height === null) return;
    section.style.height = state.height + 'px';
    section.classList.add(FOLDED_CLASS);
    folded++;
  };

  const unfoldSection = (section: HTMLElement) => {
    if (!section.classList.contains(FOLDED_CLASS)) return;
    section.classList.remove(FOLDED_CLASS);
    section.style.height = '';
    folded--;
  };

  // The margins a section's first and last child keep inside it.
  const measureEdges = (section: HTMLElement, state: SectionState, box: SectionEntry['boundingClientRect']) => {
    const scale = zoom() || 1;
    const first = section.firstElementChild?.getBoundingClientRect();
    const last = section.lastElementChild?.getBoundingClientRect();
    state.edges = {
      top: first ? Math.max(0, (first.top - box.top) / scale) : 0,
      bottom: last ? Math.max(0, (box.bottom - last.bottom) / scale) : 0,
    };
  };

  // The gaps to the sections around put back as they would be without sections.
  const shareEdges = (section: HTMLElement, state: SectionState) => {
    if (!state.edges) return;
    const before = section.previousElementSibling;
    const edgesBefore = before ? states.get(before)?.edges : null;
    if (edgesBefore) {
      const overlap = Math.min(edgesBefore.bottom, state.edges.top);
      if (overlap > 0) section.style.marginTop = -overlap + 'px';
    }
    const next = section.nextElementSibling;
    const edgesNext = next ? states.get(next)?.edges : null;
    if (next instanceof HTMLElement && edgesNext) {
      const overlap = Math.min(state.edges.bottom, edgesNext.top);
      if (overlap > 0) next.style.marginTop = -overlap + 'px';
    }
  };

  const folds: SectionFolds = {
    get folded() {
      return folded;
    },
    add(section, open = false, chars = 0, far = false) {
      if (disposed) return;
      const state: SectionState = { open, pinned: holdsDiagram(section), heldUntil: 0, height: null, edges: null, chars, estimated: false };
      states.set(section, state);
      if (far && !state.pinned) {
        state.estimated = true;
        state.height = estimate(chars);
        fold(section, state);
      }
      observer?.observe(section);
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
      lookAgain(section);
    },
    remove(section) {
      const state = states.get(section);
      if (!state) return;
      if (section.classList.contains(FOLDED_CLASS)) folded--;
      states.delete(section);
      timers.get(section)?.();
      timers.delete(section);
      observer?.unobserve(section);
    },
    unfold(node) {
      const section = (node instanceof Element ? node : node.parentElement)?.closest('.' + SECTION_CLASS);
      if (!(section instanceof HTMLElement)) return;
      const state = states.get(section);
      unfoldSection(section);
      if (!state) return;
      state.estimated = false;
      state.heldUntil = now() + HOLD_MS;
      timers.get(section)?.();
      timers.set(
        section,
        after(HOLD_MS, () => {
          timers.delete(section);
          if (states.has(section)) lookAgain(section);
        }),
      );
    },
    foldAbove(section, top) {
      const state = states.get(section);
      if (disposed || !state || state.open || state.pinned || section.classList.contains(FOLDED_CLASS)) return;
      const box = section.getBoundingClientRect();
      const paneBox = pane.getBoundingClientRect();
      if (box.bottom - paneBox.top - pane.clientTop + pane.scrollTop >= top - FOLD_MARGIN_PX) return;
      state.height = box.height / (zoom() || 1);
      if (state.edges === null) {
        measureEdges(section, state, box);
        shareEdges(section, state);
      }
      fold(section, state);
    },
    update(entries) {
      if (disposed) return;
      // All is measured before anything changes, so that the page is laid
      // out once for the lot, not once per section.
      const seen: Array<[HTMLElement, SectionState, SectionEntry, boolean, boolean]> = [];
      let viewTop: number | null = null;
      // Sections of an estimated height above the view, laid out now: the
      // view is kept where it is, whatever height they turn out to have.
      const above: Array<[HTMLElement, number]> = [];
      for (const entry of entries) {
        const section = entry.target as HTMLElement;
        const state = states.get(section);
        if (!state) continue;
        const isFolded = section.classList.contains(FOLDED_CLASS);
        const fresh = !isFolded && state.edges === null;
        if (!isFolded) {
          // Laid out now: its height and edges are what they are.
          state.height = entry.boundingClientRect.height / (zoom() || 1);
          if (fresh) {
            measureEdges(section, state, entry.boundingClientRect);
            measuredHeight += state.height;
            measuredChars += state.chars;
          }
        } else if (entry.isIntersecting && state.estimated) {
          viewTop ??= pane.getBoundingClientRect().top + pane.clientTop;
          if (entry.boundingClientRect.bottom <= viewTop) above.push([section, entry.boundingClientRect.height]);
        }
        seen.push([section, state, entry, isFolded, fresh]);
      }
      for (const [section, state, entry, isFolded, fresh] of seen) {
        if (fresh) shareEdges(section, state);
        if (entry.isIntersecting) {
          unfoldSection(section);
          state.estimated = false;
        } else if (!isFolded && !state.open && !state.pinned && now() >= state.heldUntil) fold(section, state);
      }
      let shift = 0;
      for (const [section, before] of above) shift += section.getBoundingClientRect().height - before;
      if (shift !== 0) pane.scrollTop += shift;
    },
    dispose() {
      disposed = true;
      observer?.disconnect();
      for (const cancel of timers.values()) cancel();
      timers.clear();
      byContainer.delete(container);
    },
  };
  byContainer.set(container, folds);
  return folds;
}

/**
 * Unfolds the section holding `node`, when it is folded, so that it can be
 * scrolled to: its height stays as it was, so nothing else moves.
 */
export function unfoldAround(node: Node): void {
  const element = node instanceof Element ? node : node.parentElement;
  const section = element?.closest('.' + FOLDED_CLASS);
  if (!section) return;
  const container = section.parentElement;
  const folds = container ? byContainer.get(container) : undefined;
  if (folds) folds.unfold(section);
  else {
    section.classList.remove(FOLDED_CLASS);
    (section as HTMLElement).style.height = '';
  }
}
