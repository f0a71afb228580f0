// PDF documents as a column of drawn pages with a selectable text layer over
// each. Pages are drawn when they come near the view and give their canvas
// back when they are far from it, so a long document's memory stays bounded.
import * as pdfjs from 'pdfjs-dist';
import type { PDFDocumentProxy, PDFPageProxy, RenderTask } from 'pdfjs-dist';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.js?url';
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { useI18n } from '../../base/i18n';
import { nameOf } from '../../base/paths';
import { mediaUrl } from '../media/pane';
import type { KindViewProps } from '../types';
import { currentPage, displayScale, DRAW_MARGIN, isNear, RELEASE_MARGIN, type PageSize } from './layout';

pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;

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
}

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
  const [current, setCurrent] = useState(0);
  const [noFontFace, setNoFontFace] = useState(false);
  const scrollRef = useRef<HTMLDivElement>(null);
  const slots = useRef(new Map<number, PageSlot>());
  const scale = displayScale(width, sizes[0]?.w, zoom);
  const latest = useRef({ doc, sizes, scale, noFontFace });
  latest.current = { doc, sizes, scale, noFontFace };

  const slot = (index: number): PageSlot => {
    let found = slots.current.get(index);
    if (!found) {
      found = { canvas: null, text: null, render: null, textRender: null, pdfPage: null, generation: 0 };
      slots.current.set(index, found);
    }
    return found;
  };

  // Loading: the whole file, opened with script evaluation off (a crafted
  // font must not run code in the page); a load overtaken by newer props
  // destroys what it opened.
  useEffect(() => {
    let live = true;
    let opened: PDFDocumentProxy | null = null;
    setDoc(null);
    setSizes([]);
    setFailed(false);
    setCurrent(0);
    for (const page of slots.current.values()) {
      page.drawn = undefined;
      page.pdfPage = null;
    }
    embeddedFontFailed = false;
    void (async () => {
      try {
        const reply = await fetch(mediaUrl(filePath, version));
        if (!reply.ok) throw new Error('HTTP ' + reply.status);
        const data = new Uint8Array(await reply.arrayBuffer());
        const task = pdfjs.getDocument({
          data,
          disableFontFace: noFontFace,
          isEvalSupported: false,
          cMapUrl: '/vendor/pdfjs/cmaps/',
          cMapPacked: true,
          standardFontDataUrl: '/vendor/pdfjs/standard_fonts/',
        });
        opened = await task.promise;
        const first = (await opened.getPage(1)).getViewport({ scale: 1 });
        if (!live) {
          void opened.destroy();
          return;
        }
        setDoc(opened);
        setSizes(Array.from({ length: opened.numPages }, () => ({ w: first.width, h: first.height })));
      } catch {
        if (live) setFailed(true);
        if (opened && !live) void opened.destroy();
      }
    })();
    return () => {
      live = false;
      if (opened) void opened.destroy();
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
  };

  /** Draws page `index` at the current scale, unless it is drawn at it already. */
  const renderPdfPage = useCallback(async (index: number) => {
    const { doc: document, scale: s } = latest.current;
    const page = slot(index);
    const canvas = page.canvas;
    if (!document || !canvas || page.drawn === s) return;
    cancel(page);
    const generation = ++page.generation;
    const overtaken = () => page.generation !== generation;
    try {
      const pdfPage = await document.getPage(index + 1);
      if (overtaken()) return;
      page.pdfPage = pdfPage;
      const own = pdfPage.getViewport({ scale: 1 });
      const stored = latest.current.sizes[index];
      if (stored && (Math.abs(stored.w - own.width) > 0.5 || Math.abs(stored.h - own.height) > 0.5)) {
        setSizes((all) => all.map((size, i) => (i === index ? { w: own.width, h: own.height } : size)));
      }
      const ratio = window.devicePixelRatio || 1;
      const viewport = pdfPage.getViewport({ scale: s * ratio });
      canvas.width = Math.floor(viewport.width);
      canvas.height = Math.floor(viewport.height);
      canvas.style.width = Math.round(own.width * s) + 'px';
      canvas.style.height = Math.round(own.height * s) + 'px';
      const context = canvas.getContext('2d');
      if (!context) return;
      const render = pdfPage.render({ canvasContext: context, viewport });
      page.render = render;
      await render.promise;
      if (overtaken()) return;
      const text = page.text;
      if (text) {
        text.replaceChildren();
        const textContentSource = await pdfPage.getTextContent();
        if (overtaken()) return;
        const textRender = pdfjs.renderTextLayer({ textContentSource, container: text, viewport: pdfPage.getViewport({ scale: s }) });
        page.textRender = textRender;
        await textRender.promise;
        if (overtaken()) return;
      }
      page.drawn = s;
      if (embeddedFontFailed && !latest.current.noFontFace) setNoFontFace(true);
    } catch {
      // A page that cannot be drawn stays a blank box; a cancelled one is drawn again when asked.
    } finally {
      if (!overtaken()) {
        page.render = null;
        page.textRender = null;
      }
    }
  }, []);

  /**
   * Gives back a far page's canvas and text layer, and stops a drawing of it
   * still under way (scrolled past quickly); its box keeps its size.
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

  // Visibility: pages near the view are drawn (far pages are released as the view scrolls, below).
  useEffect(() => {
    const root = scrollRef.current;
    if (!root || !doc || sizes.length === 0) return;
    const boxes = [...root.querySelectorAll<HTMLElement>('.pdf-page')];
    const indexOf = (element: Element) => Number((element as HTMLElement).dataset.page);
    // A report comes a frame late: a page scrolled past quickly is near no more.
    const stillNear = (element: Element) => {
      const view = root.getBoundingClientRect();
      const rect = element.getBoundingClientRect();
      return isNear(rect.top, rect.bottom, view.top, view.bottom, DRAW_MARGIN);
    };
    const near = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) if (entry.isIntersecting && stillNear(entry.target)) void renderPdfPage(indexOf(entry.target));
      },
      { root, rootMargin: DRAW_MARGIN + 'px' },
    );
    const view = root.getBoundingClientRect();
    for (const box of boxes) {
      near.observe(box);
      const rect = box.getBoundingClientRect();
      if (isNear(rect.top, rect.bottom, view.top, view.bottom, DRAW_MARGIN)) void renderPdfPage(indexOf(box));
    }
    const pages = slots.current;
    return () => {
      near.disconnect();
      for (const page of pages.values()) cancel(page);
    };
  }, [doc, sizes, scale, renderPdfPage]);

  // At most once a frame while scrolling: the current page, and the drawn
  // pages now far from the view give back their drawing.
  useEffect(() => {
    const root = scrollRef.current;
    if (!root) return;
    let frame = 0;
    const update = () => {
      frame = 0;
      const view = root.getBoundingClientRect();
      const rects = [...root.querySelectorAll('.pdf-page')].map((box) => box.getBoundingClientRect());
      setCurrent(currentPage(rects.map((rect) => rect.top - view.top)));
      rects.forEach((rect, index) => {
        if (!isNear(rect.top, rect.bottom, view.top, view.bottom, RELEASE_MARGIN)) releasePage(index);
      });
    };
    const onScroll = () => {
      if (frame === 0) frame = requestAnimationFrame(update);
    };
    update();
    root.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      root.removeEventListener('scroll', onScroll);
      if (frame !== 0) cancelAnimationFrame(frame);
    };
  }, [sizes.length, failed]);

  if (failed) {
    return (
      <div className="viewer-image-error">
        <p className="viewer-image-error-name">{nameOf(filePath)}</p>
        <p>{t.viewer.pdfFailed}</p>
      </div>
    );
  }
  return (
    <div className="viewer-pdf-wrap">
      <div className="viewer-pdf" ref={scrollRef}>
        {sizes.length === 0 ? (
          <p className="pdf-loading">{t.viewer.pdfLoading}</p>
        ) : (
          sizes.map((size, index) => (
            <div
              key={index}
              className="pdf-page"
              data-page={index}
              style={{ width: Math.round(size.w * scale), height: Math.round(size.h * scale) }}
            >
              <canvas ref={(element) => void (slot(index).canvas = element)} />
              <div
                className="pdf-text"
                style={{ '--scale-factor': scale } as CSSProperties}
                ref={(element) => void (slot(index).text = element)}
              />
            </div>
          ))
        )}
      </div>
      {sizes.length > 0 && (
        <div className="pdf-page-indicator">
          {current + 1} / {sizes.length}
        </div>
      )}
    </div>
  );
});

/** The view host's entry: the tab's path, change counter and own zoom. */
export default function PdfView({ filePath = '', imageVersion, imageZoom }: KindViewProps) {
  return <PdfViewer filePath={filePath} version={imageVersion ?? 0} zoom={imageZoom ?? 1} />;
}
