// The zoom model as pure transitions. Text documents follow the global zoom of
// the preferences; pictures, PDF, audio, video and boards each keep their own
// zoom in their tab (never stored: a restored tab starts at 1), within the
// bounds of their family. With no tab active the global zoom is the one.

import { clampZoom, ZOOM_BOUNDS, type ZoomBounds } from '../../base/zoom';
import { recordOf } from '../../viewers/registry';
import { setTabZoom, type Tab } from './tabs';

export interface ZoomState {
  activePath: string | null;
  tabs: readonly Tab[];
  zoom: number;
}

export interface ActiveZoom extends ZoomBounds {
  zoom: number;
  /** Whether it is the active tab's own zoom rather than the global one. */
  own: boolean;
}

/** The zoom the active document follows and the bounds it moves within. */
export function activeZoom(state: ZoomState): ActiveZoom {
  const { activePath } = state;
  const tab = activePath === null ? undefined : state.tabs.find((candidate) => candidate.path === activePath);
  if (tab !== undefined) {
    const { family, min, max } = recordOf(tab.path).zoom;
    if (family !== null) return { zoom: tab.imageZoom ?? 1, min, max, own: true };
  }
  return { zoom: state.zoom, ...ZOOM_BOUNDS.global, own: false };
}

/** Sets the active document's zoom to `value`, rounded and kept within its bounds. */
export function zoomTo(state: ZoomState, value: number): Partial<ZoomState> {
  if (Number.isNaN(value)) return {};
  const current = activeZoom(state);
  const next = clampZoom(value, current.min, current.max);
  if (current.own) return { tabs: setTabZoom(state.tabs, state.activePath, next) };
  return next === state.zoom ? {} : { zoom: next };
}

/** Multiplies the active document's zoom by `factor`. */
export function zoomBy(state: ZoomState, factor: number): Partial<ZoomState> {
  return zoomTo(state, activeZoom(state).zoom * factor);
}
