// A zoom keeps the reader's place: the block at the top of the view, and the
// point within it, stay under the top. A zoom scales the content and the
// scroll offset stays, so without this a long document slid away by as much
// as everything above the place grew or shrank (hundreds of blocks).
import { useLayoutEffect, useRef } from 'react';
import type { Place } from '../lazyLayout';
import type { DocumentParts } from './parts';

export function useZoomPlace(parts: DocumentParts, zoom: number, showsHtml: boolean): void {
  const applied = useRef(zoom);
  const before = useRef<Place | null>(null);
  // Read as the new zoom is about to be rendered, while the page still shows the old one.
  if (showsHtml && zoom !== applied.current && before.current === null) {
    const pane = parts.pane.current;
    const container = parts.container.current;
    before.current = pane && container && container.firstChild ? parts.layout().place(container) : null;
  }
  useLayoutEffect(() => {
    if (zoom === applied.current) return;
    applied.current = zoom;
    const place = before.current;
    before.current = null;
    if (place) parts.layout().restore(place);
  }, [zoom]);
}
