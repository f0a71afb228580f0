// A video file in the web view's own player.
import { memo, useRef } from 'react';
import { useI18n } from '../../base/i18n';
import { nameOf } from '../../base/paths';
import { shownName } from '../../base/shownNames';
import { mediaUrl, useKeptScroll, useLoadFailure, useWheelZoom } from '../media/pane';
import type { KindViewProps } from '../types';

function VideoView({ record, filePath = '', imageVersion, imageZoom, onZoomTo }: KindViewProps) {
  const { t } = useI18n();
  const paneRef = useRef<HTMLDivElement>(null);
  const zoom = imageZoom ?? 1;
  const [failed, onError] = useLoadFailure(imageVersion);
  useKeptScroll(paneRef, [zoom]);
  useWheelZoom(paneRef, zoom, record.zoom, onZoomTo);
  return (
    <div className="viewer-video" ref={paneRef}>
      {/* A file the player cannot read leaves it an empty black box: say so instead. */}
      {failed ? (
        <div className="viewer-media-error">
          <p className="viewer-media-error-name">{shownName(nameOf(filePath))}</p>
          <p>{t.viewer.videoFailed}</p>
        </div>
      ) : (
        <video src={mediaUrl(filePath, imageVersion)} controls onError={onError} />
      )}
    </div>
  );
}

export default memo(VideoView);
