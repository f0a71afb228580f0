// The drawio board in the view host: the board pane, holding the diagram on
// the tab's own zoom.
import { BoardView } from '../board/BoardView';
import type { KindViewProps } from '../types';
import { DrawioView } from './DrawioView';

export default function DrawioBoard(props: KindViewProps) {
  return (
    <BoardView {...props}>
      <DrawioView content={props.content} zoom={props.imageZoom ?? 1} />
    </BoardView>
  );
}
