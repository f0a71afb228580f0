// The pinch gesture's step, within the zoom bounds of the document's kind.

import { PINCH_RATE, wheelStepZoom } from '../base/zoom';
import { recordOfKind } from '../viewers/registry';

/** The zoom after one pinch step of `deltaY`, kept within the kind's bounds. */
export function pinchZoom(current: number, deltaY: number, kind: string): number {
  return wheelStepZoom(current, deltaY, PINCH_RATE, recordOfKind(kind).zoom);
}
