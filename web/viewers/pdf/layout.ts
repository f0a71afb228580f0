// The arithmetic of the PDF view: the scale pages are shown at, which page is
// current, and which pages are near enough to draw or far enough to let go.

export interface PageSize {
  w: number;
  h: number;
}

/** Padding of the page column on each side, which the fitted pages leave free. */
const COLUMN_PADDING = 32;

/**
 * The scale of every page: page 1 fitted to the container's width, times the
 * zoom; just the zoom while the width is unknown or too narrow to fit into.
 */
export function displayScale(containerWidth: number, firstWidth: number | undefined, zoom: number): number {
  const fit = firstWidth && containerWidth > 40 ? (containerWidth - COLUMN_PADDING) / firstWidth : 1;
  return fit * zoom;
}

/** How far below the container's top edge a page's top may lie and still be the current page. */
export const CURRENT_PAGE_SLACK = 80;

/**
 * The index of the current page: the last page, in order, whose top lies at
 * most 80 px below the container's top (`tops` are measured from it); 0 when
 * there is none.
 */
export function currentPage(tops: readonly number[]): number {
  let current = 0;
  tops.forEach((top, index) => {
    if (top <= CURRENT_PAGE_SLACK) current = index;
  });
  return current;
}

/** Pages within this distance of the visible area are drawn. */
export const DRAW_MARGIN = 400;

/**
 * Pages farther than this from the visible area give back their canvas and
 * text layer; a page between the two margins keeps what it has, so scrolling
 * to and fro near one page does not draw it again and again.
 */
export const RELEASE_MARGIN = 2400;

/** Whether a box from `top` to `bottom` reaches within `margin` of the band from `viewTop` to `viewBottom`. */
export function isNear(top: number, bottom: number, viewTop: number, viewBottom: number, margin: number): boolean {
  return bottom > viewTop - margin && top < viewBottom + margin;
}
