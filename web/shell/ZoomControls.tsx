// The zoom buttons in the corner of the document area: out, the percentage
// (a press resets to 100 %), in. They show whatever zoom they are given; the
// root rounds and bounds the zoom they ask for again.

import { memo } from 'react';
import { useI18n } from '../base/i18n';
import { ZOOM_BOUNDS, ZOOM_STEP } from '../base/zoom';
import { MinusIcon, PlusIcon } from './icons';
import { ToolButton } from './ToolButton';

export interface ZoomControlsProps {
  zoom: number;
  minZoom?: number;
  maxZoom?: number;
  onZoomChange: (zoom: number) => void;
}

export const ZoomControls = memo(function ZoomControls({
  zoom,
  minZoom = ZOOM_BOUNDS.global.min,
  maxZoom = ZOOM_BOUNDS.global.max,
  onZoomChange,
}: ZoomControlsProps) {
  const { t } = useI18n();
  return (
    <div className="zoom-controls">
      <ToolButton title={t.zoom.zoomOut} onClick={() => onZoomChange(Math.max(minZoom, zoom / ZOOM_STEP))}>
        <MinusIcon />
      </ToolButton>
      <button type="button" className="zoom-label" title={t.zoom.reset} onClick={() => onZoomChange(1)}>
        {Math.round(zoom * 100)}%
      </button>
      <ToolButton title={t.zoom.zoomIn} onClick={() => onZoomChange(Math.min(maxZoom, zoom * ZOOM_STEP))}>
        <PlusIcon />
      </ToolButton>
    </div>
  );
});
