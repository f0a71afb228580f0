// PDF documents as a column of drawn pages with a selectable text layer over
// each. Every page has a box of its size; only the boxes near the view hold a
// canvas and a text layer, so a document of tens of thousands of pages lays
// out as plain boxes. Pages are drawn one at a time, nearest first, when they
// come near the view, and give their drawing back when they are far from it;
// each page's drawing is held to the bounds of bounds.ts, and a page that
// passes them says so instead of being drawn. Which pages are near is
// reckoned from the pages' sizes, not measured, so scrolling costs the same
// for ten pages or fifty thousand.
import * as pdfjs from 'pdfjs-dist';
import type { PDFDocumentLoadingTask, PDFDocumentProxy, PDFPageProxy, RenderTask } from 'pdfjs-dist';
import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type MutableRefObject,
} from 'react';
import { useI18n } from '../../base/i18n';
import { nameOf } from '../../base/paths';
import { shownName } from '../../base/shownNames';
import { mediaUrl } from '../media/pane';
import type { KindViewProps } from '../types';
import {
  canvasRatio,
  KEEP_PAGE_BYTES,
  MAX_PAGE_DRAW_MS,
  MAX_PICTURE_PIXELS,
  overrun,
} from './bounds';
import {
  anchorAt,
  columnLayout,
  currentPage,
  displayScale,
  DRAW_MARGIN,
  NO_PAGES,
  pagesNear,
  RELEASE_MARGIN,
  scrollFor,
  type PageRange,
  type PageSize,
} from './layout';
import { PdfWorker, type PageWatch } from './pdfWorker';

/** Set when a font built from a document's own data fails to load in the web view. */
let embeddedFontFailed = false;

type FontFaceWindow = Window & { __pdfFontDetectorInstalled?: boolean; FontFace: typeof FontFace };

/**
 * Watches the fonts the library builds from document data (given as bytes; a
 * font named by text is left alone): one that the web view refuses marks the
 * document for a second opening without font faces.
 */
export function installEmbeddedFontDetector(): void {
  const win = window as FontFaceWindow;
  if (win.__pdfFontDetectorInstalled || typeof win.FontFace !== 'function') return;
  win.__pdfFontDetectorInstalled = true;
  const Platform = win.FontFace;
  try {
    win.FontFace = class extends Platform {
      constructor(family: string, source: string | BufferSource, descriptors?: FontFaceDescriptors) {
        super(family, source, descriptors);
        if (typeof source !== 'string') {
          this.load().catch(() => {
            embeddedFontFailed = true;
          });
        }
      }
    };
  } catch {
    win.__pdfFontDetectorInstalled = false;
  }
}

installEmbeddedFontDetector();

/**
 * Runs `fn` with animation frames standing in for a task of their own. The
 * library waits for a frame between slices of a drawing; in this web view
 * the first frame after the page has been idle can be half a second away, so
 * a page would wait that long for nothing. Painting still happens between
 * tasks, as frames come.
 */
function withoutFrames(fn: () => void): void {
  const frame = window.requestAnimationFrame;
  window.requestAnimationFrame = (callback: FrameRequestCallback) => {
    window.setTimeout(() => callback(performance.now()), 0);
    return 0;
  };
  try {
    fn();
  } finally {
    window.requestAnimationFrame = frame;
  }
}

interface PageSlot {
  canvas: HTMLCanvasElement | null;
  text: HTMLDivElement | null;
  render: RenderTask | null;
  textRender: { cancel(): void } | null;
  /** The library's page, kept to free what it holds for the page on release. */
  pdfPage: PDFPageProxy | null;
  /** Raised by each drawing started, so that an overtaken one stops at its next step. */
  generation: number;
  /** The scale the page was last drawn at completely; undefined when not drawn. */
  drawn?: number;
  /** The scale of the drawing under way; undefined when none is. */
  drawing?: number;
  /** Ends the wait for the drawing under way, when it is given up. */
  abandon: (() => void) | null;
  /** The page's drawing passed a bound: it is not tried again while this document is shown. */
  overran: boolean;
}

/** What a page says over its drawing: it could not be drawn within bounds, or a picture was too large to draw. */
type PageNote = 'failed' | 'pictureLeftOut';

export interface PdfViewerProps {
  filePath: string;
  version: number;
  zoom: number;
}

export const PdfViewer = memo(function PdfViewer({ filePath, version, zoom }: PdfViewerProps) {
  const { t } = useI18n();
  const [doc, setDoc] = useState<PDFDocumentProxy | null>(null);
  const [sizes, setSizes] = useState<PageSize[]>([]);
  const [failed, setFailed] = useState(false);
  const [width, setWidth] = useState(0);
  const [noFontFace, setNoFontFace] = useState(false);
  const [notes, setNotes] = useState<ReadonlyMap<number, PageNote>>(() => new Map());
  /** The pages whose boxes hold a canvas and a text layer: those within RELEASE_MARGIN of the view. */
  const [live, setLive] = useState<PageRange>(NO_PAGES);
  const scrollRef = useRef<HTMLDivElement>(null);
  const slots = useRef(new Map<number, PageSlot>());
  const workerRef = useRef<PdfWorker | null>(null);
  /** The page being drawn, and the pages waiting to be. */
  const queue = useRef({ drawing: null as number | null, wanted: new Set<number>() });
  /** The column's scroll offsets as last seen, before a change of layout can move them. */
  const seen = useRef({ top: 0, left: 0 });
  /** The page sizes and scale the column was last laid out with. */
  const laidOut = useRef<{ sizes: PageSize[]; scale: number } | null>(null);
  /** Computes the current page again, and what the view's surroundings need (set by the scroll handling). */
  const refresh = useRef<() => void>(() => undefined);
  /** Shows the current page in the indicator, which keeps it apart so that a page turned redraws nothing else. */
  const showCurrent = useRef<(page: number) => void>(() => undefined);
  const scale = displayScale(width, sizes[0]?.w, zoom);
  const layout = useMemo(() => columnLayout(sizes, scale), [sizes, scale]);
  const latest = useRef({ doc, sizes, scale, noFontFace, layout, live });
  latest.current = { doc, sizes, scale, noFontFace, layout, live };

  const slot = useCallback((index: number): PageSlot => {
    let found = slots.current.get(index);
    if (!found) {
      found = { canvas: null, text: null, render: null, textRender: null, pdfPage: null, generation: 0, abandon: null, overran: false };
      slots.current.set(index, found);
    }
    return found;
  }, []);

  // Loading: the whole file, opened with script evaluation off (a crafted
  // font must not run code in the page) and pictures too large to decode left
  // out; a load overtaken by newer props destroys what it opened. Each load
  // has a worker of its own, started at once so that its script loads while
  // the file is fetched.
  useEffect(() => {
    let live = true;
    let task: PDFDocumentLoadingTask | null = null;
    const worker = new PdfWorker();
    workerRef.current = worker;
    setDoc(null);
    setSizes([]);
    setFailed(false);
    setNotes(new Map());
    setLive(NO_PAGES);
    queue.current.wanted.clear();
    for (const page of slots.current.values()) {
      cancel(page);
      page.drawn = undefined;
      page.pdfPage = null;
      page.overran = false;
    }
    embeddedFontFailed = false;
    void (async () => {
      try {
        const reply = await fetch(mediaUrl(filePath, version));
        if (!reply.ok) throw new Error('HTTP ' + reply.status);
        const data = new Uint8Array(await reply.arrayBuffer());
        if (!live) return;
        task = pdfjs.getDocument({
          data,
          disableFontFace: noFontFace,
          isEvalSupported: false,
          cMapUrl: '/vendor/pdfjs/cmaps/',
          cMapPacked: true,
          standardFontDataUrl: '/vendor/pdfjs/standard_fonts/',
          maxImageSize: MAX_PICTURE_PIXELS,
          // Pictures as bitmaps made in the worker cost this web view many times
          // their size (a page of small inline pictures took gigabytes); as
          // plain pixels they cost what they weigh.
          isOffscreenCanvasSupported: false,
          worker: worker.library,
        });
        const opened = await task.promise;
        const first = (await opened.getPage(1)).getViewport({ scale: 1 });
        if (!live) return;
        setDoc(opened);
        setSizes(Array.from({ length: opened.numPages }, () => ({ w: first.width, h: first.height })));
      } catch {
        if (live) setFailed(true);
      }
    })();
    return () => {
      live = false;
      if (workerRef.current === worker) workerRef.current = null;
      // The document first, while its worker can still answer; then the worker.
      const destroyed = task ? task.destroy() : Promise.resolve();
      void destroyed.catch(() => undefined).finally(() => worker.destroy());
    };
  }, [filePath, version, noFontFace]);

  // The column's width, padding included.
  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (!element) return;
    const measure = () => setWidth(element.clientWidth);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [failed]);

  const cancel = (page: PageSlot) => {
    page.generation++;
    page.render?.cancel();
    page.textRender?.cancel();
    page.render = null;
    page.textRender = null;
    page.drawing = undefined;
    page.abandon?.();
    page.abandon = null;
  };

  const note = (index: number, kind: PageNote) =>
    setNotes((all) => (all.get(index) === 'failed' ? all : new Map(all).set(index, kind)));

  /**
   * Draws page `index` at the current scale, unless it is drawn, or being
   * drawn, at it already. Settles when the drawing ends or is given up.
   */
  const renderPdfPage = useCallback((index: number): Promise<void> => {
    const { doc: document, scale: s } = latest.current;
    const worker = workerRef.current;
    const page = slot(index);
    if (!document || !worker || page.drawn === s || page.drawing === s || page.overran) return Promise.resolve();
    cancel(page);
    const generation = ++page.generation;
    page.drawing = s;
    const overtaken = () => page.generation !== generation;
    const started = performance.now();
    let watch: PageWatch | null = null;
    // Past a bound the page's drawing stops for good and the page says so.
    const check = () => {
      if (overtaken()) return;
      const passed = overrun(watch?.usage ?? { operators: 0, bytes: 0 }, performance.now() - started);
      if (passed === null) return;
      page.overran = true;
      cancel(page);
      note(index, 'failed');
    };
    const timer = window.setTimeout(check, MAX_PAGE_DRAW_MS + 1);
    const drawing = (async () => {
      try {
        const pdfPage = await document.getPage(index + 1);
        if (overtaken()) return;
        page.pdfPage = pdfPage;
        const own = pdfPage.getViewport({ scale: 1 });
        const stored = latest.current.sizes[index];
        if (stored && (Math.abs(stored.w - own.width) > 0.5 || Math.abs(stored.h - own.height) > 0.5)) {
          setSizes((all) => all.map((size, i) => (i === index ? { w: own.width, h: own.height } : size)));
        }
        const ratio = canvasRatio(own.width * s, own.height * s, window.devicePixelRatio || 1);
        const viewport = pdfPage.getViewport({ scale: s * ratio });
        // Drawn apart and then shown at once, so that the page keeps its
        // earlier drawing (stretched to its new size) until the new one is done.
        const fresh = window.document.createElement('canvas');
        fresh.width = Math.floor(viewport.width);
        fresh.height = Math.floor(viewport.height);
        const context = fresh.getContext('2d');
        if (!context) return;
        watch = worker.watch(index, check);
        const render = pdfPage.render({ canvasContext: context, viewport });
        // The text is asked for at once: the worker finds it while the page draws.
        const textContent = pdfPage.getTextContent();
        textContent.catch(() => undefined);
        // Between slices of the drawing, so that a slow page is stopped on time.
        render.onContinue = (next: () => void) => {
          check();
          if (!overtaken()) withoutFrames(next);
        };
        page.render = render;
        try {
          await render.promise;
          // The page's own canvas exists while the page is near; it was given up otherwise.
          const canvas = page.canvas;
          if (overtaken() || !canvas) return;
          canvas.width = fresh.width;
          canvas.height = fresh.height;
          canvas.getContext('2d')?.drawImage(fresh, 0, 0);
        } finally {
          fresh.width = 0;
          fresh.height = 0;
        }
        worker.unwatch(watch);
        if (watch.pictureLeftOut) note(index, 'pictureLeftOut');
        const text = page.text;
        if (text) {
          text.replaceChildren();
          const textContentSource = await textContent;
          if (overtaken()) return;
          const textRender = pdfjs.renderTextLayer({ textContentSource, container: text, viewport: pdfPage.getViewport({ scale: s }) });
          page.textRender = textRender;
          await textRender.promise;
          if (overtaken()) return;
        }
        page.drawn = s;
        // A heavy page's operations are not worth their memory once drawn.
        if (watch.usage.bytes > KEEP_PAGE_BYTES) pdfPage.cleanup();
        if (embeddedFontFailed && !latest.current.noFontFace) setNoFontFace(true);
      } catch {
        // A page that cannot be drawn stays a blank box; a cancelled one is drawn again when asked.
      } finally {
        window.clearTimeout(timer);
        if (watch) worker.unwatch(watch);
        if (!overtaken()) {
          page.render = null;
          page.textRender = null;
          page.drawing = undefined;
          page.abandon = null;
        }
      }
    })();
    return Promise.race([drawing, new Promise<void>((resolve) => (page.abandon = resolve))]);
  }, []);

  /** The pages within `margin` of the visible part of the column. */
  const pagesAround = (margin: number): PageRange => {
    const root = scrollRef.current;
    if (!root) return NO_PAGES;
    return pagesNear(latest.current.layout, root.scrollTop, root.scrollTop + root.clientHeight, margin);
  };

  /**
   * Draws the wanted pages one at a time, the one nearest the view first; a
   * wanted page that is no longer near is dropped (it is wanted again when it
   * comes back).
   */
  const pump = useCallback(() => {
    const q = queue.current;
    const root = scrollRef.current;
    if (q.drawing !== null || !root) return;
    const { tops, bottoms } = latest.current.layout;
    const near = pagesAround(DRAW_MARGIN);
    const top = root.scrollTop;
    const bottom = top + root.clientHeight;
    let next: number | null = null;
    let nearest = Infinity;
    for (const index of q.wanted) {
      if (index < near.from || index > near.to) {
        q.wanted.delete(index);
        continue;
      }
      const distance = Math.max(0, top - bottoms[index], tops[index] - bottom);
      if (distance < nearest || (distance === nearest && next !== null && index < next)) {
        nearest = distance;
        next = index;
      }
    }
    if (next === null) return;
    const index = next;
    q.wanted.delete(index);
    q.drawing = index;
    void renderPdfPage(index).finally(() => {
      if (q.drawing === index) q.drawing = null;
      pump();
    });
  }, [renderPdfPage]);

  const want = useCallback(
    (index: number) => {
      queue.current.wanted.add(index);
      pump();
    },
    [pump],
  );

  /**
   * Gives back a far page's drawing, and stops a drawing of it still under way
   * (scrolled past quickly); its box keeps its size, and its canvas and text
   * layer go with the next render.
   */
  const releasePage = (index: number) => {
    const page = slots.current.get(index);
    if (!page) return;
    cancel(page);
    if (page.pdfPage === null && page.drawn === undefined) return;
    page.drawn = undefined;
    if (page.canvas && page.canvas.width > 0) {
      page.canvas.width = 0;
      page.canvas.height = 0;
    }
    page.text?.replaceChildren();
    // The library keeps a drawn page's operator list and pictures until told.
    page.pdfPage?.cleanup();
    page.pdfPage = null;
  };

  // A change of scale, or of a page's size, keeps the point under the middle
  // of the view's top edge where it is, so the page being read stays under the
  // reader's eyes; it is put back before the change is painted, and the
  // current page is computed again. A new document starts from its top.
  useLayoutEffect(() => {
    const root = scrollRef.current;
    const before = laidOut.current;
    laidOut.current = { sizes, scale };
    if (!root) return;
    if (!before || sizes.length === 0 || before.sizes.length !== sizes.length) {
      seen.current = { top: root.scrollTop, left: root.scrollLeft };
      return;
    }
    if (before.scale === scale && before.sizes === sizes) return;
    const width = root.clientWidth;
    const next = scrollFor(sizes, scale, anchorAt(before.sizes, before.scale, { ...seen.current, width }), width);
    root.scrollTop = next.top;
    root.scrollLeft = next.left;
    seen.current = { top: root.scrollTop, left: root.scrollLeft };
    refresh.current();
  }, [sizes, scale]);

  // Visibility, run before the new layout is painted: drawings at another
  // scale are given up (one at this scale goes on), and the pages near the
  // view are drawn.
  useLayoutEffect(() => {
    if (!doc || sizes.length === 0) return;
    queue.current.wanted.clear();
    for (const page of slots.current.values()) if (page.drawing !== undefined && page.drawing !== scale) cancel(page);
    refresh.current();
  }, [doc, sizes, scale]);

  // Every drawing stops when the viewer goes away.
  useEffect(() => {
    const pages = slots.current;
    return () => {
      for (const page of pages.values()) cancel(page);
    };
  }, []);

  // At once and then at most once a frame while scrolling: the current page;
  // the pages near the view are drawn, and a drawing under way is given up when
  // its page has left the view's surroundings; the pages far from the view give
  // back their drawing and, with the next render, their canvas and text layer.
  useLayoutEffect(() => {
    const root = scrollRef.current;
    if (!root) return;
    let frame = 0;
    const update = () => {
      frame = 0;
      const { sizes: pages, layout: column, live: before } = latest.current;
      if (pages.length === 0) return;
      showCurrent.current(currentPage(column.tops, root.scrollTop));
      const kept = pagesAround(RELEASE_MARGIN);
      for (let index = before.from; index <= before.to; index++) if (index < kept.from || index > kept.to) releasePage(index);
      if (kept.from !== before.from || kept.to !== before.to) {
        latest.current.live = kept;
        setLive(kept);
      }
      const near = pagesAround(DRAW_MARGIN);
      const drawing = queue.current.drawing;
      if (drawing !== null && (drawing < near.from || drawing > near.to)) cancel(slot(drawing));
      for (let index = near.from; index <= near.to; index++) want(index);
    };
    const onScroll = () => {
      seen.current = { top: root.scrollTop, left: root.scrollLeft };
      if (frame === 0) frame = requestAnimationFrame(update);
    };
    refresh.current = update;
    root.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      refresh.current = () => undefined;
      root.removeEventListener('scroll', onScroll);
      if (frame !== 0) cancelAnimationFrame(frame);
    };
  }, [failed, slot, want]);

  if (failed) {
    return (
      <div className="viewer-pdf-failed">
        <div className="viewer-image-error">
          <p className="viewer-image-error-name">{shownName(nameOf(filePath))}</p>
          <p>{t.viewer.pdfFailed}</p>
        </div>
      </div>
    );
  }
  return (
    <div className="viewer-pdf-wrap">
      <div className="viewer-pdf" ref={scrollRef}>
        {sizes.length === 0 ? (
          <p className="pdf-loading">{t.viewer.pdfLoading}</p>
        ) : (
          // The boxes go in inside an element of their own, new with them: all
          // at once, where fifty thousand boxes added one by one beside the
          // loading note took React many seconds to place (and laid out in
          // block flow, see the style sheet).
          <div className="pdf-pages">
            {Array.from({ length: Math.ceil(sizes.length / GROUP_PAGES) }, (_, group) => {
              const from = group * GROUP_PAGES;
              const to = Math.min(sizes.length, from + GROUP_PAGES) - 1;
              const liveFrom = Math.max(from, live.from);
              const liveTo = Math.min(to, live.to);
              return (
                <PageGroup
                  key={group}
                  from={from}
                  to={to}
                  sizes={sizes}
                  scale={scale}
                  live={liveFrom <= liveTo ? { from: liveFrom, to: liveTo } : NO_PAGES}
                  notes={notes}
                  slotOf={slot}
                />
              );
            })}
          </div>
        )}
      </div>
      {sizes.length > 0 && <PageIndicator count={sizes.length} follow={showCurrent} />}
    </div>
  );
});

/** Pages per group of boxes: a change near the view draws its group again, not every box. */
const GROUP_PAGES = 256;

interface PageGroupProps {
  from: number;
  to: number;
  sizes: PageSize[];
  scale: number;
  /** The group's pages near the view. */
  live: PageRange;
  notes: ReadonlyMap<number, PageNote>;
  slotOf: (index: number) => PageSlot;
}

const PageGroup = memo(
  function PageGroup({ from, to, sizes, scale, live, notes, slotOf }: PageGroupProps) {
    const boxes = [];
    for (let index = from; index <= to; index++) {
      boxes.push(
        <PageBox
          key={index}
          index={index}
          width={Math.round(sizes[index].w * scale)}
          height={Math.round(sizes[index].h * scale)}
          scale={scale}
          live={index >= live.from && index <= live.to}
          note={notes.get(index)}
          slotOf={slotOf}
        />,
      );
    }
    return <>{boxes}</>;
  },
  (before, after) =>
    before.from === after.from &&
    before.to === after.to &&
    before.sizes === after.sizes &&
    before.scale === after.scale &&
    before.live.from === after.live.from &&
    before.live.to === after.live.to &&
    before.notes === after.notes &&
    before.slotOf === after.slotOf,
);

/** The current page and the page count; its own state, set from the scroll handling through `follow`. */
function PageIndicator({ count, follow }: { count: number; follow: MutableRefObject<(page: number) => void> }) {
  const [current, setCurrent] = useState(0);
  useLayoutEffect(() => {
    follow.current = setCurrent;
    return () => {
      follow.current = () => undefined;
    };
  }, [follow]);
  return (
    <div className="pdf-page-indicator">
      {current + 1} / {count}
    </div>
  );
}

interface PageBoxProps {
  index: number;
  width: number;
  height: number;
  scale: number;
  /** Near the view: the box holds its canvas and text layer. */
  live: boolean;
  note: PageNote | undefined;
  slotOf: (index: number) => PageSlot;
}

/**
 * One page's box, drawn again only when its own size, scale, nearness or note
 * changes (not when the current page does, which is every page turned while
 * scrolling).
 */
const PageBox = memo(function PageBox({ index, width, height, scale, live, note, slotOf }: PageBoxProps) {
  const { t } = useI18n();
  const slot = slotOf(index);
  return (
    <div className={live || note ? 'pdf-page' : 'pdf-page pdf-page-far'} data-page={index} style={{ width, height }}>
      {live && <canvas ref={(element) => void (slot.canvas = element)} />}
      {live && (
        <div className="pdf-text" style={{ '--scale-factor': scale } as CSSProperties} ref={(element) => void (slot.text = element)} />
      )}
      {note && <p className="pdf-page-note">{note === 'failed' ? t.viewer.pdfFailed : t.viewer.pdfPictureTooLarge}</p>}
    </div>
  );
});

/** The view host's entry: the tab's path, change counter and own zoom. */
export default function PdfView({ filePath = '', imageVersion, imageZoom }: KindViewProps) {
  return <PdfViewer filePath={filePath} version={imageVersion ?? 0} zoom={imageZoom ?? 1} />;
}
