// Zoom bounds per document kind and the pinch gesture's step.

/** Boards (drawio, Scapple) zoom from 1 to 10; every other kind from 0.5 to 3. */
export function minZoomFor(kind: string): number {
  return kind === 'drawio' || kind === 'scap' ? 1 : 0.5;
}

export function maxZoomFor(kind: string): number {
  return kind === 'drawio' || kind === 'scap' ? 10 : 3;
}

/** How fast a pinch (a wheel event with the control key) changes the zoom. */
export const PINCH_RATE = 0.004;

/** The zoom after one pinch step of `deltaY`, kept within the kind's bounds. */
export function pinchZoom(current: number, deltaY: number, kind: string): number {
  let next = current * Math.exp(-deltaY * PINCH_RATE);
  if (Number.isNaN(next)) next = current;
  return Math.min(maxZoomFor(kind), Math.max(minZoomFor(kind), next));
}
