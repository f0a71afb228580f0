// A picture fitted into its pane, zoomed with the wheel and dragged to pan.
import { memo, useEffect, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useI18n } from '../../base/i18n';
import { nameOf } from '../../base/paths';
import { askWhyRefused, type PictureRefusal } from '../../base/pictures';
import { shownName } from '../../base/shownNames';
import { mediaUrl, useKeptScroll, useWheelZoom } from '../media/pane';
import type { KindViewProps } from '../types';
import { pictureSpillsDown, pictureWidth, type Size } from './size';

function PictureView({ record, filePath = '', imageVersion, imageZoom, onZoomTo }: KindViewProps) {
  const { t } = useI18n();
  const zoom = imageZoom ?? 1;
  const name = shownName(nameOf(filePath));
  const paneRef = useRef<HTMLDivElement>(null);
  const [natural, setNatural] = useState<Size | null>(null);
  const src = mediaUrl(filePath, imageVersion);
  // A failure holds for the address it happened to: once the file changes on
  // disk (a new address), it is loaded again. The failure card waits for the
  // local-file service to say whether it refused the picture, and why, so
  // that a refused picture never first shows as one that failed to load.
  const [failure, setFailure] = useState<{ src: string; refusal: PictureRefusal | null } | null>(null);
  const failed = failure?.src === src;
  const onError = () => void askWhyRefused(src).then((refusal) => setFailure({ src, refusal }));
  const [pane, setPane] = useState<Size>({ width: 0, height: 0 });
  const [dragging, setDragging] = useState(false);
  const dragStart = useRef({ x: 0, y: 0, left: 0, top: 0 });

  useLayoutEffect(() => {
    const element = paneRef.current;
    if (!element) return;
    const measure = () => setPane({ width: element.clientWidth, height: element.clientHeight });
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useKeptScroll(paneRef, [zoom, natural, pane]);
  useWheelZoom(paneRef, zoom, record.zoom, onZoomTo);

  // The drag goes on over the whole window, so a fast move off the pane keeps it.
  useEffect(() => {
    if (!dragging) return;
    const onMove = (event: MouseEvent) => {
      const element = paneRef.current;
      if (!element) return;
      const start = dragStart.current;
      element.scrollLeft = start.left - (event.clientX - start.x);
      element.scrollTop = start.top - (event.clientY - start.y);
    };
    const onUp = () => setDragging(false);
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    return () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
  }, [dragging]);

  const onMouseDown = (event: ReactMouseEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const element = event.currentTarget;
    dragStart.current = { x: event.clientX, y: event.clientY, left: element.scrollLeft, top: element.scrollTop };
    setDragging(true);
  };

  const width = pictureWidth(natural, pane, zoom);
  return (
    <div className={dragging ? 'viewer-image dragging' : 'viewer-image'} ref={paneRef} onMouseDown={onMouseDown}>
      {failed ? (
        <div className="viewer-image-error">
          <p className="viewer-image-error-name">{name}</p>
          <p>{failure.refusal ? t.render.pictureRefused(failure.refusal) : t.viewer.imageFailed}</p>
        </div>
      ) : (
        <img
          src={src}
          alt={name}
          draggable={false}
          className={pictureSpillsDown(natural, pane, width) ? 'spills' : undefined}
          style={{ width }}
          onLoad={(event) => {
            const img = event.currentTarget;
            setNatural({ width: img.naturalWidth, height: img.naturalHeight });
          }}
          onError={onError}
        />
      )}
    </div>
  );
}

export default memo(PictureView);
