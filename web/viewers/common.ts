// What most kinds share, so that each record states only what sets it apart.

import { ZOOM_BOUNDS } from '../base/zoom';
import { BoardPlaceholder, zoomedFontSize } from '../view/DocumentView';
import type { KindRecord } from './types';

/** A text document on the global zoom, shown by the view host and searchable. */
export const TEXT_DOCUMENT = {
  content: 'text',
  editable: true,
  countsForEviction: true,
  zoom: { family: null, ...ZOOM_BOUNDS.global },
  numberedLines: false,
  contentSearch: true,
  rendersInWorker: true,
} as const satisfies Partial<KindRecord>;

/** The look of views whose zoom scales only the text. */
export function fontZoomLook(className: string): KindRecord['look'] {
  return (zoom) => ({ className, style: { fontSize: zoomedFontSize(zoom) } });
}

/** A look that scales the whole container. */
export function wholeZoomLook(className: string): KindRecord['look'] {
  return (zoom) => ({ className, style: { zoom } });
}

/**
 * Pictures, PDF, audio and video: kind "image", loaded by the view from the
 * local-file URL, never edited, on the tab's own zoom.
 */
export function mediaRecord(id: string, extensions: readonly string[], view: KindRecord['view']): KindRecord {
  return {
    id,
    kind: 'image',
    extensions,
    content: 'none',
    editable: false,
    countsForEviction: false,
    zoom: { family: 'image', ...ZOOM_BOUNDS.image },
    numberedLines: false,
    contentSearch: false,
    rendersInWorker: false,
    look: () => ({ className: 'viewer-content' }),
    view,
  };
}

/** The drawio and Scapple boards: text documents on the tab's own board zoom. */
export function boardRecord(id: 'drawio' | 'scap'): KindRecord {
  return {
    ...TEXT_DOCUMENT,
    id,
    kind: id,
    extensions: [id],
    zoom: { family: 'board', ...ZOOM_BOUNDS.board },
    look: () => ({ className: `viewer-content ${id}-content` }),
    view: BoardPlaceholder,
  };
}
