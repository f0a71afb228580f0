import { act, cleanup, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderInLang } from '../../base/testLang';
import { MAX_PAGE_OPERATORS, MAX_PICTURE_PIXELS } from './bounds';
import { anchorAt, currentPage, displayScale, pagesNear, pageTops, scrollFor } from './layout';
import type { PageWatch } from './pdfWorker';

const lib = vi.hoisted(() => ({
  getDocument: vi.fn(),
  renderTextLayer: vi.fn(),
}));
vi.mock('pdfjs-dist', () => lib);

/** The viewer's workers: each hands out the watch of the page being drawn. */
const workers = vi.hoisted(() => ({ all: [] as { library: object; watching: { index: number; watch: PageWatch; onGrow: () => void } | null; destroy: () => void }[] }));
vi.mock('./pdfWorker', () => ({
  PdfWorker: class {
    library = { fake: 'worker' };
    watching: { index: number; watch: PageWatch; onGrow: () => void } | null = null;
    destroy = vi.fn();
    constructor() {
      workers.all.push(this);
    }
    watch(index: number, onGrow: () => void) {
      const watch = { usage: { operators: 0, bytes: 0 }, pictureLeftOut: false };
      this.watching = { index, watch, onGrow };
      return watch;
    }
    unwatch() {
      this.watching = null;
    }
  },
}));

const BASE = 'http://127.0.0.1:1/k/';

/** A document of `pages` pages of 600 × 800, each drawn at once. */
function fakeDocument(pages: number) {
  const page = {
    getViewport: ({ scale }: { scale: number }) => ({ width: 600 * scale, height: 800 * scale }),
    render: vi.fn((): { promise: Promise<void>; cancel: () => void } => ({ promise: Promise.resolve(), cancel: vi.fn() })),
    getTextContent: vi.fn(async () => ({ items: [] })),
    cleanup: vi.fn(() => true),
  };
  return { numPages: pages, getPage: vi.fn(async (_number: number) => page), destroy: vi.fn(async () => undefined), page };
}

/** The library's loading task for a document (or a failure). */
const loading = (promise: Promise<unknown>) => ({ promise, destroy: vi.fn(async () => undefined) });

let fetched: string[];

beforeEach(() => {
  workers.all = [];
  window.__TOVRIN_INTERNALS__ = { localFileBase: BASE } as typeof window.__TOVRIN_INTERNALS__;
  fetched = [];
  // Frames come at once: what waits for the next one runs right after.
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    queueMicrotask(() => callback(0));
    return 1;
  });
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      fetched.push(url);
      return new Response(new Uint8Array([37, 80, 68, 70]));
    }),
  );
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage: vi.fn() } as unknown as CanvasRenderingContext2D);
  lib.getDocument.mockReset();
  lib.renderTextLayer.mockReset();
  lib.renderTextLayer.mockImplementation(({ container }: { container: HTMLElement }) => {
    container.append(Object.assign(document.createElement('span'), { textContent: 'page text' }));
    return { promise: Promise.resolve(), cancel: vi.fn() };
  });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.__TOVRIN_INTERNALS__;
});

/**
 * Stands the column with its top at `top` and `height` px of it in view (jsdom
 * lays nothing out), and tells it that it scrolled.
 */
async function standAt(pane: HTMLElement, top: number, height = 600) {
  Object.defineProperty(pane, 'scrollTop', { configurable: true, get: () => top, set: () => undefined });
  Object.defineProperty(pane, 'clientHeight', { configurable: true, get: () => height });
  await act(async () => {
    pane.dispatchEvent(new Event('scroll'));
  });
}

async function mount(props: { filePath?: string; version?: number; zoom?: number } = {}) {
  const { PdfViewer } = await import('./View');
  return renderInLang('en', <PdfViewer filePath="/p/doc.pdf" version={0} zoom={1} {...props} />);
}

describe('the PDF layout arithmetic', () => {
  it.each([
    { name: 'page 1 is fitted to the width less the padding', width: 632, first: 300, zoom: 1, expected: 2 },
    { name: 'and then zoomed', width: 632, first: 300, zoom: 1.5, expected: 3 },
    { name: 'a container of 40 px or less shows the zoom alone', width: 40, first: 300, zoom: 2, expected: 2 },
    { name: 'an unknown page width shows the zoom alone', width: 632, first: undefined, zoom: 0.5, expected: 0.5 },
  ])('$name', ({ width, first, zoom, expected }) => {
    expect(displayScale(width, first, zoom)).toBe(expected);
  });

  it.each([
    { tops: [-900, -100, 80, 900], expected: 2 },
    { tops: [-900, -100, 81, 900], expected: 1 },
    { tops: [120, 900], expected: 0 },
  ])('makes page $expected current for tops $tops', ({ tops, expected }) => {
    expect(currentPage(tops)).toBe(expected);
  });

  // Twelve pages of 600 × 800 in a column 632 px wide: at scale 1 page i's top is 16 + 814 i.
  const twelve = Array.from({ length: 12 }, () => ({ w: 600, h: 800 }));
  const mixed = twelve.map((size, i) => (i === 2 ? { w: 1200, h: 800 } : size));

  it('lays the pages out from the top padding, a gap between them', () => {
    expect(pageTops(twelve, 1).slice(0, 3)).toEqual([16, 830, 1644]);
    expect(pageTops(twelve, 0.5).slice(0, 3)).toEqual([16, 430, 844]);
  });

  it.each([
    { name: 'a quarter into page 6, zooming in', sizes: twelve, from: 1, to: 1.4641, top: 4086 + 200, left: 0, page: 5, y: 0.25, x: 0.5, expected: { top: 5941 + 0.25 * 1171, left: 139 } },
    { name: 'a quarter into page 6, zooming out', sizes: twelve, from: 1, to: 0.5, top: 4086 + 200, left: 0, page: 5, y: 0.25, x: 0.5, expected: { top: 2086 + 100, left: 0 } },
    { name: 'in the gap below page 6', sizes: twelve, from: 1, to: 2, top: 4086 + 807, left: 0, page: 5, y: 1, x: 0.5, expected: { top: 8086 + 1600, left: 300 } },
    { name: 'at the top of the document', sizes: twelve, from: 1, to: 3, top: 0, left: 0, page: 0, y: -16 / 800, x: 0.5, expected: { top: 0, left: 600 } },
    { name: 'the right half of a landscape page 3', sizes: mixed, from: 1, to: 1.5, top: 1644 + 400, left: 600, page: 2, y: 0.5, x: 0.75, expected: { top: 2444 + 600, left: 1050 } },
  ])('keeps the page and the point within it at the top across a zoom: $name', ({ sizes, from, to, top, left, page, x, y, expected }) => {
    const anchor = anchorAt(sizes, from, { top, left, width: 632 });
    expect(anchor.page).toBe(page);
    expect(anchor.x).toBeCloseTo(x, 9);
    expect(anchor.y).toBeCloseTo(y, 9);
    const next = scrollFor(sizes, to, anchor, 632);
    expect(next.top).toBeCloseTo(expected.top, 6);
    expect(next.left).toBeCloseTo(expected.left, 6);
    // Seen from the new layout, the same page lies at the top with the same share of it above.
    if (next.top > 0) {
      const again = anchorAt(sizes, to, { ...next, width: 632 });
      expect(again.page).toBe(page);
      expect(again.y).toBeCloseTo(y, 9);
    }
  });

  it('counts a page near when it reaches within the margin above or below the view', () => {
    // The view from 1000 to 1600 px, widened by 400: boxes ending at 600 or starting at 2000 are out, by one pixel.
    const boxes = { tops: [0, 1, 1999, 2000], bottoms: [600, 601, 2599, 2600] };
    expect(pagesNear(boxes, 1000, 1600, 400)).toEqual({ from: 1, to: 2 });
    expect(pagesNear(boxes, 5000, 5600, 400)).toEqual({ from: 0, to: -1 });
  });
});

describe('PdfViewer', () => {
  it.each([
    { version: 0, url: BASE + '%2Fp%2Fdoc.pdf' },
    { version: 3, url: BASE + '%2Fp%2Fdoc.pdf?v=3' },
  ])('fetches version $version from $url and opens it with script evaluation off', async ({ version, url }) => {
    lib.getDocument.mockReturnValue(loading(Promise.resolve(fakeDocument(3))));
    const view = await mount({ version });
    await waitFor(() => expect(view.container.querySelectorAll('.pdf-page')).toHaveLength(3));
    expect(fetched).toEqual([url]);
    expect(lib.getDocument.mock.calls[0][0]).toMatchObject({
      isEvalSupported: false,
      disableFontFace: false,
      cMapUrl: '/vendor/pdfjs/cmaps/',
      cMapPacked: true,
      standardFontDataUrl: '/vendor/pdfjs/standard_fonts/',
      maxImageSize: MAX_PICTURE_PIXELS,
      isOffscreenCanvasSupported: false,
      worker: { fake: 'worker' },
    });
    // jsdom lays nothing out, so which page is current is left to the arithmetic above.
    expect(view.container.querySelector('.pdf-page-indicator')?.textContent).toMatch(/^[123] \/ 3$/);
  });

  it.each([
    { name: 'a failed fetch', fail: 'fetch' },
    { name: 'a document that cannot be opened (damaged, or locked by a password)', fail: 'open' },
  ])('shows the name and the failure for $name', async ({ fail }) => {
    if (fail === 'fetch') vi.stubGlobal('fetch', vi.fn(async () => new Response('', { status: 404 })));
    else lib.getDocument.mockReturnValue(loading(Promise.reject(new Error('PasswordException'))));
    const view = await mount();
    await waitFor(() => expect(view.container.querySelector('.viewer-image-error-name')?.textContent).toBe('doc.pdf'));
    expect(view.container.querySelector('.viewer-pdf-failed > .viewer-image-error')?.textContent).toContain('Failed to load PDF');
  });

  it('gives back a far page’s drawing, canvas and text, keeping its box, and draws it again when it comes near', async () => {
    const pdf = fakeDocument(8);
    lib.getDocument.mockReturnValue(loading(Promise.resolve(pdf)));
    const view = await mount();
    const pane = view.container.querySelector<HTMLElement>('.viewer-pdf')!;
    await standAt(pane, 0);
    await waitFor(() => expect(view.container.querySelectorAll('.pdf-page')).toHaveLength(8));
    const box = () => view.container.querySelector<HTMLElement>('.pdf-page[data-page="1"]')!;
    const drawsOfPage2 = () => pdf.getPage.mock.calls.filter(([number]) => number === 2).length;
    await waitFor(() => expect(box().querySelector('.pdf-text')?.textContent).toBe('page text'));
    expect(box().querySelector('canvas')!.width).toBe(600);
    const size = [box().style.width, box().style.height];
    const draws = drawsOfPage2();

    // Page 2 spans 830 to 1630 px; with the view's top at 4031 it ends 2401 px above the view: released.
    await standAt(pane, 4031);
    expect([box().querySelector('canvas'), box().querySelector('.pdf-text')]).toEqual([null, null]);
    expect(box().className).toBe('pdf-page pdf-page-far');
    expect([box().style.width, box().style.height]).toEqual(size);
    expect(pdf.page.cleanup).toHaveBeenCalled();

    await standAt(pane, 0);
    await waitFor(() => expect(box().querySelector('.pdf-text')?.textContent).toBe('page text'));
    expect(drawsOfPage2()).toBe(draws + 1);
    expect(box().querySelector('canvas')!.width).toBe(600);
  });

  it('keeps a drawn page that is still within 2400 px of the view', async () => {
    lib.getDocument.mockReturnValue(loading(Promise.resolve(fakeDocument(8))));
    const view = await mount();
    const pane = view.container.querySelector<HTMLElement>('.viewer-pdf')!;
    await standAt(pane, 0);
    const box = () => view.container.querySelector<HTMLElement>('.pdf-page[data-page="1"]');
    await waitFor(() => expect(box()?.querySelector('.pdf-text')?.textContent).toBe('page text'));
    await standAt(pane, 4029);
    expect(box()!.querySelector('canvas')!.width).toBe(600);
  });

  it('draws one page at a time, the nearest first', async () => {
    const pdf = fakeDocument(3);
    const drawings: { resolve: () => void }[] = [];
    pdf.page.render.mockImplementation(() => {
      let resolve = () => undefined as void;
      const promise = new Promise<void>((done) => (resolve = done));
      drawings.push({ resolve });
      return { promise, cancel: vi.fn() };
    });
    lib.getDocument.mockReturnValue(loading(Promise.resolve(pdf)));
    const view = await mount();
    // A view tall enough for all three pages.
    await standAt(view.container.querySelector<HTMLElement>('.viewer-pdf')!, 0, 3000);
    await waitFor(() => expect(view.container.querySelectorAll('.pdf-page')).toHaveLength(3));
    await waitFor(() => expect(drawings).toHaveLength(1));
    expect(pdf.getPage.mock.calls.at(-1)).toEqual([1]);
    await new Promise((done) => setTimeout(done, 20));
    expect(drawings).toHaveLength(1);
    await act(async () => drawings[0].resolve());
    await waitFor(() => expect(drawings).toHaveLength(2));
    await act(async () => drawings[1].resolve());
    await waitFor(() => expect(drawings).toHaveLength(3));
  });

  it('gives up a page whose drawing passes a bound, says so on that page and does not draw it again', async () => {
    const pdf = fakeDocument(2);
    const cancelled = vi.fn();
    pdf.page.render.mockImplementationOnce(() => {
      let fail = (_: Error) => undefined as void;
      const promise = new Promise<void>((_, reject) => (fail = reject));
      return {
        promise,
        cancel: () => {
          cancelled();
          fail(new Error('Rendering cancelled'));
        },
      };
    });
    lib.getDocument.mockReturnValue(loading(Promise.resolve(pdf)));
    const view = await mount();
    const pane = view.container.querySelector<HTMLElement>('.viewer-pdf')!;
    await standAt(pane, 0, 1000);
    await waitFor(() => expect(workers.all[0]?.watching?.index).toBe(0));
    const { watch, onGrow } = workers.all[0].watching!;
    watch.usage.operators = MAX_PAGE_OPERATORS + 1;
    act(() => onGrow());
    const first = view.container.querySelector('.pdf-page[data-page="0"]')!;
    await waitFor(() => expect(first.querySelector('.pdf-page-note')?.textContent).toBe('Failed to load PDF'));
    expect(cancelled).toHaveBeenCalled();
    // The next page is drawn as usual; the page given up is not tried again.
    await waitFor(() => expect(view.container.querySelector('.pdf-page[data-page="1"] .pdf-text')?.textContent).toBe('page text'));
    const draws = pdf.page.render.mock.calls.length;
    await standAt(pane, 0, 1000);
    await new Promise((done) => setTimeout(done, 20));
    expect(pdf.page.render.mock.calls.length).toBe(draws);
    expect(first.querySelector('.pdf-text')?.textContent).toBe('');
  });

  it('draws a page whose picture was left out for its size, and says the picture is too large', async () => {
    const pdf = fakeDocument(1);
    pdf.page.render.mockImplementation(() => {
      workers.all[0].watching!.watch.pictureLeftOut = true;
      return { promise: Promise.resolve(), cancel: vi.fn() };
    });
    lib.getDocument.mockReturnValue(loading(Promise.resolve(pdf)));
    const view = await mount();
    const page = () => view.container.querySelector('.pdf-page[data-page="0"]');
    await waitFor(() => expect(page()?.querySelector('.pdf-text')?.textContent).toBe('page text'));
    expect(page()?.querySelector('.pdf-page-note')?.textContent).toBe('A picture on this page is too large to show');
  });

  it('destroys the document, then its worker, when the viewer goes away', async () => {
    const pdf = fakeDocument(1);
    const destroy = vi.fn(async () => undefined);
    lib.getDocument.mockReturnValue({ promise: Promise.resolve(pdf), destroy });
    const view = await mount();
    await waitFor(() => expect(view.container.querySelectorAll('.pdf-page')).toHaveLength(1));
    view.unmount();
    expect(destroy).toHaveBeenCalled();
    await waitFor(() => expect(workers.all[0].destroy).toHaveBeenCalled());
  });

  it('goes on with a drawing between tasks rather than waiting for animation frames', async () => {
    vi.stubGlobal('requestAnimationFrame', vi.fn(() => 1));
    const pdf = fakeDocument(1);
    const task = { promise: new Promise<void>(() => undefined), cancel: vi.fn(), onContinue: null as null | ((next: () => void) => void) };
    pdf.page.render.mockImplementation(() => task);
    lib.getDocument.mockReturnValue(loading(Promise.resolve(pdf)));
    await mount();
    await waitFor(() => expect(task.onContinue).not.toBeNull());
    // The library's next slice asks for a frame; it comes as a task instead.
    const slice = vi.fn();
    task.onContinue!(() => window.requestAnimationFrame(slice));
    await waitFor(() => expect(slice).toHaveBeenCalled());
    expect(window.requestAnimationFrame).not.toHaveBeenCalledWith(slice);
  });
});
