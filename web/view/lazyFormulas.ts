// The formulas a long document leaves to the page: the render typesets a
// document's first formulas and writes the later ones as placeholders holding
// their source (worker/formulas.ts). A section of the document typesets its
// placeholders once it is laid out near the view (sectionFolds.ts), a slice
// at a time so that the page keeps answering, and gives the typeset markup
// back for its placeholders when it folds far from the view: held even
// undisplayed, the typeset formulas of a long document would take gigabytes.
// Typeset HTML goes through the sanitizer like every HTML of a document.
import { PLACEHOLDER_CLASS, placeholderFormula, typesetFormula } from '../worker/formulas';
import { sanitizeFragment } from './sanitize';

/** Milliseconds of typesetting in one slice at most (a formula takes well under one). */
export const FORMULA_SLICE_MS = 30;
/** The class of a formula typeset from a placeholder, which it gives back when released. */
export const TYPESET_CLASS = 'math-typeset';

// Formulas typeset together: one pass of the sanitizer for the lot.
const BATCH = 8;

// The placeholder each formula typeset here came from.
const placeholders = new WeakMap<Element, Element>();

/** The placeholders still in `root`, in document order. */
export function placeholdersIn(root: ParentNode): Element[] {
  return [...root.querySelectorAll('.' + PLACEHOLDER_CLASS)];
}

/** Whether `root` holds a placeholder. */
export function hasPlaceholders(root: ParentNode): boolean {
  return root.querySelector('.' + PLACEHOLDER_CLASS) !== null;
}

/**
 * The size by which a section's height is estimated before it is laid out:
 * its HTML's length, each typeset formula in `root` (the HTML parsed)
 * counted as its placeholder would be. A typeset formula's markup is some
 * fifty times its source and no taller on the page, so sections of typeset
 * formulas and sections of placeholders would otherwise teach the estimate
 * heights fifty times apart.
 */
export function estimateSize(html: string, root: ParentNode): number {
  if (!html.includes('katex')) return html.length;
  let size = html.length;
  for (const formula of root.querySelectorAll('.katex')) {
    const source = formula.querySelector('annotation')?.textContent ?? '';
    size -= formula.outerHTML.length - (source.length + PLACEHOLDER_WRAPPER_CHARS);
  }
  return Math.max(1, size);
}

// The markup a placeholder puts around its source: its element and delimiters.
const PLACEHOLDER_WRAPPER_CHARS = '<span class="math-lazy">$$</span>'.length;

/** Typesets `batch` (placeholders), each replaced by its formula; answers the formulas put in. */
function typesetBatch(batch: readonly Element[]): Element[] {
  const html = batch.map((placeholder) => {
    const { kind, tex } = placeholderFormula(placeholder.className, placeholder.textContent ?? '');
    return typesetFormula(kind, tex);
  });
  let fragments = [sanitizeFragment(html.join(''))];
  if (fragments[0].children.length !== batch.length) fragments = html.map((one) => sanitizeFragment(one));
  const formulas: Element[] = [];
  batch.forEach((placeholder, index) => {
    const formula = fragments.length === 1 ? fragments[0].children[0] : fragments[index].firstElementChild;
    if (!formula) {
      placeholder.classList.remove(PLACEHOLDER_CLASS);
      return;
    }
    formula.classList.add(TYPESET_CLASS);
    placeholders.set(formula, placeholder);
    placeholder.replaceWith(formula);
    formulas.push(formula);
  });
  return formulas;
}

/**
 * Typesets `list` (placeholders, nearest the view first) until `budgetMs`
 * went by on `now`, at least one batch; answers the formulas put in.
 */
export function typesetPlaceholders(list: readonly Element[], budgetMs: number, now: () => number): Element[] {
  const start = now();
  const formulas: Element[] = [];
  for (let at = 0; at < list.length; at += BATCH) {
    formulas.push(...typesetBatch(list.slice(at, at + BATCH)));
    if (now() - start >= budgetMs) break;
  }
  return formulas;
}

/**
 * The placeholders of `root` to typeset next, nearest the view first, and
 * whether they lie above the view's top: those from the view's top (`top`)
 * down to `high` go first, from the top down; then those from there up to
 * `low`, from the top of the view up. Never both at once, so that what a
 * slice changes above the view can be made up for exactly. Those beyond
 * `low` and `high` wait: a long section is typeset as the reader nears each
 * part of it. All three are viewport ys, as boxes are reported.
 */
export function nextPlaceholders(root: ParentNode, window: { top: number; low: number; high: number }): { list: Element[]; above: boolean } {
  const all = placeholdersIn(root);
  // The first one at or below the view's top: their boxes follow each other down.
  let first = 0;
  let high = all.length;
  while (first < high) {
    const middle = (first + high) >> 1;
    if (all[middle].getBoundingClientRect().top < window.top) first = middle + 1;
    else high = middle;
  }
  const list: Element[] = [];
  for (let at = first; at < all.length && all[at].getBoundingClientRect().top < window.high; at++) list.push(all[at]);
  if (list.length > 0) return { list, above: false };
  for (let at = first - 1; at >= 0 && all[at].getBoundingClientRect().bottom > window.low; at--) list.push(all[at]);
  return { list, above: true };
}

/** Puts the placeholders back for the formulas typeset in `root`, giving back their markup. */
export function releaseFormulas(root: ParentNode): void {
  for (const formula of root.querySelectorAll('.' + TYPESET_CLASS)) {
    const placeholder = placeholders.get(formula);
    if (placeholder) formula.replaceWith(placeholder);
  }
}
