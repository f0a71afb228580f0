// The pane of a board (drawio diagrams, Scapple whiteboards): the view host's
// scrolling pane, which zooms with the plain wheel and pans by dragging.
import { useEffect, type RefObject } from 'react';
import type { ZoomBounds } from '../../base/zoom';
import { useWheelZoom } from '../media/pane';

/** The class the pane carries while a drag pans it. */
export const DRAGGING_CLASS = 'scap-dragging';

/**
 * Makes `paneRef`'s element a board pane: a plain wheel step zooms the tab
 * within `bounds` (the kind's: 1 to 10 for boards), and a press of the primary
 * button (other than on a button of the board) drags the drawing along with
 * the pointer. The pane captures the
 * pointer for the drag, so it goes on when the pointer leaves the pane or the
 * window, and ends on release or cancellation.
 */
export function useBoardPane(
  paneRef: RefObject<HTMLElement>,
  zoom: number,
  bounds: ZoomBounds,
  onZoomTo: (zoom: number) => void,
): void {
  useWheelZoom(paneRef, zoom, bounds, onZoomTo);

  useEffect(() => {
    const pane = paneRef.current;
    if (!pane) return;
    let drag: { pointerId: number; x: number; y: number; left: number; top: number } | null = null;

    const onDown = (event: PointerEvent) => {
      // A press on a control of the board (a button) is its own, not a drag.
      if (event.button !== 0 || (event.target instanceof Element && event.target.closest('button') !== null)) return;
      drag = { pointerId: event.pointerId, x: event.clientX, y: event.clientY, left: pane.scrollLeft, top: pane.scrollTop };
      pane.classList.add(DRAGGING_CLASS);
      pane.setPointerCapture?.(event.pointerId);
    };
    const onMove = (event: PointerEvent) => {
      if (!drag || event.pointerId !== drag.pointerId) return;
      pane.scrollLeft = drag.left - (event.clientX - drag.x);
      pane.scrollTop = drag.top - (event.clientY - drag.y);
    };
    const onEnd = (event: PointerEvent) => {
      if (!drag || event.pointerId !== drag.pointerId) return;
      drag = null;
      pane.classList.remove(DRAGGING_CLASS);
      if (pane.hasPointerCapture?.(event.pointerId)) pane.releasePointerCapture(event.pointerId);
    };

    pane.addEventListener('pointerdown', onDown);
    pane.addEventListener('pointermove', onMove);
    pane.addEventListener('pointerup', onEnd);
    pane.addEventListener('pointercancel', onEnd);
    return () => {
      pane.removeEventListener('pointerdown', onDown);
      pane.removeEventListener('pointermove', onMove);
      pane.removeEventListener('pointerup', onEnd);
      pane.removeEventListener('pointercancel', onEnd);
      pane.classList.remove(DRAGGING_CLASS);
    };
  }, [paneRef]);
}
