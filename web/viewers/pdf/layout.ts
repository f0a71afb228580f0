// The arithmetic of the PDF view: the scale pages are shown at, which page is
// current, and which pages are near enough to draw or far enough to let go.

export interface PageSize {
  w: number;
  h: number;
}

/** The page column's padding on every side, and the gap between its pages (as the style sheet has them). */
export const COLUMN_PAD = 16;
export const PAGE_GAP = 14;

/**
 * The scale of every page: page 1 fitted to the container's width, times the
 * zoom; just the zoom while the width is unknown or too narrow to fit into.
 */
export function displayScale(containerWidth: number, firstWidth: number | undefined, zoom: number): number {
  const fit = firstWidth && containerWidth > 40 ? (containerWidth - 2 * COLUMN_PAD) / firstWidth : 1;
  return fit * zoom;
}

/** Where each page box lies in the column at a scale: its top and bottom edges, from the column's top edge. */
export interface ColumnLayout {
  tops: number[];
  bottoms: number[];
}

export function columnLayout(sizes: readonly PageSize[], s: number): ColumnLayout {
  const tops: number[] = [];
  const bottoms: number[] = [];
  let top = COLUMN_PAD;
  for (const size of sizes) {
    const height = Math.round(size.h * s);
    tops.push(top);
    bottoms.push(top + height);
    top += height + PAGE_GAP;
  }
  return { tops, bottoms };
}

/** The top of each page box in the column at scale `s`, from the column's top edge. */
export function pageTops(sizes: readonly PageSize[], s: number): number[] {
  return columnLayout(sizes, s).tops;
}

/** A run of pages, first and last included; `to` < `from` when it holds none. */
export interface PageRange {
  from: number;
  to: number;
}

export const NO_PAGES: PageRange = { from: 0, to: -1 };

/**
 * The pages whose boxes reach within `margin` of the visible band from `top`
 * to `bottom` (column coordinates): a box's bottom lies below the band's top
 * less the margin, and its top above the band's bottom plus the margin.
 */
export function pagesNear(layout: ColumnLayout, top: number, bottom: number, margin: number): PageRange {
  const from = firstWhere(layout.bottoms, (edge) => edge > top - margin);
  const to = firstWhere(layout.tops, (edge) => edge >= bottom + margin) - 1;
  return from <= to ? { from, to } : NO_PAGES;
}

/** The left edge of a page box `width` wide in a column `viewWidth` wide: centred, never left of the padding. */
function pageLeft(width: number, viewWidth: number): number {
  return COLUMN_PAD + Math.max(0, (viewWidth - 2 * COLUMN_PAD - width) / 2);
}

/**
 * A point of the column as the page it lies on (or the bottom edge of the
 * page above, in the gap between two) and its place in that page's box, as
 * fractions of the box's width and height.
 */
export interface Anchor {
  page: number;
  x: number;
  y: number;
}

export interface ColumnView {
  /** The column's scroll offsets. */
  top: number;
  left: number;
  /** Its visible width. */
  width: number;
}

/**
 * The point under the middle of the view's top edge, held by the page it lies
 * on: what a change of scale keeps in place.
 */
export function anchorAt(sizes: readonly PageSize[], s: number, view: ColumnView): Anchor {
  const tops = pageTops(sizes, s);
  const page = Math.max(0, firstWhere(tops, (top) => top > view.top) - 1);
  const width = Math.round(sizes[page].w * s);
  const height = Math.round(sizes[page].h * s);
  return {
    page,
    x: width > 0 ? (view.left + view.width / 2 - pageLeft(width, view.width)) / width : 0.5,
    // In the gap below a page, its bottom edge: the gap keeps its size at every scale.
    y: height > 0 ? Math.min(1, (view.top - tops[page]) / height) : 0,
  };
}

/** The scroll offsets that bring `anchor` back under the middle of the view's top edge at scale `s`. */
export function scrollFor(sizes: readonly PageSize[], s: number, anchor: Anchor, viewWidth: number): { top: number; left: number } {
  const page = Math.min(anchor.page, sizes.length - 1);
  const width = Math.round(sizes[page].w * s);
  const height = Math.round(sizes[page].h * s);
  return {
    top: Math.max(0, pageTops(sizes, s)[page] + anchor.y * height),
    left: Math.max(0, pageLeft(width, viewWidth) + anchor.x * width - viewWidth / 2),
  };
}

/** How far below the container's top edge a page's top may lie and still be the current page. */
export const CURRENT_PAGE_SLACK = 80;

/**
 * The index of the current page: the last page, in order, whose top lies at
 * most 80 px below the container's top, the container being scrolled by
 * `offset` (`tops` are measured from the column's top edge and ascend); 0 when
 * there is none.
 */
export function currentPage(tops: readonly number[], offset = 0): number {
  return Math.max(0, firstWhere(tops, (top) => top > offset + CURRENT_PAGE_SLACK) - 1);
}

/** The first index of `values` for which `past` holds (it holds from some index on); the length when none. */
function firstWhere(values: readonly number[], past: (value: number) => boolean): number {
  let low = 0;
  let high = values.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (past(values[middle])) high = middle;
    else low = middle + 1;
  }
  return low;
}

/** Pages within this distance of the visible area are drawn. */
export const DRAW_MARGIN = 400;

/**
 * Pages farther than this from the visible area give back their canvas and
 * text layer; a page between the two margins keeps what it has, so scrolling
 * to and fro near one page does not draw it again and again.
 */
export const RELEASE_MARGIN = 2400;
