// The pinch gesture's step, within the zoom bounds of the document's kind.

import { PINCH_RATE, WHEEL_ZOOM_RATE, wheelStepZoom } from '../base/zoom';
import { recordOfKind } from '../viewers/registry';

/** The lowest zoom of a kind (boards: 1). */
export function minZoomFor(kind: string): number {
  return recordOfKind(kind).zoom.min;
}

/** The highest zoom of a kind (boards: 10). */
export function maxZoomFor(kind: string): number {
  return recordOfKind(kind).zoom.max;
}

/** The zoom after one pinch step of `deltaY`, kept within the kind's bounds. */
export function pinchZoom(current: number, deltaY: number, kind: string): number {
  return wheelStepZoom(current, deltaY, PINCH_RATE, recordOfKind(kind).zoom);
}

/** The zoom after one plain wheel step of `deltaY`, kept within the kind's bounds. */
export function wheelZoom(current: number, deltaY: number, kind: string): number {
  return wheelStepZoom(current, deltaY, WHEEL_ZOOM_RATE, recordOfKind(kind).zoom);
}
