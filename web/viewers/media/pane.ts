// What the picture, audio and video panes share: their source address, the
// plain wheel's zoom and keeping the scrolled-to point across a zoom.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { localFileUrl } from '../../base/platform';
import { WHEEL_ZOOM_RATE, wheelStepZoom, type ZoomBounds } from '../../base/zoom';

/**
 * The address the web view loads a media file from. A reload after a change
 * on disk raises `version`, and the new address makes the web view fetch the
 * file again instead of showing its cached copy.
 */
export function mediaUrl(path: string, version: number | undefined): string {
  const url = localFileUrl(path);
  return version ? url + '?v=' + version : url;
}

/**
 * Whether the media file failed to load, and the handler that says it did. A
 * failure holds for the version of the file it happened to: once the file
 * changes on disk (a higher `version`, and so a new address), it is loaded
 * again, so a broken file replaced by a good one shows.
 */
export function useLoadFailure(version: number | undefined): [failed: boolean, onError: () => void] {
  const current = version ?? 0;
  const [failedAt, setFailedAt] = useState<number | null>(null);
  const onError = useCallback(() => setFailedAt(current), [current]);
  return [failedAt === current, onError];
}

export interface ScrollSize {
  width: number;
  height: number;
}

/**
 * The pane's scroll offsets after its scroll size went from `previous` to
 * `next`: scaled by the same factors, so the point at the top left corner
 * stays; unchanged when nothing was measured before or the size is the same.
 */
export function keptScroll(
  offset: { left: number; top: number },
  previous: ScrollSize | null,
  next: ScrollSize,
): { left: number; top: number } {
  if (!previous || previous.width <= 0) return offset;
  if (previous.width === next.width && previous.height === next.height) return offset;
  return {
    left: offset.left * (next.width / previous.width),
    top: previous.height > 0 ? offset.top * (next.height / previous.height) : offset.top,
  };
}

/** Scales the pane's offsets with its scroll size before each paint after `deps` change. */
export function useKeptScroll(paneRef: RefObject<HTMLElement>, deps: readonly unknown[]): void {
  const measured = useRef<ScrollSize | null>(null);
  useLayoutEffect(() => {
    const pane = paneRef.current;
    if (!pane) return;
    const next = { width: pane.scrollWidth, height: pane.scrollHeight };
    const kept = keptScroll({ left: pane.scrollLeft, top: pane.scrollTop }, measured.current, next);
    if (kept.left !== pane.scrollLeft) pane.scrollLeft = kept.left;
    if (kept.top !== pane.scrollTop) pane.scrollTop = kept.top;
    measured.current = next;
  }, deps);
}

/**
 * A plain wheel over the pane zooms the tab within `bounds` (its kind's)
 * instead of scrolling it; with the control key it is a pinch, which the view
 * host handles.
 */
export function useWheelZoom(
  paneRef: RefObject<HTMLElement>,
  zoom: number,
  bounds: ZoomBounds,
  onZoomTo: (zoom: number) => void,
): void {
  const latest = useRef({ zoom, bounds, onZoomTo });
  latest.current = { zoom, bounds, onZoomTo };
  useEffect(() => {
    const pane = paneRef.current;
    if (!pane) return;
    const onWheel = (event: WheelEvent) => {
      if (event.ctrlKey) return;
      event.preventDefault();
      const { zoom: current, bounds: within, onZoomTo: zoomTo } = latest.current;
      const next = wheelStepZoom(current, event.deltaY, WHEEL_ZOOM_RATE, within);
      // Until the new zoom comes back, the next step starts from this one.
      latest.current.zoom = next;
      zoomTo(next);
    };
    pane.addEventListener('wheel', onWheel, { passive: false });
    return () => pane.removeEventListener('wheel', onWheel);
  }, [paneRef]);
}
