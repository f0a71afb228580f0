// The drawio board in the view host: the document view's board container,
// holding the diagram on the tab's own zoom.
import { DocumentView } from '../../view/DocumentView';
import type { KindViewProps } from '../types';
import { DrawioView } from './DrawioView';

export default function DrawioBoard(props: KindViewProps) {
  const board = <DrawioView content={props.content} zoom={props.imageZoom ?? 1} />;
  return <DocumentView {...props} showsHtml={false} board={board} />;
}
