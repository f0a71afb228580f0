// The view host's document view: the text kinds (Markdown, code, plain text
// and CSV rendered in the render worker) and office pages as they came. Each
// concern is a hook of its own (./document): the render request, putting the
// document in, the scroll position, the outline and diagrams, the reader's
// place across the editor, go to line, the place across a zoom, refused
// pictures, and the document's links and copies.
import { useEffect, useMemo, type CSSProperties } from 'react';
import { lineNumberDigits } from '../base/codeLines';
import { useI18n } from '../base/i18n';
import { useDocumentParts, type DocumentViewProps } from './document/parts';
import { useGoToLine } from './document/useGoToLine';
import { useInsertion } from './document/useInsertion';
import { useLinks } from './document/useLinks';
import { useOutline } from './document/useOutline';
import { usePictureRefusals } from './document/usePictureRefusals';
import { useReadingLine } from './document/useReadingLine';
import { useRender } from './document/useRender';
import { useScrollMemory } from './document/useScrollMemory';
import { useZoomPlace } from './document/useZoomPlace';

export { GOTO_LOOKAHEAD, LINE_FLASH_MS } from './document/useGoToLine';
export { OUTLINE_REFRESH_MS } from './document/useOutline';
export { SCROLL_SAVE_DELAY_MS } from './document/useScrollMemory';

/** Font size of views whose zoom scales only the text: 16 px × zoom, to 1/100 px. */
export function zoomedFontSize(zoom: number): string {
  return Math.round(16 * zoom * 100) / 100 + 'px';
}

/**
 * The view host's own view of the text kinds and office pages: renders the
 * document (in the render worker, or as the converted pages it came as), keeps
 * its scroll position, publishes its outline, applies go to line, and follows
 * links. A board (`board` given) is rendered for its outline only, and its
 * container holds the board's own drawing; `paneRef` lends the scrolling pane
 * to the board's pan and zoom.
 */
export function DocumentView(props: DocumentViewProps) {
  const { kind, record, content, theme, zoom, gotoLine } = props;
  const { lang } = useI18n();
  const parts = useDocumentParts(props);
  const showsHtml = props.board === undefined;
  const shown = useRender(props, lang);
  useInsertion(parts, shown, showsHtml);
  const handlers = useLinks(parts);
  // The saved offset is restored first; a place from the editor, put after it, wins.
  useScrollMemory(parts, shown, showsHtml);
  useReadingLine(parts, shown, showsHtml);
  useOutline(parts, shown, theme, lang);
  useGoToLine(parts, shown, gotoLine);
  useZoomPlace(parts, zoom, showsHtml);
  usePictureRefusals(parts, showsHtml, lang);
  useEffect(() => () => parts.endLayout(), []);

  // The line-number column is made as wide as the largest number shown, from
  // the first lines in on, so it never changes width as more lines go in.
  const numbered = shown.lines !== null;
  const digits = useMemo(() => (numbered ? lineNumberDigits(content) : null), [numbered, content]);
  const look = record.look(zoom);
  const style: CSSProperties | undefined =
    digits === null ? look.style : ({ ...look.style, '--code-ln-digits': digits } as CSSProperties);
  return (
    <div className="viewer-scroll" ref={parts.pane}>
      {showsHtml ? (
        <div
          className={look.className}
          style={style}
          ref={parts.container}
          onClick={handlers.onClick}
          onSubmit={handlers.onSubmit}
          onCopy={handlers.onCopy}
        />
      ) : (
        <div className={look.className} ref={parts.container} data-kind={kind}>
          {props.board}
        </div>
      )}
      {showsHtml && shown.note !== '' && <div className="markdown-truncated">{shown.note}</div>}
    </div>
  );
}
