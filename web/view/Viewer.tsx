// The document view host: shows the active document in the view its kind's
// record names and turns a pinch into a zoom change within the kind's bounds.
// With no active document it shows the empty state.
import { Suspense, useEffect, useRef } from 'react';
import { useI18n } from '../base/i18n';
import { KEY_TEXT } from '../base/keys';
import type { MessageTable } from '../base/messages';
import { viewRecordFor } from '../viewers/registry';
import type { ViewerProps } from './types';
import { pinchZoom } from './zoom';
import './typography.css';

export type { GoToLineTarget, OutlineItem, ViewerProps } from './types';
export { GOTO_LOOKAHEAD, LINE_FLASH_MS, SCROLL_SAVE_DELAY_MS, zoomedFontSize } from './DocumentView';

/** The document view of the active tab, or the empty state when there is none. */
export function Viewer(props: ViewerProps) {
  const { t } = useI18n();
  if (!props.hasFile) return <EmptyState t={t} />;
  return <ActiveViewer {...props} />;
}

function ActiveViewer(props: ViewerProps) {
  const kind = props.mode || 'markdown';
  const record = viewRecordFor(kind, props.filePath);
  const applied = record.zoom.family !== null ? (props.imageZoom ?? 1) : props.zoom;
  usePinchZoom(kind, applied, props.onZoomTo);
  const View = record.view;
  // A viewer of its own loads on first use; until then the area stays empty.
  return (
    <Suspense fallback={null}>
      <View {...props} kind={kind} record={record} />
    </Suspense>
  );
}

/**
 * A wheel event with the control key (how the web view reports a trackpad
 * pinch) zooms the view within its kind's bounds instead of scrolling or
 * zooming the page; the result goes out at most once per animation frame.
 */
function usePinchZoom(kind: string, applied: number, onZoomTo: (zoom: number) => void): void {
  const state = useRef({ zoom: applied, kind, onZoomTo, frame: 0 });
  state.current.kind = kind;
  state.current.onZoomTo = onZoomTo;
  useEffect(() => {
    state.current.zoom = applied;
  }, [applied]);

  useEffect(() => {
    const current = state.current;
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      current.zoom = pinchZoom(current.zoom, event.deltaY, current.kind);
      if (current.frame) return;
      current.frame = requestAnimationFrame(() => {
        current.frame = 0;
        current.onZoomTo(current.zoom);
      });
    };
    window.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      window.removeEventListener('wheel', onWheel);
      if (current.frame) cancelAnimationFrame(current.frame);
      current.frame = 0;
    };
  }, []);
}

const EMPTY_KEYS: ReadonlyArray<readonly [string, 'openFile' | 'openFolder' | 'quickSearch' | 'contentSearch']> = [
  [KEY_TEXT.openFile, 'openFile'],
  [KEY_TEXT.openFolder, 'openFolder'],
  [KEY_TEXT.quickOpen, 'quickSearch'],
  [KEY_TEXT.contentSearch, 'contentSearch'],
];

function EmptyState({ t }: { t: MessageTable }) {
  return (
    <div className="viewer-empty">
      <div className="viewer-empty-card">
        <svg
          className="viewer-empty-logo"
          width={40}
          height={40}
          viewBox="0 0 16 16"
          fill="none"
          stroke="currentColor"
          strokeWidth={1}
          strokeLinejoin="round"
          aria-hidden="true"
          focusable="false"
        >
          <path d="M2.5 4.5 A1 1 0 0 1 3.5 3.5 H6.5 L8 5 H12.5 A1 1 0 0 1 13.5 6 V12 A1 1 0 0 1 12.5 13 H3.5 A1 1 0 0 1 2.5 12 Z" />
        </svg>
        <h1>Tovrin</h1>
        <p>{t.viewer.emptyTitle}</p>
        <ul className="viewer-empty-keys">
          {EMPTY_KEYS.map(([keys, label]) => (
            <li key={keys}>
              <kbd>{keys}</kbd>
              <span>{t.viewer[label]}</span>
            </li>
          ))}
          <li className="viewer-empty-drag">{t.viewer.dragHint}</li>
        </ul>
      </div>
    </div>
  );
}
