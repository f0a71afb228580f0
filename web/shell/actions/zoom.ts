// Zooming the active document (its tab's own zoom, or the global one).
import { KEY_BINDINGS } from '../../base/keys';
import { ZOOM_STEP } from '../../base/zoom';
import type { Action } from './types';

export const ZOOM_ACTIONS: readonly Action[] = [
  {
    name: 'zoomIn',
    shortcut: KEY_BINDINGS.zoomIn,
    perform: (app) => app.zoomBy(ZOOM_STEP),
  },
  {
    name: 'zoomOut',
    shortcut: KEY_BINDINGS.zoomOut,
    perform: (app) => app.zoomBy(1 / ZOOM_STEP),
  },
  {
    name: 'zoomReset',
    shortcut: KEY_BINDINGS.zoomReset,
    perform: (app) => app.zoomTo(1),
  },
];
