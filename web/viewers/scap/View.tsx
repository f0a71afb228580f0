// A Scapple whiteboard: the file drawn as one SVG picture in a framed canvas,
// inside the board pane, which pans and zooms it.
import { memo, useMemo } from 'react';
import { useI18n } from '../../base/i18n';
import { BoardView } from '../board/BoardView';
import type { KindViewProps } from '../types';
import { renderScapSvg, type ScapError } from './svg';

/** The message shown for each reason a board is not drawn. */
const MESSAGE_OF_ERROR = { invalidScapFile: 'invalidScap', scapEmpty: 'scapEmpty', scapTooLarge: 'scapTooLarge' } as const satisfies Record<
  ScapError,
  string
>;

/** The widest the canvas is at zoom 1; a zoom above 1 widens it from there. */
export const SCAP_CANVAS_WIDTH = 1100;

/**
 * The drawing of `content` at `zoom` (1 to 10): at 1 as wide as the column
 * allows, up to 1100 px; above 1, 1100 × zoom px wide whatever the column.
 */
export const ScapView = memo(function ScapView({ content, zoom }: { content: string; zoom: number }) {
  const { t } = useI18n();
  const drawn = useMemo(() => renderScapSvg(content), [content]);
  if ('error' in drawn) {
    return <p className="drawio-error">{t.viewer[MESSAGE_OF_ERROR[drawn.error]]}</p>;
  }
  const style = zoom > 1 ? { width: Math.round(SCAP_CANVAS_WIDTH * zoom) + 'px', maxWidth: 'none' } : undefined;
  // The SVG is built from numbers and escaped text only (see svg.ts).
  return <div className="scap-canvas" style={style} dangerouslySetInnerHTML={{ __html: drawn.svg }} />;
});

function ScapDocument(props: KindViewProps) {
  return (
    <BoardView {...props}>
      <ScapView content={props.content} zoom={props.imageZoom ?? 1} />
    </BoardView>
  );
}

export default memo(ScapDocument);
