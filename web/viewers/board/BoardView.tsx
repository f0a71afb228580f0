// The view host's view of a board: the document view's pane with the board's
// pan and zoom, its container holding the board's own drawing. The board's
// text still goes through the render worker, for the outline pass.
import { useRef, type ReactNode } from 'react';
import { DocumentView } from '../../view/DocumentView';
import type { KindViewProps } from '../types';
import './board.css';
import { useBoardPane } from './pane';

export function BoardView(props: KindViewProps & { children: ReactNode }) {
  const paneRef = useRef<HTMLDivElement>(null);
  useBoardPane(paneRef, props.imageZoom ?? 1, props.record.zoom, props.onZoomTo);
  return <DocumentView {...props} paneRef={paneRef} board={props.children} />;
}
