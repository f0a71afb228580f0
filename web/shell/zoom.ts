// The zoom model. Text documents follow the global zoom of the preferences;
// pictures, PDF, audio, video and boards each keep their own zoom in their tab.

import type { FileKindName } from './fileKind';

export type ZoomFamily = 'image' | 'board';

/** Which of the tab's own zooms a kind follows; null for the global zoom. */
export function zoomFamily(kind: FileKindName | string | null | undefined): ZoomFamily | null {
  if (kind === 'image') return 'image';
  if (kind === 'drawio' || kind === 'scap') return 'board';
  return null;
}

/**
 * `value` rounded to 4 decimals and kept within `low`..`high`. The rounding is
 * taken on the number's exact value (a tie goes up), so repeated steps such as
 * 1.1 × 1.1 × … land on the same figures every time. Anything that is not a
 * number gives `low`.
 */
export function clampZoom(value: number, low = 0.5, high = 3): number {
  if (Number.isNaN(value)) return low;
  // toFixed rounds the exact binary value, ties away from zero: for the
  // positive zooms that is the larger number.
  const rounded = Number.isFinite(value) ? Number(value.toFixed(4)) : value;
  return Math.min(high, Math.max(low, rounded));
}
