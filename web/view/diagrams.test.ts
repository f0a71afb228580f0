import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Mermaid } from 'mermaid';

// The diagram library replaced at its boundary: the module the pass imports.
// `render` answers from the source; a source it does not know fails as a
// syntax error would. The parse the pass measures a block with reports the
// nodes a source asks for ("nodes 120" gives 120) and fails like `render`.
const library = vi.hoisted(() => ({
  initialize: vi.fn(),
  render: vi.fn(),
  getDiagramFromText: vi.fn(),
  loads: 0,
  failLoad: false,
}));

type Diagrams = typeof import('./diagrams');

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
        detectType: () => 'flowchart-v2',
      },
    };
  });
  return import('./diagrams');
}

// The pass with the real library, loaded once (parsing needs no layout, so
// it runs here).
let real: Promise<{ pass: Diagrams; mermaid: Mermaid }> | null = null;
function realLibrary(): Promise<{ pass: Diagrams; mermaid: Mermaid }> {
  real ??= (async () => {
    vi.resetModules();
    vi.doUnmock('mermaid');
    const pass = await import('./diagrams');
    return { pass, mermaid: await pass.loadMermaid('light') };
  })();
  return real;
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
    const nodes = Number(/^nodes (\d+)/.exec(source)?.[1] ?? 2);
    return { type: 'flowchart-v2', db: { getData: () => ({ nodes: new Array(nodes), edges: [] }) } };
  });
  library.loads = 0;
  library.failLoad = false;
});

afterEach(() => {
  document.body.replaceChildren();
});

describe('the bounds of a diagram block, measured with the real library', () => {
  const flowchartOfNodes = (count: number) =>
    ['graph TD', ...Array.from({ length: count }, (_, i) => `  n${i}[Node ${i}]`)].join('\n');
  // Ten nodes in a ring, gone round as often as the edges ask.
  const flowchartOfEdges = (count: number) =>
    ['graph TD', ...Array.from({ length: count }, (_, i) => `  n${i % 10} --> n${(i + 1) % 10}`)].join('\n');
  const mindmapOf = (count: number) => ['mindmap', '  root', ...Array.from({ length: count - 1 }, (_, i) => `    n${i}`)].join('\n');
  // A sequence reports no nodes or edges: only its statements are bounded.
  const sequenceOfStatements = (count: number) =>
    ['sequenceDiagram', ...Array.from({ length: count - 1 }, (_, i) => `  A->>B: message ${i}`)].join('\n');
  // Characters made up with a comment, which is no statement.
  const flowchartOfCharacters = (count: number) => {
    const start = 'graph TD\n  A --> B\n%% ';
    return start + 'x'.repeat(count - start.length);
  };
  const ganttOfDays = (days: number, excludes = '') =>
    ['gantt', 'dateFormat YYYY-MM-DD', ...(excludes ? [`excludes ${excludes}`] : []), `  a :a, 2024-01-01, ${days - 1}d`, '  b :b, after a, 1d'].join(
      '\n',
    );
  const blocksOf = (count: number) => ['block-beta', '  columns 10', '  ' + Array.from({ length: count }, (_, i) => `b${i}`).join(' ')].join('\n');
  const GANTT_182 = [
    'gantt',
    'dateFormat YYYY-MM-DD',
    'excludes 2024-01-06',
    ...['a', 'b', 'c', 'd', 'e'].map((id) => `${id} :${id}, 2024-01-01, 1000000d`),
  ].join('\n');

  it.each([
    ['characters just under', flowchartOfCharacters(19_999), null],
    ['characters at the bound', flowchartOfCharacters(20_000), null],
    ['characters just over', flowchartOfCharacters(20_001), 'characters'],
    ['statements just under', sequenceOfStatements(299), null],
    ['statements at the bound', sequenceOfStatements(300), null],
    ['statements just over', sequenceOfStatements(301), 'lines'],
    ['statements at the bound, with blank and comment lines besides', sequenceOfStatements(300) + '\n\n  %% note\n'.repeat(40), null],
    ['nodes just under', flowchartOfNodes(59), null],
    ['nodes at the bound', flowchartOfNodes(60), null],
    ['nodes just over', flowchartOfNodes(61), 'nodes'],
    ['mind map nodes at the bound', mindmapOf(60), null],
    ['mind map nodes just over', mindmapOf(61), 'nodes'],
    ['mind map of 3,000 short nodes (not parsed)', ['mindmap', ' r', ...new Array(2999).fill('  x')].join('\n'), 'lines'],
    ['edges just under', flowchartOfEdges(89), null],
    ['edges at the bound', flowchartOfEdges(90), null],
    ['edges just over (the library stops its parse)', flowchartOfEdges(91), 'edges'],
    ['Gantt days just under', ganttOfDays(9_999), null],
    ['Gantt days at the bound', ganttOfDays(10_000), null],
    ['Gantt days just over', ganttOfDays(10_001), 'days'],
    ['Gantt days at the bound, excluding weekends', ganttOfDays(10_000, 'weekends'), null],
    ['Gantt days just over, excluding a date', ganttOfDays(10_001, '2024-01-06'), 'days'],
    ['the Gantt chart of 182 characters', GANTT_182, 'days'],
    ['block diagram of named blocks within the bound', blocksOf(50), null],
    ['block diagram of named blocks over the bound', blocksOf(61), 'nodes'],
    ['block diagram asking for 61 empty blocks (not parsed)', 'block-beta\n  columns 3\n  a space:61 b', 'nodes'],
    ['block diagram asking for ten million empty blocks (not parsed)', 'block-beta\n  a space:10000000 b', 'nodes'],
    ['flowchart whose label says "space:500"', 'graph TD\n  A["disk space:500 GB"] --> B', null],
    ['packet of 60 rows', 'packet-beta\n  0-1919: "data"', null],
    ['packet of 61 rows', 'packet-beta\n  0-1951: "data"', 'nodes'],
  ] as Array<[string, string, string | null]>)('%s', async (_name, source, over) => {
    const { pass, mermaid } = await realLibrary();
    const verdict = await pass.measureDiagram(mermaid, source);
    expect(verdict).toEqual(over === null ? { drawable: true } : { drawable: false, over });
  });

  it('finds a source the library cannot parse undrawable, over no bound', async () => {
    const { pass, mermaid } = await realLibrary();
    expect(await pass.measureDiagram(mermaid, 'graph TD\n  A -->')).toEqual({ drawable: false, over: null });
  });

  it('gives the library the same bounds for text and edges', async () => {
    const pass = await freshPass();
    await pass.renderMermaidBlocks(containerWith(block('graph one')), 'light');
    expect(library.initialize).toHaveBeenLastCalledWith(
      expect.objectContaining({ maxTextSize: pass.DIAGRAM_BOUNDS.characters, maxEdges: pass.DIAGRAM_BOUNDS.edges }),
    );
  });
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
    expect(events).toEqual(['graph one', 'turn', 'graph two', 'turn', 'graph three']);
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
    ['zh', undefined, '图表过大，未绘制：超过 60 个节点'],
    ['en', 'en', 'Diagram too large to draw: more than 60 nodes'],
  ])('does not draw a block too large, and says why above its source (%s)', async (_name, lang, reason) => {
    const { renderMermaidBlocks } = await freshPass();
    const container = containerWith(block('nodes 61') + block('nodes 60'));
    await renderMermaidBlocks(container, 'light', { lang });
    expect(library.render.mock.calls.map(([, source]) => source)).toEqual(['nodes 60']);
    expect(container.firstElementChild?.outerHTML).toBe(
      `<pre class="mermaid-error"><span class="mermaid-error-reason">${reason}</span><code class="language-mermaid">nodes 61</code></pre>`,
    );
    expect(container.querySelector('div.mermaid svg')?.getAttribute('data-source')).toBe('nodes 60');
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
      '<h1>Title</h1><p>text</p>' + block('graph one') + block('broken graph') + block('nodes 500') + block('graph two'),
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
    const settings = { startOnLoad: false, securityLevel: 'strict', suppressErrorRendering: true, maxTextSize: 20_000, maxEdges: 90 };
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
