import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Mermaid } from 'mermaid';

// The diagram library replaced at its boundary: the module the pass imports.
// `render` answers from the source; a source it does not know fails as a
// syntax error would. The parse the pass measures a block with reports a pie
// of as many slices as the source asks for ("slices 2000" gives 2000: about
// two seconds to draw, past the budget) and fails like `render`.
const library = vi.hoisted(() => ({
  initialize: vi.fn(),
  render: vi.fn(),
  getDiagramFromText: vi.fn(),
  loads: 0,
  failLoad: false,
}));

type Diagrams = typeof import('./diagrams');
type NearWatcher = import('./diagrams').NearWatcher;

// Each test gets the pass's module and the library afresh, so the load-once
// promise starts empty and `loads` counts the library's loads in this test.
async function freshPass(): Promise<Diagrams> {
  vi.resetModules();
  vi.doMock('mermaid', () => {
    library.loads += 1;
    if (library.failLoad) throw new Error('chunk missing');
    return {
      default: {
        initialize: library.initialize,
        render: library.render,
        mermaidAPI: { getDiagramFromText: library.getDiagramFromText },
        detectType: () => 'pie',
      },
    };
  });
  return import('./diagrams');
}

function containerWith(html: string): HTMLElement {
  const container = document.createElement('div');
  container.innerHTML = html;
  document.body.appendChild(container);
  return container;
}

const block = (source: string) => `<pre><code class="language-mermaid">${source}</code></pre>`;

// What the library draws for a source it accepts, in the theme it was set up with.
function drawingOf(source: string, theme = 'default'): string {
  return `<svg xmlns="http://www.w3.org/2000/svg" data-source="${source}" data-theme="${theme}"><g><text>${source}</text></g></svg>`;
}

const currentTheme = () => library.initialize.mock.calls.at(-1)?.[0]?.theme ?? 'default';

beforeEach(() => {
  library.initialize.mockReset();
  library.render.mockReset();
  library.render.mockImplementation(async (_id: string, source: string) => {
    if (source.startsWith('broken')) throw new Error('Parse error');
    return { svg: drawingOf(source, currentTheme()) };
  });
  library.getDiagramFromText.mockReset();
  library.getDiagramFromText.mockImplementation(async (source: string) => {
    if (source.startsWith('broken')) throw new Error('Parse error');
    const slices = Number(/^slices (\d+)/.exec(source)?.[1] ?? 2);
    return { type: 'pie', db: { getSections: () => ({ size: slices }) } };
  });
  library.loads = 0;
  library.failLoad = false;
});

afterEach(() => {
  document.body.replaceChildren();
});

describe('renderMermaidBlocks', () => {
  it('loads nothing for a document without a diagram block, nor for a "Mermaid" fence', async () => {
    const { renderMermaidBlocks } = await freshPass();
    const container = containerWith(
      '<p>text</p><pre><code class="language-js">x</code></pre>' +
        '<pre><code class="language-Mermaid">graph TD; A--&gt;B</code></pre><code class="language-mermaid">inline</code>',
    );
    const before = container.innerHTML;
    await renderMermaidBlocks(container, 'light');
    expect(library.loads).toBe(0);
    expect(library.render).not.toHaveBeenCalled();
    expect(container.innerHTML).toBe(before);
  });

  it('draws the blocks one after the other in document order, nested ones included', async () => {
    const { renderMermaidBlocks } = await freshPass();
    const order: string[] = [];
    let running = 0;
    library.render.mockImplementation(async (_id: string, source: string) => {
      running += 1;
      expect(running).toBe(1);
      order.push(source);
      await new Promise((resolve) => setTimeout(resolve, 1));
      running -= 1;
      return { svg: drawingOf(source) };
    });
    const container = containerWith(
      block('graph one') + `<ul><li>${block('graph two')}</li></ul><blockquote>${block('graph three')}</blockquote>`,
    );
    await renderMermaidBlocks(container, 'light');
    expect(order).toEqual(['graph one', 'graph two', 'graph three']);
    const drawn = container.querySelectorAll('div.mermaid');
    expect(Array.from(drawn, (div) => div.querySelector('svg')?.getAttribute('data-source'))).toEqual(order);
    expect(container.querySelector('pre')).toBeNull();
    expect(Array.from(drawn, (div) => div.id)).toEqual(['', '', '']);
  });

  // The view, as the pass watches it: which blocks are near is told by the test.
  function fakeView() {
    let report: ((box: HTMLElement, near: boolean) => void) | null = null;
    let boxes: readonly HTMLElement[] = [];
    const stopped = vi.fn();
    const watchNear: NearWatcher = (watched, _viewport, onChange) => {
      boxes = watched;
      report = onChange;
      return stopped;
    };
    const near = (index: number, isNear = true) => report?.(boxes[index], isNear);
    return { watchNear, near, stopped, boxes: () => boxes };
  }
  const drawnSources = () => library.render.mock.calls.map(([, source]) => source);

  it('draws the blocks as they come near the view, those near in document order, and loads nothing before', async () => {
    const { renderMermaidBlocks } = await freshPass();
    const view = fakeView();
    const container = containerWith(['one', 'two', 'three', 'four', 'five'].map((n) => block(`graph ${n}`)).join('<p>text</p>'));
    let done = false;
    const pass = renderMermaidBlocks(container, 'light', { watchNear: view.watchNear }).then(() => (done = true));
    await vi.waitFor(() => expect(view.boxes()).toHaveLength(5));
    expect(view.boxes().every((box) => box.tagName === 'PRE')).toBe(true);
    expect(library.loads).toBe(0);

    view.near(2);
    view.near(0);
    await vi.waitFor(() => expect(drawnSources()).toEqual(['graph one', 'graph three']));
    // The second block is still far: the fourth, once near, is drawn before it.
    view.near(3);
    await vi.waitFor(() => expect(drawnSources()).toEqual(['graph one', 'graph three', 'graph four']));
    expect(container.querySelectorAll('pre > code.language-mermaid')).toHaveLength(2);
    expect(done).toBe(false);

    // A block that came near and left again before its turn waits for the
    // next time: the fifth, near after it, is drawn first.
    view.near(1);
    view.near(1, false);
    view.near(4);
    await vi.waitFor(() => expect(drawnSources()).toEqual(['graph one', 'graph three', 'graph four', 'graph five']));
    view.near(1);
    await pass;
    expect(drawnSources()).toEqual(['graph one', 'graph three', 'graph four', 'graph five', 'graph two']);
    expect(view.stopped).toHaveBeenCalledTimes(1);
    expect(library.loads).toBe(1);
  });

  it('stops watching the view when its signal is aborted while no block is near', async () => {
    const { renderMermaidBlocks } = await freshPass();
    const view = fakeView();
    const stop = new AbortController();
    const container = containerWith(block('graph one') + block('graph two'));
    const pass = renderMermaidBlocks(container, 'light', { watchNear: view.watchNear, signal: stop.signal });
    await vi.waitFor(() => expect(view.boxes()).toHaveLength(2));
    stop.abort();
    await pass;
    expect(view.stopped).toHaveBeenCalledTimes(1);
    expect(library.render).not.toHaveBeenCalled();
    expect(container.innerHTML).toBe(block('graph one') + block('graph two'));
  });

  it('keeps the reader in place when a diagram above the view is drawn', async () => {
    const { renderMermaidBlocks } = await freshPass();
    const viewport = document.createElement('div');
    Object.defineProperty(viewport, 'scrollTop', { value: 1000, writable: true });
    const container = containerWith(block('graph above') + '<p>text</p>' + block('graph below'));
    viewport.appendChild(container);
    document.body.appendChild(viewport);
    // The view begins at 500 px; the block above it is 40 px high, its drawing 300 px; the one below is not above.
    const box = (top: number, height: number) => ({ top, bottom: top + height, height }) as DOMRect;
    const original = HTMLElement.prototype.getBoundingClientRect;
    HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
      if (this === viewport) return box(500, 400);
      if (this.classList.contains('mermaid')) return box(100, 300);
      return this.textContent?.includes('above') ? box(100, 40) : box(700, 40);
    };
    try {
      await renderMermaidBlocks(container, 'light', { viewport });
    } finally {
      HTMLElement.prototype.getBoundingClientRect = original;
    }
    expect(container.querySelectorAll('div.mermaid')).toHaveLength(2);
    expect(viewport.scrollTop).toBe(1260);
  });

  it('gives the page a turn between two diagrams', async () => {
    const { renderMermaidBlocks } = await freshPass();
    const events: string[] = [];
    library.render.mockImplementation(async (_id: string, source: string) => {
      events.push(source);
      // Something the page has to do, such as a click, comes while this one draws.
      setTimeout(() => events.push('turn'), 0);
      return { svg: drawingOf(source) };
    });
    await renderMermaidBlocks(containerWith(block('graph one') + block('graph two') + block('graph three')), 'light');
    // ... and between a drawing and its markup going in.
    expect(events).toEqual(['graph one', 'turn', 'graph two', 'turn', 'graph three', 'turn']);
  });

  it('shows a block the library cannot draw as a failed block with its source and draws the rest', async () => {
    const { renderMermaidBlocks } = await freshPass();
    library.getDiagramFromText.mockResolvedValue({ type: 'flowchart-v2', db: {} });
    const container = containerWith(block('broken &lt;A&gt; &amp; B') + block('graph fine'));
    await renderMermaidBlocks(container, 'light');
    const failed = container.firstElementChild as HTMLElement;
    expect(failed.outerHTML).toBe(
      '<pre class="mermaid-error"><code class="language-mermaid">broken &lt;A&gt; &amp; B</code></pre>',
    );
    expect(library.render.mock.calls[0][1]).toBe('broken <A> & B');
    expect(container.querySelector('div.mermaid svg')?.getAttribute('data-source')).toBe('graph fine');
  });

  it('does not draw a block the library cannot parse, and shows it failed', async () => {
    const { renderMermaidBlocks } = await freshPass();
    const container = containerWith(block('broken graph') + block('graph fine'));
    await renderMermaidBlocks(container, 'light');
    expect(library.render.mock.calls.map(([, source]) => source)).toEqual(['graph fine']);
    expect(container.firstElementChild?.outerHTML).toBe(
      '<pre class="mermaid-error"><code class="language-mermaid">broken graph</code></pre>',
    );
  });

  it.each([
    ['zh', undefined, '图表较大，未自动绘制：绘制约需 2 秒', '仍然绘制（绘制期间窗口将无响应）'],
    ['en', 'en', 'Large diagram, not drawn by itself: drawing it would take about 2 s', 'Draw anyway (the window will not respond while it draws)'],
  ])('does not draw a block too large by itself, says why above its source and offers to draw it (%s)', async (_name, lang, reason, offer) => {
    const { renderMermaidBlocks } = await freshPass();
    const container = containerWith(block('slices 2000') + block('slices 1000'));
    await renderMermaidBlocks(container, 'light', { lang });
    expect(library.render.mock.calls.map(([, source]) => source)).toEqual(['slices 1000']);
    expect(container.firstElementChild?.outerHTML).toBe(
      `<pre class="mermaid-error"><span class="mermaid-error-reason">${reason}</span>` +
        `<button type="button" class="mermaid-draw">${offer}</button><code class="language-mermaid">slices 2000</code></pre>`,
    );
    expect(container.querySelector('div.mermaid svg')?.getAttribute('data-source')).toBe('slices 1000');
  });

  it('draws a block too large on request, in the theme of the latest pass, saying it draws until it is drawn', async () => {
    const { renderMermaidBlocks } = await freshPass();
    const container = containerWith('<p>before</p>' + block('slices 2000'));
    await renderMermaidBlocks(container, 'light', { lang: 'en' });
    await renderMermaidBlocks(container, 'dark', { lang: 'en' });
    expect(library.render).not.toHaveBeenCalled();
    let release!: () => void;
    library.render.mockImplementationOnce(async (_id: string, source: string) => {
      await new Promise<void>((resolve) => (release = resolve));
      return { svg: drawingOf(source, currentTheme()) };
    });
    const button = container.querySelector('button.mermaid-draw') as HTMLButtonElement;
    button.click();
    // A second click while it draws asks for nothing more.
    button.click();
    await vi.waitFor(() => expect(library.render).toHaveBeenCalledTimes(1));
    expect(button.disabled).toBe(true);
    expect(button.textContent).toBe('Drawing…');
    release();
    await vi.waitFor(() => expect(container.querySelector('div.mermaid svg')?.getAttribute('data-theme')).toBe('dark'));
    expect(container.querySelector('pre')).toBeNull();
    expect(library.render).toHaveBeenCalledTimes(1);
    expect(container.firstElementChild?.textContent).toBe('before');
  });

  it('stops when its signal is aborted or its container leaves the page, leaving the rest as they are', async () => {
    const { renderMermaidBlocks } = await freshPass();
    const stop = new AbortController();
    library.render.mockImplementation(async (_id: string, source: string) => {
      stop.abort();
      return { svg: drawingOf(source) };
    });
    const container = containerWith(block('graph one') + block('graph two'));
    await renderMermaidBlocks(container, 'light', { signal: stop.signal });
    // The drawing that was under way when the pass was ended is not put in either.
    expect(container.innerHTML).toBe(block('graph one') + block('graph two'));

    library.render.mockImplementation(async (_id: string, source: string) => {
      left.remove();
      return { svg: drawingOf(source) };
    });
    const left = containerWith(block('graph three') + block('graph four'));
    await renderMermaidBlocks(left, 'light');
    expect(library.render).toHaveBeenCalledTimes(2);
    expect(left.innerHTML).toBe(block('graph three') + block('graph four'));
  });

  it('on a change of theme draws only the diagrams again, in place; failed blocks stay failed', async () => {
    const { renderMermaidBlocks } = await freshPass();
    const container = containerWith(
      '<h1>Title</h1><p>text</p>' + block('graph one') + block('broken graph') + block('slices 5000') + block('graph two'),
    );
    await renderMermaidBlocks(container, 'light');
    const before = Array.from(container.children);
    const pictures = Array.from(container.querySelectorAll('div.mermaid svg'));
    expect(pictures.map((svg) => svg.getAttribute('data-theme'))).toEqual(['default', 'default']);
    library.render.mockClear();
    library.getDiagramFromText.mockClear();

    await renderMermaidBlocks(container, 'dark');
    expect(library.render.mock.calls.map(([, source]) => source)).toEqual(['graph one', 'graph two']);
    expect(library.getDiagramFromText).not.toHaveBeenCalled();
    expect(Array.from(container.children)).toEqual(before);
    const redrawn = Array.from(container.querySelectorAll('div.mermaid svg'));
    expect(redrawn.map((svg) => svg.getAttribute('data-theme'))).toEqual(['dark', 'dark']);
    expect(redrawn.some((svg) => pictures.includes(svg))).toBe(false);
    expect(container.querySelectorAll('pre.mermaid-error')).toHaveLength(2);

    // The same theme again: nothing to do.
    library.render.mockClear();
    await renderMermaidBlocks(container, 'dark');
    expect(library.render).not.toHaveBeenCalled();
  });

  it('after a pass ended half-way by a change of theme, the next draws the rest and the first again in its theme', async () => {
    const { renderMermaidBlocks } = await freshPass();
    const first = new AbortController();
    library.render.mockImplementationOnce(async (_id: string, source: string) => ({ svg: drawingOf(source, currentTheme()) }));
    library.render.mockImplementationOnce(async (_id: string, source: string) => {
      first.abort();
      return { svg: drawingOf(source, currentTheme()) };
    });
    const container = containerWith(block('graph one') + block('graph two') + block('graph three'));
    await renderMermaidBlocks(container, 'light', { signal: first.signal });
    expect(container.querySelectorAll('div.mermaid')).toHaveLength(1);

    library.render.mockClear();
    await renderMermaidBlocks(container, 'dark');
    expect(library.render.mock.calls.map(([, source]) => source)).toEqual(['graph one', 'graph two', 'graph three']);
    expect(Array.from(container.querySelectorAll('div.mermaid svg'), (svg) => svg.getAttribute('data-theme'))).toEqual([
      'dark',
      'dark',
      'dark',
    ]);
  });

  it('leaves every block as plain code when the library cannot be loaded, and does not load it again', async () => {
    library.failLoad = true;
    const { renderMermaidBlocks } = await freshPass();
    const html = block('graph one') + block('graph two');
    const container = containerWith(html);
    await renderMermaidBlocks(container, 'light');
    await renderMermaidBlocks(container, 'dark');
    expect(container.innerHTML).toBe(html);
    expect(library.loads).toBe(1);
  });

  it('loads the library once and sets it up strict, in the theme of each pass', async () => {
    const { renderMermaidBlocks } = await freshPass();
    await renderMermaidBlocks(containerWith(block('graph one')), 'dark');
    await renderMermaidBlocks(containerWith(block('graph two')), 'light');
    expect(library.loads).toBe(1);
    const themes = library.initialize.mock.calls.map(([settings]) => settings);
    const settings = { startOnLoad: false, securityLevel: 'strict', suppressErrorRendering: true, maxTextSize: 50_000, maxEdges: 500 };
    expect(themes.at(-2)).toEqual({ ...settings, theme: 'dark' });
    expect(themes.at(-1)).toEqual({ ...settings, theme: 'default' });
  });

  it('sanitises the drawing before it reaches the page and keeps its HTML labels', async () => {
    const { renderMermaidBlocks } = await freshPass();
    library.render.mockResolvedValue({
      svg:
        '<svg xmlns="http://www.w3.org/2000/svg" onload="document.title=1"><g class="node">' +
        '<a href="javascript:document.title=2"><rect width="10" height="10"></rect></a>' +
        '<foreignObject width="40" height="20"><div xmlns="http://www.w3.org/1999/xhtml">' +
        '<span class="nodeLabel"><p>Start</p><img src="x" onerror="document.title=3"></span></div></foreignObject>' +
        '<script>document.title=4</script></g></svg>',
    });
    const container = containerWith(block('graph TD; A'));
    await renderMermaidBlocks(container, 'light');
    const drawn = container.querySelector('div.mermaid') as HTMLElement;
    expect(drawn.querySelector('foreignObject span.nodeLabel p')?.textContent).toBe('Start');
    expect(drawn.querySelector('script')).toBeNull();
    expect(drawn.innerHTML).not.toMatch(/onload|onerror|javascript:/);
  });
});
