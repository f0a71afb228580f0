// An audio file in the web view's own player.
import { memo, useRef } from 'react';
import { useI18n } from '../../base/i18n';
import { nameOf } from '../../base/paths';
import { shownName } from '../../base/shownNames';
import { mediaUrl, useKeptScroll, useLoadFailure, useWheelZoom } from '../media/pane';
import type { KindViewProps } from '../types';

function AudioView({ record, filePath = '', imageVersion, imageZoom, onZoomTo }: KindViewProps) {
  const { t } = useI18n();
  const paneRef = useRef<HTMLDivElement>(null);
  const zoom = imageZoom ?? 1;
  const name = shownName(nameOf(filePath));
  const [failed, onError] = useLoadFailure(imageVersion);
  useKeptScroll(paneRef, [zoom]);
  useWheelZoom(paneRef, zoom, record.zoom, onZoomTo);
  return (
    <div className="viewer-audio" ref={paneRef}>
      <div className="viewer-audio-card">
        <p className="viewer-audio-name" title={name}>
          {name}
        </p>
        {/* A file the player cannot read would leave it with nothing to play and no word why. */}
        {failed ? (
          <p className="viewer-media-error">{t.viewer.audioFailed}</p>
        ) : (
          <audio src={mediaUrl(filePath, imageVersion)} controls onError={onError} />
        )}
      </div>
    </div>
  );
}

export default memo(AudioView);
