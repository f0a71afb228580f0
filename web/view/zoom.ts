// The pinch gesture's step, within the zoom bounds of the document's kind.

import { recordOfKind } from '../viewers/registry';

/** The lowest zoom of a kind (boards: 1). */
export function minZoomFor(kind: string): number {
  return recordOfKind(kind).zoom.min;
}

/** The highest zoom of a kind (boards: 10). */
export function maxZoomFor(kind: string): number {
  return recordOfKind(kind).zoom.max;
}

/** How fast a pinch (a wheel event with the control key) changes the zoom. */
export const PINCH_RATE = 0.004;

/** The zoom after one pinch step of `deltaY`, kept within the kind's bounds. */
export function pinchZoom(current: number, deltaY: number, kind: string): number {
  let next = current * Math.exp(-deltaY * PINCH_RATE);
  if (Number.isNaN(next)) next = current;
  return Math.min(maxZoomFor(kind), Math.max(minZoomFor(kind), next));
}

/** How fast a plain wheel step over a picture, a player or a board changes the zoom. */
export const WHEEL_ZOOM_RATE = 0.002;

/** The zoom after one plain wheel step of `deltaY`, kept within the kind's bounds. */
export function wheelZoom(current: number, deltaY: number, kind: string): number {
  let next = current * Math.exp(-deltaY * WHEEL_ZOOM_RATE);
  if (Number.isNaN(next)) next = current;
  return Math.min(maxZoomFor(kind), Math.max(minZoomFor(kind), next));
}
