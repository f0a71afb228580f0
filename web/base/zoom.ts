// Zoom arithmetic and the bounds of each zoom. Text documents follow the global
// zoom of the preferences; pictures, PDF, audio, video and boards each keep
// their own zoom in their tab, within the bounds of their family.

export type ZoomFamily = 'image' | 'board';

export interface ZoomBounds {
  readonly min: number;
  readonly max: number;
}

/** The bounds of the global zoom and of each family of the tabs' own zooms. */
export const ZOOM_BOUNDS: { readonly global: ZoomBounds } & Readonly<Record<ZoomFamily, ZoomBounds>> = {
  global: { min: 0.5, max: 3 },
  image: { min: 0.5, max: 3 },
  board: { min: 1, max: 10 },
};

/**
 * `value` rounded to 4 decimals and kept within `low`..`high`. The rounding is
 * taken on the number's exact value (a tie goes up), so repeated steps such as
 * 1.1 × 1.1 × … land on the same figures every time. Anything that is not a
 * number gives `low`.
 */
export function clampZoom(value: number, low = ZOOM_BOUNDS.global.min, high = ZOOM_BOUNDS.global.max): number {
  if (Number.isNaN(value)) return low;
  // toFixed rounds the exact binary value, ties away from zero: for the
  // positive zooms that is the larger number.
  const rounded = Number.isFinite(value) ? Number(value.toFixed(4)) : value;
  return Math.min(high, Math.max(low, rounded));
}

/** The factor of one zoom step in or out, by key or button. */
export const ZOOM_STEP = 1.1;

/** How fast a pinch (a wheel event with the control key) changes the zoom. */
export const PINCH_RATE = 0.004;

/** How fast a plain wheel step over a picture, a player or a board changes the zoom. */
export const WHEEL_ZOOM_RATE = 0.002;

/** The zoom after one wheel step of `deltaY` at `rate` (per pixel), kept within `bounds`. */
export function wheelStepZoom(current: number, deltaY: number, rate: number, bounds: ZoomBounds): number {
  let next = current * Math.exp(-deltaY * rate);
  if (Number.isNaN(next)) next = current;
  return Math.min(bounds.max, Math.max(bounds.min, next));
}
