import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The diagram library replaced at its boundary: the module the pass imports.
// `render` answers from `drawings`, keyed by source; a source it does not know
// fails as a syntax error would.
const library = vi.hoisted(() => ({
  initialize: vi.fn(),
  render: vi.fn(),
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
    return { default: { initialize: library.initialize, render: library.render } };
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

// What the library draws for a source it accepts.
function drawingOf(source: string): string {
  return `<svg xmlns="http://www.w3.org/2000/svg" data-source="${source}"><g><text>${source}</text></g></svg>`;
}

beforeEach(() => {
  library.initialize.mockReset();
  library.render.mockReset();
  library.render.mockImplementation(async (_id: string, source: string) => {
    if (source.startsWith('broken')) throw new Error('Parse error');
    return { svg: drawingOf(source) };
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

  it('shows a block the library cannot draw as a failed block with its source and draws the rest', async () => {
    const { renderMermaidBlocks } = await freshPass();
    const container = containerWith(block('broken &lt;A&gt; &amp; B') + block('graph fine'));
    await renderMermaidBlocks(container, 'light');
    const failed = container.firstElementChild as HTMLElement;
    expect(failed.outerHTML).toBe(
      '<pre class="mermaid-error"><code class="language-mermaid">broken &lt;A&gt; &amp; B</code></pre>',
    );
    expect(library.render.mock.calls[0][1]).toBe('broken <A> & B');
    expect(container.querySelector('div.mermaid svg')?.getAttribute('data-source')).toBe('graph fine');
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
    const settings = { startOnLoad: false, securityLevel: 'strict', suppressErrorRendering: true };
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
