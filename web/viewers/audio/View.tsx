// An audio file in the web view's own player.
import { memo, useRef } from 'react';
import { nameOf } from '../../base/paths';
import { mediaUrl, useKeptScroll, useWheelZoom } from '../media/pane';
import type { KindViewProps } from '../types';

function AudioView({ record, filePath = '', imageVersion, imageZoom, onZoomTo }: KindViewProps) {
  const paneRef = useRef<HTMLDivElement>(null);
  const zoom = imageZoom ?? 1;
  const name = nameOf(filePath);
  useKeptScroll(paneRef, [zoom]);
  useWheelZoom(paneRef, zoom, record.zoom, onZoomTo);
  return (
    <div className="viewer-audio" ref={paneRef}>
      <div className="viewer-audio-card">
        <p className="viewer-audio-name" title={name}>
          {name}
        </p>
        <audio src={mediaUrl(filePath, imageVersion)} controls />
      </div>
    </div>
  );
}

export default memo(AudioView);
