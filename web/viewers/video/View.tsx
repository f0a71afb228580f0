// A video file in the web view's own player.
import { memo, useRef } from 'react';
import { mediaUrl, useKeptScroll, useWheelZoom } from '../media/pane';
import type { KindViewProps } from '../types';

function VideoView({ record, filePath = '', imageVersion, imageZoom, onZoomTo }: KindViewProps) {
  const paneRef = useRef<HTMLDivElement>(null);
  const zoom = imageZoom ?? 1;
  useKeptScroll(paneRef, [zoom]);
  useWheelZoom(paneRef, zoom, record.zoom, onZoomTo);
  return (
    <div className="viewer-video" ref={paneRef}>
      <video src={mediaUrl(filePath, imageVersion)} controls />
    </div>
  );
}

export default memo(VideoView);
