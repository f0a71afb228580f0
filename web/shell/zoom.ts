// The zoom model. Text documents follow the global zoom of the preferences;
// pictures, PDF, audio, video and boards each keep their own zoom in their tab.

import { KIND_RECORDS, recordOfKind } from '../viewers/registry';
import type { ZoomFamily } from '../base/zoom';

export { clampZoom, type ZoomFamily } from '../base/zoom';

/** Which of the tab's own zooms a kind follows; null for the global zoom. */
export function zoomFamily(kind: string | null | undefined): ZoomFamily | null {
  if (!KIND_RECORDS.some((record) => record.kind === kind)) return null;
  return recordOfKind(kind).zoom.family;
}
