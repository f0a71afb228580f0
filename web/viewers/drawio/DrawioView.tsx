// A drawio diagram on its board: drawn by the diagram library inside its own
// sandboxed frame (see frame.ts), fitted to the document column, magnified by
// the tab's board zoom. A large diagram is drawn in slices; one larger still
// says so and is drawn when the reader asks.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { useI18n } from '../../base/i18n';
import type { PictureRefusal } from '../../base/pictures';
import { checkDiagram, loadGraphViewer, planDrawing, VIEWER_OPTIONS, type DiagramCheck, type DrawioFailure } from './diagram';
import { frameDocument, newNonce, readAnswer, type DrawRequest } from './frame';
import './drawio.css';

/** Which message a frame's failure shows. */
export const FAILURE_OF_REASON = { load: 'drawioLoadFailed', render: 'drawioRenderFailed' } as const;

export interface DrawioViewProps {
  content: string;
  zoom: number;
}

/** The page's side of one frame: whether it listens yet, and what it was sent. */
interface FrameLink {
  frame: HTMLIFrameElement | null;
  ready: boolean;
  scriptSent: boolean;
  /** The latest drawing asked for; answers to any other are stale. */
  drawId: number;
  /** A drawing waiting for the frame to listen. */
  pending: DrawRequest | null;
}

function send(link: FrameLink, request: DrawRequest): void {
  const target = link.frame?.contentWindow;
  if (!link.ready || !target) {
    link.pending = request;
    return;
  }
  link.pending = null;
  const { script, ...rest } = request;
  target.postMessage(link.scriptSent ? rest : request, '*');
  if (script !== undefined) link.scriptSent = true;
}

/** Why a diagram is not drawn that the page knows at once: not a diagram, or a picture of its plain first page past the picture rule's bounds. */
function failureOf(check: DiagramCheck): DrawioFailure | { picture: PictureRefusal } | null {
  if ('failure' in check) return check.failure;
  return check.measure.picture ? { picture: check.measure.picture } : null;
}

export function DrawioView({ content, zoom }: DrawioViewProps) {
  const { t } = useI18n();
  const wrapperRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLDivElement>(null);
  // Measured once, the first time the content parses as a diagram.
  const [baseWidth, setBaseWidth] = useState<number | null>(null);
  // Parsed and measured once per content; a diagram too large reaches the library only on request.
  const check = useMemo(() => checkDiagram(content), [content]);
  // Why the diagram is not drawn: one of the view's failures, or a picture in it past the picture rule's bounds.
  const [failure, setFailure] = useState<DrawioFailure | { picture: PictureRefusal } | null>(() => failureOf(check));
  // A diagram waiting for the reader to ask: its page and cells, and the script; then whether it was asked for.
  const [waiting, setWaiting] = useState<{ id: number; page: string; cells: number; script: string } | null>(null);
  const [frameHeight, setFrameHeight] = useState(0);
  const [frameHtml] = useState(() => frameDocument(newNonce()));
  const link = useRef<FrameLink>({ frame: null, ready: false, scriptSent: false, drawId: 0, pending: null });
  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;

  // A frame shown after a message is a new document that has heard nothing yet.
  const frameRef = useCallback((frame: HTMLIFrameElement | null) => {
    const state = link.current;
    if (frame === state.frame) return;
    state.frame = frame;
    state.ready = false;
    state.scriptSent = false;
  }, []);

  // The frame's answers: only its own window's, only to the latest drawing.
  // Listening starts before the frame's document can load and say it is ready.
  useLayoutEffect(() => {
    const state = link.current;
    const onMessage = (event: MessageEvent) => {
      if (!state.frame || event.source !== state.frame.contentWindow) return;
      const answer = readAnswer(event.data);
      if (!answer) return;
      if (answer.type === 'ready') {
        state.ready = true;
        if (state.pending) send(state, state.pending);
      } else if (answer.id === state.drawId) {
        if (answer.type === 'drawn') setFrameHeight(answer.height);
        else setFailure(FAILURE_OF_REASON[answer.reason]);
      }
    };
    window.addEventListener('message', onMessage);
    return () => window.removeEventListener('message', onMessage);
  }, []);

  useLayoutEffect(() => {
    const state = link.current;
    const id = ++state.drawId;
    state.pending = null;
    const known = failureOf(check);
    if ('failure' in check || known !== null) {
      setFailure(known);
      return;
    }
    setFailure(null);
    const wrapper = wrapperRef.current;
    if (baseWidth === null && wrapper) {
      // The width from the style sheet alone, whatever the zoom has set inline.
      const inline = wrapper.style.width;
      wrapper.style.width = '';
      setBaseWidth(wrapper.getBoundingClientRect().width);
      wrapper.style.width = inline;
    }
    let gone = false;
    setWaiting(null);
    // A diagram that cannot be measured is not drawn.
    const plan = planDrawing(check).catch(() => ({ failure: 'invalidDrawio' as const }));
    Promise.all([plan, loadGraphViewer()]).then(
      ([drawing, script]) => {
        if (gone || state.drawId !== id) return;
        if ('failure' in drawing) setFailure(drawing.failure);
        else if ('picture' in drawing) setFailure(drawing);
        else if (drawing.draw === 'whole') send(state, { type: 'draw', id, content, options: VIEWER_OPTIONS, script });
        else if (drawing.draw === 'sliced') send(state, { type: 'draw', id, content: drawing.page, options: VIEWER_OPTIONS, script, sliced: true });
        else setWaiting({ id, page: drawing.page, cells: drawing.cells, script });
      },
      () => {
        if (!gone && state.drawId === id) setFailure('drawioScriptFailed');
      },
    );
    return () => {
      gone = true;
    };
    // The base width is read once; new content draws again at the same width.
  }, [check]);

  // The reader asked for a diagram too large to draw by itself: in slices, like a large one.
  const drawOnRequest = () => {
    const state = link.current;
    if (!waiting || state.drawId !== waiting.id) return;
    setWaiting(null);
    send(state, { type: 'draw', id: waiting.id, content: waiting.page, options: VIEWER_OPTIONS, script: waiting.script, sliced: true });
  };

  // The wrapper is as tall as the canvas looks: its layout height times the zoom.
  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    const wrapper = wrapperRef.current;
    if (!canvas || !wrapper) return;
    const fit = () => {
      wrapper.style.height = Math.round(canvas.offsetHeight * zoomRef.current) + 'px';
    };
    fit();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(fit);
    observer.observe(canvas);
    return () => observer.disconnect();
  }, [zoom]);

  const zoomed = zoom > 1 && baseWidth !== null;
  const wrapperStyle: CSSProperties = zoomed ? { width: Math.round(baseWidth * zoom) + 'px' } : {};
  const canvasStyle: CSSProperties = zoomed
    ? { width: baseWidth + 'px', maxWidth: 'none', transform: `scale(${zoom})`, transformOrigin: '0 0' }
    : {};
  return (
    <div className="drawio-fit" ref={wrapperRef} style={wrapperStyle}>
      <div className="drawio-canvas" ref={canvasRef} style={canvasStyle}>
        {failure !== null ? (
          <p className="drawio-error">{typeof failure === 'string' ? t.viewer[failure] : t.render.pictureRefused(failure.picture)}</p>
        ) : waiting !== null ? (
          <div className="drawio-error drawio-waiting">
            <p>{t.viewer.drawioNotDrawn(waiting.cells)}</p>
            <button type="button" className="drawio-draw" onClick={drawOnRequest}>
              {t.viewer.drawDrawio}
            </button>
          </div>
        ) : (
          <iframe
            ref={frameRef}
            className="drawio-frame"
            title="drawio"
            sandbox="allow-scripts"
            srcDoc={frameHtml}
            tabIndex={-1}
            style={{ height: frameHeight + 'px' }}
          />
        )}
      </div>
    </div>
  );
}
