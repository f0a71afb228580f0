import { act, cleanup, fireEvent, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Lang } from '../base/messages';
import { renderInLang } from '../base/testLang';
import { topLineShown } from '../base/readingLine';
import { CONT_ROWS_PER_BATCH, SLICE_LINES } from './lineInjection';
import type { RenderResult } from './renderClient';
import type { ViewerProps } from './types';
import { Viewer } from './Viewer';

const mocks = vi.hoisted(() => ({
  renderInWorker: vi.fn(),
  renderMermaidBlocks: vi.fn(),
}));

vi.mock('./renderClient', () => ({ renderInWorker: mocks.renderInWorker }));
vi.mock('./diagrams', () => ({ renderMermaidBlocks: mocks.renderMermaidBlocks }));

/** Render requests waiting for their reply, in the order sent. */
let pending: Array<{ request: Record<string, unknown>; resolve: (result: RenderResult) => void }>;
/** Animation frames waiting to run. */
let frames: Map<number, FrameRequestCallback>;
let observers: FakeObserver[];
let scrolledIntoView: Element[];

class FakeObserver {
  readonly observed = new Set<Element>();
  constructor(
    readonly callback: IntersectionObserverCallback,
    readonly options: IntersectionObserverInit = {},
  ) {
    observers.push(this);
  }
  observe(target: Element) {
    this.observed.add(target);
  }
  unobserve(target: Element) {
    this.observed.delete(target);
  }
  disconnect() {
    this.observed.clear();
  }
  /** Reports every observed element as within (or outside) the margin. */
  report(isIntersecting: boolean) {
    const entries = [...this.observed].map((target) => ({ target, isIntersecting }) as IntersectionObserverEntry);
    if (entries.length > 0) this.callback(entries, this as unknown as IntersectionObserver);
  }
}

beforeEach(() => {
  pending = [];
  frames = new Map();
  observers = [];
  scrolledIntoView = [];
  mocks.renderInWorker.mockReset();
  mocks.renderInWorker.mockImplementation(
    (request: Record<string, unknown>) =>
      new Promise<RenderResult>((resolve) => {
        pending.push({ request, resolve });
      }),
  );
  mocks.renderMermaidBlocks.mockReset();
  mocks.renderMermaidBlocks.mockResolvedValue(undefined);
  let nextFrame = 0;
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    frames.set(++nextFrame, callback);
    return nextFrame;
  });
  vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
  vi.stubGlobal('IntersectionObserver', FakeObserver);
  Element.prototype.scrollIntoView = function (this: Element) {
    scrolledIntoView.push(this);
  } as typeof Element.prototype.scrollIntoView;
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete (Element.prototype as Partial<Element>).scrollIntoView;
});

function runFrames() {
  const due = [...frames.values()];
  frames.clear();
  for (const callback of due) callback(0);
}

/** Lets the slices still to go in do so: each frame, then the task after it, until none waits. */
async function slicesIn() {
  for (let i = 0; i < 1000 && frames.size > 0; i++) {
    runFrames();
    await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
  }
}

function props(overrides: Partial<ViewerProps> = {}): ViewerProps {
  return {
    content: '# Title',
    fileDir: '/p',
    theme: 'light',
    zoom: 1,
    hasFile: true,
    mode: 'markdown',
    filePath: '/p/a.md',
    initialScrollTop: 0,
    gotoLine: null,
    onScrollSave: vi.fn(),
    onOutlineChange: vi.fn(),
    onOpenRelativeFile: vi.fn(),
    onZoomTo: vi.fn(),
    ...overrides,
  };
}

interface Layout {
  clientHeight: number;
  scrollHeight: number;
}

/** Gives the pane a height and a scroll height, and a scroll offset that keeps what is set. */
function fakeLayout(pane: HTMLElement, layout: Layout): Layout {
  let top = 0;
  Object.defineProperty(pane, 'clientHeight', { configurable: true, get: () => layout.clientHeight });
  Object.defineProperty(pane, 'scrollHeight', { configurable: true, get: () => layout.scrollHeight });
  Object.defineProperty(pane, 'scrollTop', {
    configurable: true,
    get: () => top,
    set: (value: number) => {
      top = value;
    },
  });
  return layout;
}

function mount(overrides: Partial<ViewerProps> = {}, lang: Lang = 'en') {
  const p = props(overrides);
  const view = renderInLang(lang, <Viewer {...p} />);
  const pane = view.container.querySelector<HTMLElement>('.viewer-scroll');
  const layout = pane ? fakeLayout(pane, { clientHeight: 0, scrollHeight: 0 }) : null;
  const rerender = (next: Partial<ViewerProps>) => {
    Object.assign(p, next);
    view.rerender(<Viewer {...p} />);
  };
  const content = () => view.container.querySelector<HTMLElement>('.viewer-content')!;
  return { ...view, p, pane: pane!, layout: layout!, rerender, content };
}

async function reply(result: Partial<RenderResult>, index = pending.length - 1) {
  await act(async () => {
    pending[index].resolve({ html: '', lines: null, ...result });
  });
}

function codeLines(count: number): string[] {
  return Array.from(
    { length: count },
    (_, i) => `<div class="code-line"><span class="code-ln">${i + 1}</span><span class="code-content">line ${i + 1}</span></div>`,
  );
}

function insertedLines(root: ParentNode): number {
  return root.querySelectorAll('.code-line').length;
}

describe('Viewer routes each kind to its container and the render worker', () => {
  it.each([
    {
      name: 'markdown',
      mode: 'markdown',
      result: { html: '<p>hello</p>' },
      request: { kind: 'markdown', content: 'text', fileDir: '/p', uiLang: 'en' },
      className: 'viewer-content markdown-body',
      shows: 'hello',
    },
    {
      name: 'code',
      mode: 'code',
      codeLanguage: 'rust',
      result: { lines: codeLines(3) },
      request: { kind: 'code', content: 'text', fileDir: '/p', language: 'rust', uiLang: 'en' },
      className: 'viewer-content markdown-body full-width',
      shows: 'line 3',
    },
    {
      name: 'plain',
      mode: 'plain',
      result: { lines: codeLines(2) },
      request: { kind: 'plain', content: 'text', fileDir: '/p', uiLang: 'en' },
      className: 'viewer-content markdown-body full-width',
      shows: 'line 2',
    },
    {
      name: 'csv as a table',
      mode: 'csv',
      result: { html: '<table class="csv-table"><tbody><tr><td>cell</td></tr></tbody></table>' },
      request: { kind: 'csv', content: 'text', fileDir: '/p', uiLang: 'en' },
      className: 'viewer-content csv-view',
      shows: 'cell',
    },
    {
      name: 'csv as lines',
      mode: 'csv',
      result: { lines: codeLines(2) },
      request: { kind: 'csv', content: 'text', fileDir: '/p', uiLang: 'en' },
      className: 'viewer-content csv-view',
      shows: 'line 1',
    },
  ])('$name', async ({ mode, codeLanguage, result, request, className, shows }) => {
    const { content } = mount({ mode, codeLanguage, content: 'text' });
    expect(mocks.renderInWorker).toHaveBeenCalledTimes(1);
    expect(mocks.renderInWorker.mock.calls[0][0]).toEqual(request);
    await reply(result);
    expect(content().className).toBe(className);
    expect(content().textContent).toContain(shows);
    if (result.lines) expect(content().querySelector(':scope > .code-view > .code-chunk-sentinel')).not.toBeNull();
  });

  it('sends the interface language with the request', () => {
    mount({ content: 'x' }, 'zh');
    expect(mocks.renderInWorker.mock.calls[0][0]).toMatchObject({ uiLang: 'zh' });
  });

  it.each([
    { name: 'twelve lines', text: 'x\n'.repeat(11) + 'x', mode: 'code', digits: '2' },
    { name: 'more lines than are numbered', text: 'x\n'.repeat(250_000), mode: 'plain', digits: '6' },
    { name: 'a one-column CSV', text: 'x\n'.repeat(999), mode: 'csv', digits: '4' },
  ])('sizes the line-number column for the largest number shown: $name', async ({ text, mode, digits }) => {
    const { content } = mount({ mode, content: text });
    await reply({ lines: codeLines(3) });
    expect(content().style.getPropertyValue('--code-ln-digits')).toBe(digits);
  });

  it('gives rendered HTML no line-number column', async () => {
    const { content } = mount({ mode: 'csv', content: 'a,b\n1,2' });
    await reply({ html: '<table class="csv-table"></table>' });
    expect(content().style.getPropertyValue('--code-ln-digits')).toBe('');
  });

  it('shows office pages as they came, without the worker', () => {
    const { content } = mount({ mode: 'doc', content: '<h2>Page</h2><p>text</p>' });
    expect(mocks.renderInWorker).not.toHaveBeenCalled();
    expect(content().className).toBe('viewer-content doc-papers');
    expect(content().querySelector('.doc-paper h2')?.textContent).toBe('Page');
  });

  it('sends nothing for an empty document and publishes an empty outline', () => {
    const { content, p } = mount({ content: '' });
    expect(mocks.renderInWorker).not.toHaveBeenCalled();
    expect(content().childNodes).toHaveLength(0);
    expect(p.onOutlineChange).toHaveBeenLastCalledWith([]);
  });

  it.each(['drawio', 'scap'])('renders a %s board for its outline only, never showing the HTML', async (mode) => {
    const { content } = mount({ mode, content: '<mxfile/>', filePath: `/p/b.${mode}` });
    // A board's own view may load on first use.
    await waitFor(() => expect(mocks.renderInWorker).toHaveBeenCalled());
    expect(mocks.renderInWorker.mock.calls[0][0]).toMatchObject({ kind: mode });
    await reply({ html: '<h1>not shown</h1>' });
    expect(content().className).toBe(`viewer-content ${mode}-content`);
    expect(content().textContent).not.toContain('not shown');
  });

  it('leaves pictures, PDF, audio and video to their own views', async () => {
    const { container } = mount({ mode: 'image', content: '', filePath: '/p/photo.png' });
    expect(mocks.renderInWorker).not.toHaveBeenCalled();
    await waitFor(() => expect(container.querySelector('.viewer-image img')?.getAttribute('alt')).toBe('photo.png'));
    expect(mocks.renderInWorker).not.toHaveBeenCalled();
  });

  it('drops a reply to inputs that have changed since', async () => {
    const { content, rerender } = mount({ content: 'old' });
    rerender({ content: 'new' });
    expect(mocks.renderInWorker).toHaveBeenCalledTimes(2);
    await reply({ html: '<p>new</p>' }, 1);
    await reply({ html: '<p>old</p>' }, 0);
    expect(content().textContent).toBe('new');
  });

  it('does not render again for a change of theme alone', async () => {
    const { rerender } = mount({ content: 'x' });
    await reply({ html: '<p>x</p>' });
    rerender({ theme: 'dark' });
    expect(mocks.renderInWorker).toHaveBeenCalledTimes(1);
  });
});

describe('Viewer says why a picture of the document is not shown', () => {
  const BASE = 'http://127.0.0.1:1/k/';
  beforeEach(() => {
    window.__TOVRIN_INTERNALS__ = { localFileBase: BASE } as typeof window.__TOVRIN_INTERNALS__;
  });
  afterEach(() => {
    delete window.__TOVRIN_INTERNALS__;
  });

  it('puts a note naming its size in place of a picture the local-file service refused, and leaves a missing one', async () => {
    const answers: Record<string, Response> = {
      [BASE + '%2Fp%2Fgone.png']: new Response(null, { status: 404 }),
      [BASE + '%2Fp%2Fhuge.png']: new Response(null, { status: 422, headers: { 'X-Picture-Refused': 'pixels', 'X-Picture-Size': '20000x20000' } }),
    };
    const service = vi.fn(async (url: string, _init?: RequestInit) => answers[url]);
    vi.stubGlobal('fetch', service);
    const { content } = mount();
    await reply({ html: `<p><img alt="gone" src="${BASE}%2Fp%2Fgone.png"> <img alt="map" src="${BASE}%2Fp%2Fhuge.png"></p>` });
    const [gone, huge] = content().querySelectorAll('img');
    // The missing one first: by the time the refused one's note is in, its answer has come too.
    fireEvent.error(gone);
    fireEvent.error(huge);
    await waitFor(() => expect(content().querySelector('.picture-refused')?.textContent).toBe('Picture too large to show (20,000 × 20,000 pixels)'));
    expect(content().querySelector('.picture-refused')?.getAttribute('title')).toBe('map');
    expect([...content().querySelectorAll('img')].map((img) => img.alt)).toEqual(['gone']);
    expect(service.mock.calls.map(([url, init]) => [url, init?.method])).toEqual([
      [BASE + '%2Fp%2Fgone.png', 'HEAD'],
      [BASE + '%2Fp%2Fhuge.png', 'HEAD'],
    ]);
  });

  it('puts a note in place of a picture judged before it went in, without asking the service', async () => {
    const service = vi.fn();
    vi.stubGlobal('fetch', service);
    const { content } = mount();
    await reply({ html: `<p><img alt="map" src="" data-picture-refused='{"reason":"filters"}'></p>` });
    fireEvent.error(content().querySelector('img')!);
    expect(content().querySelector('.picture-refused')?.textContent).toBe('SVG picture not shown: its filters cost too much to draw');
    expect(service).not.toHaveBeenCalled();
  });

  it('asks nothing of the service for a picture from elsewhere', async () => {
    const service = vi.fn();
    vi.stubGlobal('fetch', service);
    const { content } = mount();
    await reply({ html: '<p><img alt="remote" src="https://example.com/a.png"></p>' });
    fireEvent.error(content().querySelector('img')!);
    expect(service).not.toHaveBeenCalled();
    expect(content().querySelector('img')).not.toBeNull();
  });
});

describe('Viewer never inserts script from a document', () => {
  it('sanitises rendered HTML', async () => {
    const { content } = mount();
    await reply({ html: '<p>ok</p><img src="x" onerror="document.title=1"><script>document.title=2</script>' });
    expect(content().querySelector('script')).toBeNull();
    expect(content().querySelector('img')?.hasAttribute('onerror')).toBe(false);
    expect(content().textContent).toBe('ok');
  });

  it('sanitises every batch of lines', async () => {
    const { content } = mount({ mode: 'plain' });
    await reply({ lines: ['<div class="code-line"><span class="code-ln">1</span><span class="code-content"><img src=x onerror="alert(1)"></span></div>'] });
    expect(content().querySelector('.code-line img')?.hasAttribute('onerror')).toBe(false);
  });

  it('sanitises office pages', () => {
    const { content } = mount({ mode: 'doc', content: '<p onclick="alert(1)">page</p><iframe src="x"></iframe>' });
    expect(content().querySelector('iframe')).toBeNull();
    expect(content().querySelector('p')?.hasAttribute('onclick')).toBe(false);
  });

  it('shows the pages of an office document that have come while the rest is converted, and keeps them when the whole comes', async () => {
    const { beginArriving, endArriving } = await import('../viewers/doc/arriving');
    const pages = beginArriving('/p/book.xlsx');
    pages.push('<h2>First</h2><table><tbody><tr><td>1</td></tr></tbody></table>');
    const { content, rerender } = mount({ mode: 'doc', content: '', filePath: '/p/book.xlsx' });
    await slicesIn();
    const first = content().querySelector('.doc-paper');
    expect(first?.textContent).toBe('First1');
    expect(content().querySelectorAll('.doc-paper')).toHaveLength(1);
    await act(async () => {
      pages.push('<h2>Second</h2><p>2</p>');
      endArriving('/p/book.xlsx', pages);
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    await slicesIn();
    expect([...content().querySelectorAll('.doc-paper')].map((paper) => paper.textContent)).toEqual(['First1', 'Second2']);
    rerender({ content: pages.pieces.join('') });
    // The same papers stay: nothing is put in again.
    expect(content().querySelector('.doc-paper')).toBe(first);
    expect(content().querySelectorAll('.doc-paper')).toHaveLength(2);
    // Other content (a reload after a change) replaces them.
    rerender({ content: '<h2>Changed</h2>' });
    expect(content().querySelector('.doc-paper')?.textContent).toBe('Changed');
  });

  it('lays office pages out as papers, one per level-2 heading, with script links made inert', async () => {
    const html = '<p>intro <a href="javascript:alert(1)">x</a></p><h2>One</h2><p>a</p><h2>Two</h2>';
    const { content } = mount({ mode: 'doc', content: html, filePath: '/p/a.docx' });
    await slicesIn();
    const papers = [...content().querySelectorAll(':scope > .doc-paper.markdown-body')];
    expect(papers.map((paper) => paper.textContent)).toEqual(['intro x', 'Onea', 'Two']);
    expect(content().querySelector('a')?.getAttribute('href') ?? null).toBeNull();
  });
});

/** The runs of lines a code view holds, in order: [first, last] of each run in the page, or "gap N px" for lines left out. */
function runsOf(root: ParentNode): (string | [number, number])[] {
  return [...root.querySelectorAll<HTMLElement>('.code-view > .code-chunk, .code-view > .code-gap')].reduce<(string | [number, number])[]>(
    (runs, element) => {
      if (element.classList.contains('code-gap')) {
        // Kept in the view's em, so that it scales with the lines around it.
        const em = parseFloat(getComputedStyle(element).fontSize);
        return [...runs, `gap ${parseFloat(element.style.height) * (element.style.height.endsWith('em') ? em : 1)}px`];
      }
      const numbers = [...element.querySelectorAll('.code-ln')].map((cell) => Number(cell.textContent));
      const last = runs.at(-1);
      if (Array.isArray(last) && last[1] + 1 === numbers[0]) return [...runs.slice(0, -1), [last[0], numbers.at(-1)!]];
      return [...runs, [numbers[0], numbers.at(-1)!]];
    },
    [],
  );
}

describe('Viewer inserts numbered lines in batches', () => {
  it.each([
    { name: 'the top of a pane without height', initialScrollTop: 0, clientHeight: 0, atOnce: [[1, 80]], first: [[1, 1200]] },
    { name: 'the top of a normal pane', initialScrollTop: 0, clientHeight: 800, atOnce: [[1, 80]], first: [[1, 1200]] },
    { name: 'a restored offset a little down', initialScrollTop: 4000, clientHeight: 800, atOnce: [[1, 280]], first: [[1, 1200]] },
    // The first screen, measured (20 px a line here), then the restored line 1500 with a screen
    // before it and two after; the lines between are left out at their height.
    { name: 'a restored offset deep in the file', initialScrollTop: 30000, clientHeight: 800, atOnce: [[1, 80], 'gap 27600px', [1461, 1580]], first: null },
    { name: 'a restored offset in a tall pane', initialScrollTop: 30000, clientHeight: 2000, atOnce: [[1, 200], 'gap 24000px', [1401, 1700]], first: null },
  ])('first lines for $name: $atOnce at once, $first once shown', async ({ initialScrollTop, clientHeight, atOnce, first }) => {
    const { content, pane, layout } = mount({ mode: 'code', codeLanguage: 'ts', initialScrollTop });
    layout.clientHeight = clientHeight;
    await reply({ lines: codeLines(5000) });
    // The restored position and a screen more at once, the rest a slice per frame.
    expect(runsOf(content())).toEqual(atOnce);
    expect(pane.scrollTop).toBe(initialScrollTop);
    await slicesIn();
    expect(runsOf(content())).toEqual(first ?? atOnce);
    expect(pane.scrollTop).toBe(initialScrollTop);
  });

  it('puts in at once only the long lines that fill the pane, the rest of the first batch a slice per frame', async () => {
    const { content, pane, layout } = mount({ mode: 'code', codeLanguage: 'ts' });
    layout.clientHeight = 800;
    // Each line of 10,000 characters wraps to 1,000 px.
    Object.defineProperty(pane, 'scrollHeight', { configurable: true, get: () => insertedLines(content()) * 1000 });
    const long = codeLines(300).map((line) => line.replace(/line \d+/, 'x'.repeat(10_000)));
    await reply({ lines: long });
    // A slice of them (at most 48,000 characters) makes the pane twice full.
    expect(insertedLines(content())).toBe(4);
    await slicesIn();
    expect(insertedLines(content())).toBe(300);
  });

  it('adds 1200 lines each time the end comes within 1500 px, up to the last line', async () => {
    const { content, pane } = mount({ mode: 'code', codeLanguage: 'ts' });
    await reply({ lines: codeLines(5000) });
    expect(observers).toHaveLength(1);
    const [observer] = observers;
    expect(observer.options.root).toBe(pane);
    expect(observer.options.rootMargin).toBe('1500px');
    expect([...observer.observed].map((el) => el.className)).toEqual(['code-chunk-sentinel']);

    await slicesIn();
    act(() => observer.report(false));
    expect(insertedLines(content())).toBe(1200);
    const counts: number[] = [];
    for (let i = 0; i < 4; i++) {
      act(() => observer.report(true));
      // Asked again while its batch is still going in, nothing more is asked for.
      act(() => observer.report(true));
      await slicesIn();
      counts.push(insertedLines(content()));
    }
    expect(counts).toEqual([2400, 3600, 4800, 5000]);
    expect(observer.observed.size).toBe(0);
    // In order, the sentinel last.
    const numbers = [...content().querySelectorAll('.code-ln')].map((cell) => Number(cell.textContent));
    expect(numbers.every((n, i) => n === i + 1)).toBe(true);
    expect(content().querySelector('.code-view')?.lastElementChild?.className).toBe('code-chunk-sentinel');
    // Each slice in a block of its own, so that one going in leaves the others' layout alone:
    // the first screen, then at most SLICE_LINES at a time.
    const sizes = [...content().querySelectorAll(':scope > .code-view > .code-chunk')].map((chunk) => chunk.children.length);
    expect(sizes[0]).toBe(80);
    expect(Math.max(...sizes.slice(1))).toBe(SLICE_LINES);
    expect(sizes.reduce((a, b) => a + b)).toBe(5000);
  });

  it('inserts everything at once for a short file and watches nothing', async () => {
    const { content } = mount({ mode: 'plain' });
    await reply({ lines: codeLines(40) });
    expect(insertedLines(content())).toBe(40);
    expect(observers).toHaveLength(0);
  });

  it('after a reload keeps the offset it had, sizing the batch from the measured line height', async () => {
    const { content, pane, rerender } = mount({ mode: 'code', codeLanguage: 'ts', initialScrollTop: 0 });
    await reply({ lines: codeLines(5000) });
    await slicesIn();
    // 1200 lines measured at 25 px each; the reader is at line 2000.
    Object.defineProperty(content().querySelector('.code-view')!, 'scrollHeight', { value: 1200 * 25 });
    pane.scrollTop = 50000;
    rerender({ content: 'reloaded' });
    await reply({ lines: codeLines(5000) });
    await slicesIn();
    // Line 2000 with a screen before it and two after; the lines before left out at 25 px each.
    expect(runsOf(content())).toEqual([`gap ${1960 * 25}px`, [1961, 2080]]);
    expect(pane.scrollTop).toBe(50000);
  });
});

describe('Viewer publishes the outline', () => {
  const HTML =
    '<h1 id="intro">Intro</h1><h2>Plain</h2><p>text</p><h3 id="">Empty id</h3><h6 id="end">End <em>here</em></h6>';

  it('gives headings without an id "h-" and their position, keeping the others', async () => {
    const { p, content } = mount();
    await reply({ html: HTML });
    expect(p.onOutlineChange).toHaveBeenLastCalledWith([
      { id: 'intro', text: 'Intro', level: 1 },
      { id: 'h-1', text: 'Plain', level: 2 },
      { id: 'h-2', text: 'Empty id', level: 3 },
      { id: 'end', text: 'End here', level: 6 },
    ]);
    expect(content().querySelector('h2')?.id).toBe('h-1');
    expect(mocks.renderMermaidBlocks).toHaveBeenLastCalledWith(content(), 'light', expect.objectContaining({ lang: 'en' }));
  });

  it('publishes again and runs the diagram pass again when only the theme changes', async () => {
    const { p, rerender, content } = mount();
    await reply({ html: HTML });
    const published = vi.mocked(p.onOutlineChange).mock.calls.length;
    rerender({ theme: 'dark' });
    expect(vi.mocked(p.onOutlineChange).mock.calls.length).toBe(published + 1);
    expect(mocks.renderMermaidBlocks).toHaveBeenLastCalledWith(content(), 'dark', expect.objectContaining({ lang: 'en' }));
  });

  it('ends a diagram pass when the theme changes, the document is rendered again or the view goes', async () => {
    const signals = () => mocks.renderMermaidBlocks.mock.calls.map(([, , options]) => (options as { signal: AbortSignal }).signal);
    const { rerender, unmount } = mount();
    await reply({ html: HTML });
    rerender({ theme: 'dark' });
    expect(signals().map((signal) => signal.aborted)).toEqual([true, false]);
    rerender({ content: '# Other' });
    await reply({ html: '<h1>Other</h1>' });
    expect(signals().map((signal) => signal.aborted)).toEqual([true, true, false]);
    unmount();
    expect(signals().every((signal) => signal.aborted)).toBe(true);
  });

  it('publishes an empty outline for numbered lines and for a failed render', async () => {
    const { p } = mount({ mode: 'plain' });
    await reply({ lines: codeLines(3) });
    expect(p.onOutlineChange).toHaveBeenLastCalledWith([]);
    const failed = mount({ content: 'y' });
    await reply({ html: '<p class="render-error">Render failed: boom</p>' });
    expect(failed.p.onOutlineChange).toHaveBeenLastCalledWith([]);
    expect(failed.content().querySelector('.render-error')).not.toBeNull();
  });
});

describe('Viewer inserts a long document in pieces', () => {
  // More than the first piece holds: the last heading comes in a later task.
  const filler = Array.from({ length: 700 }, (_, i) => `<p>paragraph ${i} of the filler text</p>\n`).join('');
  const HTML = '<h1 id="top">Top</h1>\n<p><a href="#late">jump</a></p>\n' + filler + '<h2 id="late">Late</h2>\n';

  it('shows the start at once, then the rest, and publishes the whole outline once it is in', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    const { p, content } = mount();
    await reply({ html: HTML });
    expect(content().querySelector('#top')).not.toBeNull();
    expect(content().querySelector('#late')).toBeNull();
    expect(p.onOutlineChange).not.toHaveBeenCalledWith(expect.arrayContaining([expect.objectContaining({ id: 'late' })]));
    await act(async () => {
      vi.runAllTimers();
    });
    expect(content().querySelectorAll('p')).toHaveLength(701);
    expect(p.onOutlineChange).toHaveBeenLastCalledWith([
      { id: 'top', text: 'Top', level: 1 },
      { id: 'late', text: 'Late', level: 2 },
    ]);
    expect(mocks.renderMermaidBlocks).toHaveBeenLastCalledWith(content(), 'light', expect.objectContaining({ lang: 'en' }));
  });

  it('inserts the rest at once when a link points into it', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { content } = mount();
    await reply({ html: HTML });
    expect(fireEvent.click(content().querySelector('a')!)).toBe(false);
    expect(scrolledIntoView).toEqual([content().querySelector('#late')]);
  });
});

describe('Viewer handles clicks on links in the document', () => {
  it.each([
    { href: 'docs/b.md', opens: '/p/docs/b.md' },
    { href: '../c.MDX', opens: '/c.MDX' },
    { href: './x/../y.md?plain=1', opens: '/p/y.md' },
    { href: '/abs/z.md', opens: '/abs/z.md' },
    { href: '%E7%AC%94%E8%AE%B0.md', opens: '/p/笔记.md' },
    { href: 'notes%20one.md', opens: '/p/notes one.md' },
  ])('opens $href as $opens', async ({ href, opens }) => {
    const { p, content } = mount();
    await reply({ html: `<p><a href="${href}" target="_blank" rel="noreferrer noopener">link</a></p>` });
    const followed = fireEvent.click(content().querySelector('a')!);
    expect(followed).toBe(false);
    expect(p.onOpenRelativeFile).toHaveBeenCalledWith(opens);
  });

  it.each([
    { name: 'a Markdown link with a fragment', html: '<a href="b.md#part" target="_blank">x</a>', prevented: false },
    { name: 'a web address', html: '<a href="https://example.com/a.md" target="_blank">x</a>', prevented: false },
    { name: 'a file address', html: '<a href="file:///etc/a.md" target="_blank">x</a>', prevented: false },
    { name: 'a raw link that would replace the page', html: '<a href="other.txt">x</a>', prevented: true },
    { name: 'a raw link aimed at the top window', html: '<a href="https://example.com" target="_top">x</a>', prevented: true },
    { name: 'a download link', html: '<a href="a.zip" target="_blank" download>x</a>', prevented: true },
    { name: 'an empty address (would reload the page)', html: '<a href="">x</a>', prevented: true },
    { name: 'a Markdown file whose name cannot be decoded', html: '<a href="%E0%A4%A.md">x</a>', prevented: true },
  ])('does not open $name', async ({ html, prevented }) => {
    const { p, content } = mount();
    await reply({ html: `<p>${html}</p>` });
    const followed = fireEvent.click(content().querySelector('a')!);
    expect(followed).toBe(!prevented);
    expect(p.onOpenRelativeFile).not.toHaveBeenCalled();
  });

  it.each([
    { name: 'an ASCII id', href: '#setup', id: 'setup' },
    { name: 'a Chinese id written percent-encoded', href: '#%E5%AE%89%E8%A3%85%E6%AD%A5%E9%AA%A4', id: '安装步骤' },
    { name: 'a Chinese id written as is', href: '#安装步骤', id: '安装步骤' },
    { name: 'an id that holds a percent sign', href: '#100%25', id: '100%25' },
  ])('scrolls to the heading for $name', async ({ href, id }) => {
    const { content } = mount();
    await reply({ html: `<p><a href="${href}">jump</a></p><h2 id="${id}">Target</h2>` });
    const followed = fireEvent.click(content().querySelector('a')!);
    expect(followed).toBe(false);
    expect(scrolledIntoView).toEqual([content().querySelector('h2')]);
  });

  it('does nothing for an anchor that no element has, beyond keeping the page', async () => {
    const { content } = mount();
    await reply({ html: '<p><a href="#missing">jump</a></p>' });
    expect(fireEvent.click(content().querySelector('a')!)).toBe(false);
    expect(scrolledIntoView).toEqual([]);
  });

  it.each([
    {
      name: 'an SVG link with xlink:href to a web address',
      html: '<svg><a xlink:href="https://example.com/x"><rect id="hit" width="9" height="9"></rect></a></svg>',
      opened: 'https://example.com/x',
    },
    {
      name: 'an SVG link with href to a web address',
      html: '<svg><a href="mailto:a@example.com"><text id="hit">m</text></a></svg>',
      opened: 'mailto:a@example.com',
    },
    {
      name: 'an SVG link whose href wins over its xlink:href',
      html: '<svg><a href="https://example.com/new" xlink:href="https://example.com/old"><rect id="hit"></rect></a></svg>',
      opened: 'https://example.com/new',
    },
    {
      name: 'a MathML element with a web address',
      html: '<math><mrow><mi id="hit" href="http://example.com/m">x</mi></mrow></math>',
      opened: 'http://example.com/m',
    },
    {
      name: 'a MathML row with an address around the clicked part',
      html: '<math><mrow href="https://example.com/row"><mi id="hit">x</mi></mrow></math>',
      opened: 'https://example.com/row',
    },
    {
      name: 'an SVG link to a Markdown file',
      html: '<svg><a href="docs/b.md"><rect id="hit"></rect></a></svg>',
      opensFile: '/p/docs/b.md',
    },
    {
      name: 'a MathML link to a Markdown file',
      html: '<math><mi id="hit" href="../c.md">c</mi></math>',
      opensFile: '/c.md',
    },
    {
      name: 'an SVG link with an empty address',
      html: '<svg><a href=""><rect id="hit"></rect></a></svg>',
    },
    {
      name: 'an SVG link to an anchor no element has',
      html: '<svg><a xlink:href="#missing"><rect id="hit"></rect></a></svg>',
    },
  ])('keeps the page for $name', async ({ html, opened, opensFile }) => {
    const clicked: Array<{ href: string; target: string }> = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.getAttribute('href') ?? '', target: this.target });
    });
    const { p, content } = mount();
    await reply({ html: `<p>${html}</p>` });
    expect(fireEvent.click(content().querySelector('#hit')!)).toBe(false);
    expect(clicked).toEqual(opened ? [{ href: opened, target: '_blank' }] : []);
    if (opensFile) expect(p.onOpenRelativeFile).toHaveBeenCalledWith(opensFile);
    else expect(p.onOpenRelativeFile).not.toHaveBeenCalled();
  });

  it('scrolls to the heading an SVG link points at', async () => {
    const { content } = mount();
    await reply({ html: '<svg><a href="#end"><rect id="hit"></rect></a></svg><h2 id="end">End</h2>' });
    expect(fireEvent.click(content().querySelector('#hit')!)).toBe(false);
    expect(scrolledIntoView).toEqual([content().querySelector('h2')]);
  });

  it('follows a click on an element inside the link', async () => {
    const { p, content } = mount();
    await reply({ html: '<p><a href="b.md"><strong>bold</strong></a></p>' });
    fireEvent.click(content().querySelector('strong')!);
    expect(p.onOpenRelativeFile).toHaveBeenCalledWith('/p/b.md');
  });

  it('keeps a form in the document from sending the page away', async () => {
    const { content } = mount();
    await reply({ html: '<form action="https://example.com"><button>go</button></form>' });
    expect(fireEvent.submit(content().querySelector('form')!)).toBe(false);
  });
});

describe('Viewer shows the note of a document rendered in part', () => {
  it('puts the note after the document at once, and drops it with the next render', async () => {
    const { pane, content, rerender } = mount();
    await reply({ html: '<h1>Start</h1>', note: '… Large document; showing first 12 lines for smoothness' });
    const note = pane.querySelector('.markdown-truncated');
    expect(note?.textContent).toBe('… Large document; showing first 12 lines for smoothness');
    expect(content().compareDocumentPosition(note!) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(content().querySelector('.markdown-truncated')).toBeNull();
    rerender({ content: 'short now' });
    await reply({ html: '<h1>Start</h1>' });
    expect(pane.querySelector('.markdown-truncated')).toBeNull();
  });
});

describe('Viewer puts a document in', () => {
  it.each([
    { name: 'at its top', initialScrollTop: 0, atOnce: 2 },
    { name: 'at a restored offset', initialScrollTop: 1200, atOnce: 6 },
  ])('$name: at once the blocks that fill the screen shown ($atOnce), the rest after the first frame', async ({ initialScrollTop, atOnce }) => {
    const { content, pane } = mount({ initialScrollTop });
    // A 600-px pane; each block is 300 px high and long enough to go in on its own.
    Object.defineProperty(pane, 'clientHeight', { configurable: true, value: 600 });
    Object.defineProperty(pane, 'scrollHeight', { configurable: true, get: () => 300 * content().childElementCount });
    const block = (i: number) => `<p>${String(i).padEnd(40_000, '.')}</p>\n`;
    await reply({ html: Array.from({ length: 12 }, (_, i) => block(i)).join('') });
    expect(content().childElementCount).toBe(atOnce);
    await slicesIn();
    await waitFor(() => expect(content().childElementCount).toBe(12));
  });
});

describe('Viewer lays out the formulas\' hidden MathML', () => {
  it('on the frame after the first screen, and at once for a later render', async () => {
    const { content, rerender } = mount();
    await reply({ html: '<p><span class="katex"><span class="katex-mathml"><math><mi>x</mi></math></span></span></p>' });
    expect(content().hasAttribute('data-math-later')).toBe(true);
    runFrames();
    await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(content().hasAttribute('data-math-later')).toBe(false);
    rerender({ content: 'changed' });
    await reply({ html: '<p>again</p>' });
    expect(content().hasAttribute('data-math-later')).toBe(false);
  });

  it('not once the view is gone before that frame', async () => {
    const { content, unmount } = mount();
    await reply({ html: '<p>x</p>' });
    const container = content();
    unmount();
    expect(container.hasAttribute('data-math-later')).toBe(false);
  });
});

describe('Viewer keeps the scroll position', () => {
  it('restores the saved offset once the first HTML is in place', async () => {
    const { pane } = mount({ initialScrollTop: 2000 });
    expect(pane.scrollTop).toBe(0);
    await reply({ html: '<p>long</p>' });
    expect(pane.scrollTop).toBe(2000);
  });

  it('keeps the same share of the height across a later render, on the next frame', async () => {
    const { pane, layout, rerender } = mount();
    await reply({ html: '<p>first</p>' });
    layout.scrollHeight = 1000;
    pane.scrollTop = 250;
    rerender({ content: 'changed' });
    await reply({ html: '<p>second</p>' });
    layout.scrollHeight = 3000;
    runFrames();
    expect(pane.scrollTop).toBe(750);
  });

  it('saves the offset 200 ms after the last scroll event', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { pane, p } = mount();
    pane.scrollTop = 100;
    fireEvent.scroll(pane);
    vi.advanceTimersByTime(150);
    pane.scrollTop = 180;
    fireEvent.scroll(pane);
    vi.advanceTimersByTime(199);
    expect(p.onScrollSave).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(p.onScrollSave).toHaveBeenCalledTimes(1);
    expect(p.onScrollSave).toHaveBeenCalledWith(180);
  });

  it('drops a pending save when the view goes away', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { pane, p, unmount } = mount();
    fireEvent.scroll(pane);
    unmount();
    vi.advanceTimersByTime(1000);
    expect(p.onScrollSave).not.toHaveBeenCalled();
  });
});

describe('Viewer goes to a line', () => {
  const realRect = HTMLElement.prototype.getBoundingClientRect;
  afterEach(() => {
    HTMLElement.prototype.getBoundingClientRect = realRect;
  });

  /** Lays the pane out 600 px high at y 100, each numbered line `lineHeight` high, as scrolled. */
  function placeLines(pane: HTMLElement, lineHeight: number) {
    Object.defineProperty(pane, 'clientHeight', { configurable: true, value: 600 });
    HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
      if (this === pane) return { top: 100, height: 600 } as DOMRect;
      const n = Number(this.querySelector('.code-ln')?.textContent);
      return { top: 100 + (n - 1) * lineHeight - pane.scrollTop, height: lineHeight } as DOMRect;
    };
  }

  it('brings the line in with a screen before it and 30 after, centres it and flashes it for 1.2 s, then 600 more', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { content, pane, rerender } = mount({ mode: 'code', codeLanguage: 'ts' });
    await reply({ lines: codeLines(5000) });
    placeLines(pane, 25);
    rerender({ gotoLine: { line: 4000, ts: 1 } });
    // The lines between the first screen and the target are left out, keeping their height.
    expect(runsOf(content())).toEqual([[1, 80], `gap ${(3960 - 81) * 20}px`, [3960, 4030]]);
    const line = [...content().querySelectorAll<HTMLElement>('.code-line')].find((el) => el.textContent?.startsWith('4000'))!;
    expect(line.classList.contains('code-line-flash')).toBe(true);
    // The line's middle stands in the middle of the 600-px pane.
    expect(line.getBoundingClientRect().top - 100 + 25 / 2).toBeCloseTo(300);
    expect(pane.scrollTop).toBeCloseTo(3999 * 25 - 300 + 12.5);
    vi.advanceTimersByTime(1199);
    expect(line.classList.contains('code-line-flash')).toBe(true);
    vi.advanceTimersByTime(1);
    expect(line.classList.contains('code-line-flash')).toBe(false);
    vi.useRealTimers();
    await slicesIn();
    expect(runsOf(content()).at(-1)).toEqual([3960, 4630]);
  });

  it('inserts the lines up to a line a little past the inserted ones at once, leaving none out', async () => {
    const { content, pane, rerender } = mount({ mode: 'code', codeLanguage: 'ts' });
    await reply({ lines: codeLines(5000) });
    expect(insertedLines(content())).toBe(80);
    placeLines(pane, 20);
    rerender({ gotoLine: { line: 250, ts: 1 } });
    expect(runsOf(content())).toEqual([[1, 280]]);
    expect(content().querySelector('.code-line-flash .code-ln')?.textContent).toBe('250');
  });

  it('reaches a far line at once, holding only the lines around it', async () => {
    const { content, pane, rerender } = mount({ mode: 'code', codeLanguage: 'ts' });
    await reply({ lines: codeLines(100_000) });
    placeLines(pane, 20);
    rerender({ gotoLine: { line: 100_000, ts: 1 } });
    expect(content().querySelector('.code-line-flash .code-ln')?.textContent).toBe('100000');
    expect(runsOf(content())).toEqual([[1, 80], `gap ${(99_960 - 81) * 20}px`, [99_960, 100_000]]);
  });

  it('goes to the note of a file cut at the bound for a line past it', async () => {
    const { content, pane, rerender } = mount({ mode: 'plain' });
    const note = '<div class="code-truncated">… 120 lines in file; showing first 100 for smoothness</div>';
    await reply({ lines: [...codeLines(100), note] });
    placeLines(pane, 20);
    rerender({ gotoLine: { line: 110, ts: 1 } });
    const shown = content().querySelector('.code-truncated');
    expect(shown?.classList.contains('code-line-flash')).toBe(true);
  });

  it('runs again for the same line asked again', async () => {
    const { content, pane, rerender } = mount({ mode: 'plain' });
    await reply({ lines: codeLines(100) });
    placeLines(pane, 20);
    rerender({ gotoLine: { line: 50, ts: 1 } });
    const first = pane.scrollTop;
    pane.scrollTop = 0;
    rerender({ gotoLine: { line: 50, ts: 2 } });
    expect(pane.scrollTop).toBe(first);
    expect(first).toBeGreaterThan(0);
    expect(content().querySelectorAll('.code-line-flash')).toHaveLength(1);
  });

  it.each([
    { name: 'a line beyond the end of a file not cut', mode: 'plain', result: { lines: codeLines(10) }, line: 11 },
    { name: 'a Markdown document', mode: 'markdown', result: { html: '<p>1</p>' }, line: 1 },
  ])('does nothing for $name', async ({ mode, result, line }) => {
    const { content, pane, rerender } = mount({ mode });
    await reply(result);
    rerender({ gotoLine: { line, ts: 5 } });
    expect(pane.scrollTop).toBe(0);
    expect(content().querySelector('.code-line-flash')).toBeNull();
  });

  it('leaves a request made before the view existed to the document it was made for', async () => {
    const { content } = mount({ mode: 'plain', gotoLine: { line: 5, ts: 1 } });
    await reply({ lines: codeLines(10) });
    expect(content().querySelector('.code-line-flash')).toBeNull();
  });

  it('applies a request that came before the lines once they arrive', async () => {
    const { content, rerender } = mount({ mode: 'plain' });
    rerender({ gotoLine: { line: 7, ts: 3 } });
    await reply({ lines: codeLines(10) });
    expect(content().querySelector('.code-line-flash .code-ln')?.textContent).toBe('7');
  });
});

describe('Viewer keeps the reader\'s place across a switch from and to the editor', () => {
  const realRect = HTMLElement.prototype.getBoundingClientRect;
  afterEach(() => {
    HTMLElement.prototype.getBoundingClientRect = realRect;
  });

  /** A pane at y 100, 600 px high; elements stand where `topOf` puts them (px from the document's start), as scrolled. */
  function layOut(pane: HTMLElement, topOf: (element: HTMLElement) => number) {
    Object.defineProperty(pane, 'clientHeight', { configurable: true, value: 600 });
    HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
      if (this === pane) return { top: 100, bottom: 700, height: 600 } as DOMRect;
      const top = 100 + topOf(this) - pane.scrollTop;
      return { top, bottom: top + 20, height: 20 } as DOMRect;
    };
  }

  it('puts the editor\'s top line at the top of a code view, in place of the saved offset, and says which line is there', async () => {
    const { content, pane } = mount({ mode: 'plain', initialScrollTop: 9999, initialTopLine: 3000 });
    layOut(pane, (element) => (Number(element.querySelector('.code-ln')?.textContent) - 1) * 20);
    await reply({ lines: codeLines(5000) });
    expect(pane.scrollTop).toBe(2999 * 20);
    expect(runsOf(content()).at(-1)).toEqual([2970, 3060]);
    pane.scrollTop = 3029 * 20 + 5;
    expect(topLineShown()).toBe(3030);
    // Over lines left out, reckoned at the height of the lines around.
    pane.scrollTop = 1999 * 20;
    expect(topLineShown()).toBe(2000);
    pane.scrollTop = 3999 * 20;
    expect(topLineShown()).toBe(4000);
  });

  it('puts the editor\'s top line of a Markdown document where its heading says it is', async () => {
    const text = '# One\n\ntext\n\n## Two\n\nmore\nand more\n';
    const { pane } = mount({ content: text, initialTopLine: 7 });
    // Heading Two, on line 5, stands at 300 px; the document ends at 500 px.
    layOut(pane, (element) => (element.textContent === 'Two' ? 300 : element.classList.contains('viewer-content') ? 480 : 0));
    await reply({ html: '<h1>One</h1><p>text</p><h2>Two</h2><p>more\nand more</p>' });
    // Lines 5 to 10 share the 200 px from the heading to the end.
    expect(pane.scrollTop).toBeCloseTo(300 + (2 / 5) * 200);
    expect(topLineShown()).toBe(7);
  });
});

/** Selects from before `first` to after `last` and sends `target` a copy event; what the page put on the clipboard. */
function copySelection(target: Element, first: Node, last: Node) {
  const range = document.createRange();
  range.setStartBefore(first);
  range.setEndAfter(last);
  const selection = window.getSelection()!;
  selection.removeAllRanges();
  selection.addRange(range);
  const setData = vi.fn();
  const event = new Event('copy', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', { value: { setData } });
  target.dispatchEvent(event);
  return { event, setData };
}

describe('Viewer copies numbered lines without their numbers', () => {
  it('puts the selected lines on the clipboard one per line, without a final line feed', async () => {
    const { content } = mount({ mode: 'plain' });
    await reply({ lines: codeLines(5) });
    const lines = content().querySelectorAll('.code-line');
    const { event, setData } = copySelection(content(), lines[1], lines[3]);
    expect(event.defaultPrevented).toBe(true);
    expect(setData).toHaveBeenCalledWith('text/plain', 'line 2\nline 3\nline 4');
  });

  it('copies the lines in the page across lines left out, adding nothing for those', async () => {
    const { content, rerender } = mount({ mode: 'plain' });
    await reply({ lines: codeLines(5000) });
    rerender({ gotoLine: { line: 4000, ts: 1 } });
    expect(content().querySelector('.code-gap')).not.toBeNull();
    const lines = [...content().querySelectorAll('.code-line')];
    const { setData } = copySelection(content(), lines[78], lines.find((line) => line.textContent?.startsWith('3961'))!);
    expect(setData).toHaveBeenCalledWith('text/plain', 'line 79\nline 80\nline 3960\nline 3961');
  });
});

describe('Viewer shows a long line as rows that go on with it', () => {
  const realRect = HTMLElement.prototype.getBoundingClientRect;
  afterEach(() => {
    HTMLElement.prototype.getBoundingClientRect = realRect;
  });

  /** Lines as the worker sends them, line `n` going on in `rows(n)` rows ("line n" and "…part k"). */
  function rowsOf(count: number, rows: (n: number) => number): string[] {
    return Array.from({ length: count }, (_, i) => {
      const n = i + 1;
      const first = `<div class="code-line"><span class="code-ln">${n}</span><span class="code-content">line ${n}</span></div>`;
      const more = Array.from(
        { length: rows(n) - 1 },
        (__, k) => `<div class="code-line code-cont" data-line="${n}"><span class="code-ln"></span><span class="code-content">…part ${k + 2}</span></div>`,
      );
      return [first, ...more];
    }).flat();
  }

  it.each([
    { name: 'the first line', line: 1 },
    { name: 'a line after a line of three rows', line: 3 },
    { name: 'a far line after many long lines', line: 900 },
  ])('goes to $name, on the row that bears its number', async ({ line }) => {
    const { content, pane, rerender } = mount({ mode: 'plain' });
    await reply({ lines: rowsOf(1000, (n) => (n % 2 === 0 ? 3 : 1)) });
    Object.defineProperty(pane, 'clientHeight', { configurable: true, value: 600 });
    rerender({ gotoLine: { line, ts: 1 } });
    const flashed = content().querySelector('.code-line-flash');
    expect(flashed?.querySelector('.code-ln')?.textContent).toBe(String(line));
    expect(flashed?.classList.contains('code-cont')).toBe(false);
  });

  it('lays out the rows of a file of one huge line a batch at a time as the reader nears their end', async () => {
    const { content } = mount({ mode: 'plain' });
    await reply({ lines: rowsOf(1, () => 100) });
    await slicesIn();
    const counts = [insertedLines(content())];
    while (counts.at(-1)! < 100 && counts.length < 50) {
      act(() => observers[0].report(true));
      await slicesIn();
      counts.push(insertedLines(content()));
    }
    const batch = CONT_ROWS_PER_BATCH;
    const want = Array.from({ length: Math.ceil(99 / batch) }, (_, i) => Math.min(100, 1 + (i + 1) * batch));
    expect(counts).toEqual(want);
    // All in, the end is no longer watched.
    expect(observers[0].observed.size).toBe(0);
  });

  it('copies a selection across a line\'s rows as that one line, with no line break between its rows', async () => {
    const { content } = mount({ mode: 'plain' });
    await reply({ lines: rowsOf(3, (n) => (n === 2 ? 3 : 1)) });
    const rows = content().querySelectorAll('.code-line');
    const { setData } = copySelection(content(), rows[0], rows[4]);
    expect(setData).toHaveBeenCalledWith('text/plain', 'line 1\nline 2…part 2…part 3\nline 3');
  });

  it('says a row that goes on with a line stands for that line at the top', async () => {
    const { pane } = mount({ mode: 'plain' });
    Object.defineProperty(pane, 'clientHeight', { configurable: true, value: 600 });
    // Every row 20 px high, the pane at y 0.
    HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
      if (this === pane) return { top: 0, bottom: 600, height: 600 } as DOMRect;
      const index = [...(this.parentElement?.children ?? [])].indexOf(this);
      const top = index * 20 - pane.scrollTop;
      return { top, bottom: top + 20, height: 20 } as DOMRect;
    };
    await reply({ lines: rowsOf(10, (n) => (n === 3 ? 4 : 1)) });
    // Rows: 1, 2, 3, 3…, 3…, 3…, 4: the fifth row goes on with line 3.
    pane.scrollTop = 4 * 20;
    expect(topLineShown()).toBe(3);
    pane.scrollTop = 6 * 20;
    expect(topLineShown()).toBe(4);
  });
});

describe('Viewer turns a pinch into a zoom change', () => {
  it.each([
    { name: 'a text view zooming in', mode: 'markdown', zoom: 1, imageZoom: 1, deltas: [-50], expected: Math.exp(0.2) },
    { name: 'a text view held at its top bound', mode: 'code', zoom: 2.9, imageZoom: 1, deltas: [-100, -100], expected: 3 },
    { name: 'a text view held at its bottom bound', mode: 'plain', zoom: 0.6, imageZoom: 1, deltas: [200], expected: 0.5 },
    { name: 'a board, on its own zoom', mode: 'drawio', zoom: 1, imageZoom: 9.5, deltas: [-100], expected: 10 },
    { name: 'a board held at 1', mode: 'scap', zoom: 2, imageZoom: 1.2, deltas: [300], expected: 1 },
  ])('$name', ({ mode, zoom, imageZoom, deltas, expected }) => {
    const { p } = mount({ mode, zoom, imageZoom, content: '' });
    for (const deltaY of deltas) {
      const event = new WheelEvent('wheel', { deltaY, ctrlKey: true, cancelable: true });
      window.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(true);
    }
    expect(p.onZoomTo).not.toHaveBeenCalled();
    runFrames();
    expect(p.onZoomTo).toHaveBeenCalledTimes(1);
    expect(vi.mocked(p.onZoomTo).mock.calls[0][0]).toBeCloseTo(expected);
  });

  it('leaves a wheel event without the control key alone', () => {
    const { p } = mount({ content: '' });
    const event = new WheelEvent('wheel', { deltaY: 40, cancelable: true });
    window.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
    runFrames();
    expect(p.onZoomTo).not.toHaveBeenCalled();
  });

  it('scales code by its font size, rounded to 1/100 px', async () => {
    const { content } = mount({ mode: 'code', zoom: 1.333 });
    expect(content().style.fontSize).toBe('21.33px');
  });
});

describe('Viewer without a document shows the empty state', () => {
  it.each([
    {
      lang: 'zh' as Lang,
      texts: ['Tovrin', '快速浏览本地文本、图片文件', '打开文件', '打开文件夹', '快速搜索文件', '内容搜索', '或将文件 / 文件夹拖入窗口'],
    },
    {
      lang: 'en' as Lang,
      texts: ['Tovrin', 'Browse local text and image files fast', 'Open File', 'Open Folder', 'Quick file search', 'Search in content', 'or drop files / folders into the window'],
    },
  ])('in $lang', ({ lang, texts }) => {
    const { container } = mount({ hasFile: false, content: '', filePath: undefined }, lang);
    expect(mocks.renderInWorker).not.toHaveBeenCalled();
    const card = container.querySelector('.viewer-empty > .viewer-empty-card')!;
    expect(card.querySelector('svg.viewer-empty-logo path')?.getAttribute('d')).toMatch(/^M2\.5 4\.5 A1 1/);
    const shown = [
      card.querySelector('h1')!.textContent,
      card.querySelector('p')!.textContent,
      ...[...card.querySelectorAll('.viewer-empty-keys li:not(.viewer-empty-drag) span')].map((el) => el.textContent),
      card.querySelector('.viewer-empty-keys li.viewer-empty-drag')!.textContent,
    ];
    expect(shown).toEqual(texts);
    expect([...card.querySelectorAll('kbd')].map((el) => el.textContent)).toEqual(['Ctrl+O', 'Ctrl+Shift+O', 'Ctrl+P', 'Ctrl+F']);
  });
});

describe('a render arriving in pieces', () => {
  interface Options {
    onPiece: (piece: RenderResult) => void;
    signal: AbortSignal;
    keep: boolean;
  }
  const options = (index = 0) => mocks.renderInWorker.mock.calls[index][1] as Options;
  const piece = async (html: string, index = 0) => {
    await act(async () => options(index).onPiece({ html, lines: null }));
  };

  it('shows the first piece before the render is finished, and stops the render once the document changes', async () => {
    const { content, rerender, p } = mount({ content: '# One\n\nrest' });
    expect(options().keep).toBe(true);
    await piece('<h1 id="one">One</h1>\n');
    expect(content().textContent).toBe('One\n');
    await piece('<p>rest</p>\n');
    // The first screen is full: the rest goes in in a later task, each piece a section.
    await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(content().innerHTML).toBe('<div class="md-section"><h1 id="one">One</h1>\n</div><div class="md-section"><p>rest</p>\n</div>');
    // The headings in so far are listed while the rest is still coming.
    expect(p.onOutlineChange).toHaveBeenLastCalledWith([{ id: 'one', text: 'One', level: 1 }]);
    rerender({ content: '# Two' });
    expect(options().signal.aborted).toBe(true);
    expect(options(1).signal.aborted).toBe(false);
  });

  it('puts a first piece rendered again in place of the first, and lists the headings again', async () => {
    const { content, p } = mount({ content: '# [One][r]\n\nrest\n\n[r]: /r' });
    await piece('<h1 id="r">[One][r]</h1>\n');
    await piece('<p>rest</p>\n');
    await act(async () => options().onPiece({ html: '<h1 id="one"><a href="/r">One</a></h1>\n', lines: null, replacesPiece: 0 }));
    await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(content().textContent).toBe('One\nrest\n');
    expect(content().querySelector('h1 a')?.getAttribute('href')).toBe('/r');
    expect(p.onOutlineChange).toHaveBeenLastCalledWith([{ id: 'one', text: 'One', level: 1 }]);
  });

  it('reaches a heading link whose target comes in a later piece', async () => {
    const { content } = mount();
    await piece('<p><a href="#later">jump</a></p>\n');
    expect(fireEvent.click(content().querySelector('a')!)).toBe(false);
    expect(scrolledIntoView).toEqual([]);
    await piece('<p>between</p>\n');
    expect(scrolledIntoView).toEqual([]);
    await piece('<h2 id="later">Later</h2>\n');
    expect(scrolledIntoView).toEqual([content().querySelector('h2')]);
    await reply({ html: '' });
    expect(scrolledIntoView).toHaveLength(1);
  });

  it('shows numbered lines from their first piece and goes to a line once its piece comes', async () => {
    const { content, rerender } = mount({ mode: 'code', codeLanguage: 'ts' });
    const all = codeLines(3000);
    await act(async () => options().onPiece({ html: '', lines: all.slice(0, 300) }));
    expect(insertedLines(content())).toBe(80);
    rerender({ gotoLine: { line: 2500, ts: 1 } });
    expect(insertedLines(content())).toBe(80);
    expect(content().querySelector('.code-line-flash')).toBeNull();
    await act(async () => options().onPiece({ html: '', lines: all.slice(300, 2000) }));
    expect(insertedLines(content())).toBe(80);
    expect(content().querySelector('.code-line-flash')).toBeNull();
    await act(async () => options().onPiece({ html: '', lines: all.slice(2000) }));
    expect(content().querySelector('.code-line-flash .code-ln')?.textContent).toBe('2500');
    // The whole render's reply brings nothing new, and the view is not rebuilt.
    const firstLine = content().querySelector('.code-line');
    await reply({ lines: all });
    expect(content().querySelector('.code-line')).toBe(firstLine);
    expect(runsOf(content())).toEqual([[1, 80], `gap ${(2460 - 81) * 20}px`, [2460, 2530]]);
  });

  it('inserts lines that come after the reader neared the end, as far as asked', async () => {
    const { content } = mount({ mode: 'plain' });
    const all = codeLines(5000);
    await act(async () => options().onPiece({ html: '', lines: all.slice(0, 1300) }));
    await slicesIn();
    expect(insertedLines(content())).toBe(1200);
    act(() => observers[0].report(true));
    await slicesIn();
    expect(insertedLines(content())).toBe(1300);
    await act(async () => options().onPiece({ html: '', lines: all.slice(1300) }));
    await slicesIn();
    expect(insertedLines(content())).toBe(2400);
    await reply({ lines: all });
    act(() => observers[0].report(true));
    await slicesIn();
    expect(insertedLines(content())).toBe(3600);
  });
});
