// The document view: shows the active document by its kind (Markdown, code,
// plain text and CSV rendered in the render worker; office pages as they
// came), keeps its scroll position, publishes its outline, applies go to line,
// follows links to other Markdown files and to headings, and turns a pinch
// into a zoom change. With no active document it shows the empty state.
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ClipboardEvent as ReactClipboardEvent,
  type CSSProperties,
  type FormEvent,
  type MouseEvent as ReactMouseEvent,
} from 'react';
import { useI18n } from '../base/i18n';
import type { MessageTable } from '../base/messages';
import { renderMermaidBlocks } from './diagrams';
import {
  centreInPane,
  classifyLink,
  codeCopyText,
  findCodeLine,
  findFragmentTarget,
  publishHeadings,
  scrollToTop,
} from './documentDom';
import { injectHtml, type InjectedHtml } from './htmlInjection';
import { injectLines, newInjectionRecord, type InjectedLines } from './lineInjection';
import { renderInWorker } from './renderClient';
import type { GoToLineTarget, ViewerProps } from './types';
import { pinchZoom } from './zoom';
import './typography.css';

export type { GoToLineTarget, OutlineItem, ViewerProps } from './types';

/** Milliseconds after the last scroll event before the offset is saved. */
export const SCROLL_SAVE_DELAY_MS = 200;
/** How long a line reached by go to line stays marked. */
export const LINE_FLASH_MS = 1200;
/** Lines inserted beyond a go-to-line target, so that it can stand in the middle. */
export const GOTO_LOOKAHEAD = 30;

interface Shown {
  /** The last accepted reply's HTML; empty when it came as lines. */
  html: string;
  lines: string[] | null;
}

const NOTHING: Shown = { html: '', lines: null };

const BOARD_KINDS: ReadonlySet<string> = new Set(['drawio', 'scap']);

/** Kinds that follow the tab's own zoom rather than the global one. */
const OWN_ZOOM_KINDS: ReadonlySet<string> = new Set(['image', 'drawio', 'scap']);

/** Font size of views whose zoom scales only the text: 16 px × zoom, to 1/100 px. */
export function zoomedFontSize(zoom: number): string {
  return Math.round(16 * zoom * 100) / 100 + 'px';
}

function containerLook(kind: string, zoom: number): { className: string; style?: CSSProperties } {
  switch (kind) {
    case 'doc':
      return { className: 'viewer-content doc-papers', style: { zoom } };
    case 'drawio':
      return { className: 'viewer-content drawio-content' };
    case 'scap':
      return { className: 'viewer-content scap-content' };
    case 'markdown':
      return { className: 'viewer-content markdown-body', style: { zoom } };
    case 'csv':
      return { className: 'viewer-content csv-view', style: { fontSize: zoomedFontSize(zoom) } };
    default:
      return { className: 'viewer-content markdown-body full-width', style: { fontSize: zoomedFontSize(zoom) } };
  }
}

function nameOf(path: string | undefined): string {
  if (!path) return '';
  return path.slice(path.lastIndexOf('/') + 1);
}

/** The document view of the active tab, or the empty state when there is none. */
export function Viewer(props: ViewerProps) {
  const { t } = useI18n();
  if (!props.hasFile) return <EmptyState t={t} />;
  return <ActiveViewer {...props} />;
}

function ActiveViewer(props: ViewerProps) {
  const kind = props.mode || 'markdown';
  const applied = OWN_ZOOM_KINDS.has(kind) ? (props.imageZoom ?? 1) : props.zoom;
  usePinchZoom(kind, applied, props.onZoomTo);
  if (kind === 'image' && props.filePath) {
    // Pictures, PDF, audio and video get their own views; until then the
    // area names the file.
    return (
      <div className="viewer-placeholder" data-kind={kind}>
        {nameOf(props.filePath)}
      </div>
    );
  }
  return <DocumentView {...props} kind={kind} />;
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

/** Whether a go-to-line request was already there when the view was made. */
function sameTarget(a: GoToLineTarget | null, b: GoToLineTarget | null): boolean {
  return a !== null && b !== null && a.line === b.line && a.ts === b.ts;
}

/** A link that would load another page in place of this one is never followed. */
function opensElsewhere(link: Element): boolean {
  return (link.getAttribute('target') ?? '').toLowerCase() === '_blank' && !link.hasAttribute('download');
}

function DocumentView(props: ViewerProps & { kind: string }) {
  const { kind, content, fileDir, hasFile, codeLanguage, theme, zoom, gotoLine } = props;
  const { lang } = useI18n();
  const paneRef = useRef<HTMLDivElement>(null);
  const containerRef = useRef<HTMLDivElement>(null);
  const [shown, setShown] = useState<Shown>(NOTHING);
  // The latest props, for listeners made once and for the callbacks.
  const latest = useRef(props);
  latest.current = props;
  const record = useRef(newInjectionRecord());
  const lineView = useRef<InjectedLines | null>(null);
  const htmlView = useRef<InjectedHtml | null>(null);
  // The share of the height to return to once a re-rendered document is all in.
  const pendingRatio = useRef<number | null>(null);
  const firstHtml = useRef(true);
  const settleFrame = useRef(0);
  const flashTimers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const gotoAtStart = useRef(gotoLine);
  const showsHtml = !BOARD_KINDS.has(kind);

  // Render request: only the reply to the inputs still in force is taken.
  useEffect(() => {
    if (!hasFile || content === '' || kind === 'image') {
      setShown(NOTHING);
      return;
    }
    if (kind === 'doc') {
      setShown({ html: content, lines: null });
      return;
    }
    let current = true;
    void renderInWorker({ kind, content, fileDir, language: codeLanguage, uiLang: lang }).then((reply) => {
      if (!current) return;
      setShown(reply.lines ? { html: '', lines: reply.lines } : { html: reply.html, lines: null });
    });
    return () => {
      current = false;
    };
  }, [content, fileDir, hasFile, kind, codeLanguage, lang]);

  // Insertion: numbered lines a batch at a time, anything else whole; all of
  // it sanitised first.
  useLayoutEffect(() => {
    const pane = paneRef.current;
    const container = containerRef.current;
    if (!pane || !container) return;
    const { html, lines } = shown;
    if (lines) {
      const view = injectLines(pane, container, lines, record.current, latest.current.initialScrollTop);
      lineView.current = view;
      return () => {
        view.dispose();
        if (lineView.current === view) lineView.current = null;
      };
    }
    if (!showsHtml) return;
    if (html === '') {
      container.replaceChildren();
      return;
    }
    // Enough goes in at once to show the position the reader comes back to.
    const target = firstHtml.current ? latest.current.initialScrollTop : pane.scrollTop;
    // Done at once, the effects below do the rest; done later, the callback does.
    let view: InjectedHtml | null = null;
    view = injectHtml(pane, container, html, {
      minHeight: target + 2 * pane.clientHeight,
      onDone: () => {
        if (view !== null && htmlView.current === view) afterHtmlInserted();
      },
    });
    htmlView.current = view;
    return () => {
      view?.dispose();
      if (htmlView.current === view) htmlView.current = null;
    };
  }, [shown.html, shown.lines, showsHtml]);

  // Once the whole document is in: the outline, the height-share scroll
  // correction of a re-render, then the diagram pass (not waited for).
  function afterHtmlInserted() {
    const container = containerRef.current;
    const pane = paneRef.current;
    if (!container) return;
    latest.current.onOutlineChange(publishHeadings(container));
    const ratio = pendingRatio.current;
    if (pane && ratio !== null && settleFrame.current === 0) {
      pendingRatio.current = null;
      pane.scrollTop = ratio * pane.scrollHeight;
    }
    void renderMermaidBlocks(container, latest.current.theme).catch(() => undefined);
  }

  // Scroll position of HTML views: the saved offset the first time, then the
  // same share of the height, once more after the first layout changes.
  useLayoutEffect(() => {
    const pane = paneRef.current;
    if (!pane || shown.html === '' || !showsHtml) return;
    if (firstHtml.current) {
      firstHtml.current = false;
      pane.scrollTop = latest.current.initialScrollTop;
      return;
    }
    const ratio = pane.scrollTop / Math.max(1, pane.scrollHeight);
    cancelAnimationFrame(settleFrame.current);
    settleFrame.current = requestAnimationFrame(() => {
      settleFrame.current = 0;
      pane.scrollTop = ratio * pane.scrollHeight;
      // Still coming in: the share is taken again of the whole height.
      if (htmlView.current && !htmlView.current.done) pendingRatio.current = ratio;
    });
  }, [shown.html, showsHtml]);

  // Outline, then the diagram pass; a document still coming in gets both
  // once it is all in.
  useLayoutEffect(() => {
    const container = containerRef.current;
    const { onOutlineChange } = latest.current;
    if (!container || shown.html === '') {
      onOutlineChange([]);
      return;
    }
    if (htmlView.current && !htmlView.current.done) return;
    onOutlineChange(publishHeadings(container));
    void renderMermaidBlocks(container, theme).catch(() => undefined);
  }, [shown.html, theme]);

  // Go to line. A request older than this view belongs to another document.
  useLayoutEffect(() => {
    const pane = paneRef.current;
    const container = containerRef.current;
    if (!gotoLine || !pane || !container || sameTarget(gotoLine, gotoAtStart.current)) return;
    if (shown.lines) lineView.current?.ensure(gotoLine.line + GOTO_LOOKAHEAD);
    const line = findCodeLine(container, gotoLine.line);
    if (!line) return;
    centreInPane(pane, line);
    line.classList.add('code-line-flash');
    const timer = setTimeout(() => {
      flashTimers.current.delete(timer);
      line.classList.remove('code-line-flash');
    }, LINE_FLASH_MS);
    flashTimers.current.add(timer);
  }, [gotoLine, shown.lines]);

  // Scroll saves, 200 ms after the last scroll event; dropped on the way out.
  useEffect(() => {
    const pane = paneRef.current;
    if (!pane) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onScroll = () => {
      clearTimeout(timer);
      timer = setTimeout(() => latest.current.onScrollSave(pane.scrollTop), SCROLL_SAVE_DELAY_MS);
    };
    pane.addEventListener('scroll', onScroll, { passive: true });
    const timers = flashTimers.current;
    return () => {
      pane.removeEventListener('scroll', onScroll);
      clearTimeout(timer);
      cancelAnimationFrame(settleFrame.current);
      for (const flash of timers) clearTimeout(flash);
      timers.clear();
    };
  }, []);

  // Links never take the page away: headings are scrolled to, Markdown files
  // open in a tab, and only links meant for a new window keep their default.
  const onClick = (event: ReactMouseEvent<HTMLDivElement>) => {
    const container = containerRef.current;
    const target = event.target as Element | null;
    const link = target?.closest?.('a[href], area[href]');
    if (!container || !link || !container.contains(link)) return;
    const href = link.getAttribute('href') ?? '';
    if (href === '') {
      // An empty address would load this very page again.
      event.preventDefault();
      return;
    }
    const action = classifyLink(href, latest.current.fileDir);
    if (action.kind === 'other') {
      if (!opensElsewhere(link)) event.preventDefault();
      return;
    }
    event.preventDefault();
    if (action.kind === 'anchor') {
      // The target may be in the part of the document not yet inserted.
      if (!findFragmentTarget(action.fragment)) htmlView.current?.flush();
      const heading = findFragmentTarget(action.fragment);
      if (heading) scrollToTop(heading);
    } else if (action.kind === 'file') {
      latest.current.onOpenRelativeFile(action.path);
    }
  };

  // A form in a document must not send the page anywhere either.
  const onSubmit = (event: FormEvent<HTMLDivElement>) => event.preventDefault();

  // Copying numbered lines gives their text without the numbers.
  const onCopy = (event: ReactClipboardEvent<HTMLDivElement>) => {
    const container = containerRef.current;
    const selection = window.getSelection();
    if (!container || !selection || selection.rangeCount === 0 || selection.isCollapsed) return;
    const range = selection.getRangeAt(0);
    if (!container.contains(range.commonAncestorContainer)) return;
    const text = codeCopyText(range.cloneContents());
    if (text === null) return;
    event.preventDefault();
    event.clipboardData.setData('text/plain', text);
  };

  const look = containerLook(kind, zoom);
  return (
    <div className="viewer-scroll" ref={paneRef}>
      {showsHtml ? (
        <div
          className={look.className}
          style={look.style}
          ref={containerRef}
          onClick={onClick}
          onSubmit={onSubmit}
          onCopy={onCopy}
        />
      ) : (
        <div className={look.className} ref={containerRef} data-kind={kind}>
          {/* The board views draw here once they exist. */}
          <div className="viewer-placeholder">{nameOf(props.filePath)}</div>
        </div>
      )}
    </div>
  );
}

const EMPTY_KEYS: ReadonlyArray<readonly [string, 'openFile' | 'openFolder' | 'quickSearch' | 'contentSearch']> = [
  ['⌘O', 'openFile'],
  ['⌘⇧O', 'openFolder'],
  ['⌘P', 'quickSearch'],
  ['⌘F', 'contentSearch'],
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
