import { describe, expect, it, vi } from 'vitest';
import { frameDocument, frameMain, MAX_FRAME_HEIGHT, readAnswer } from './frame';

describe('readAnswer', () => {
  it.each([
    ['ready', { type: 'ready' }, { type: 'ready' }],
    ['a drawn height', { type: 'drawn', id: 3, height: 240 }, { type: 'drawn', id: 3, height: 240 }],
    ['a failed load', { type: 'failed', id: 1, reason: 'load' }, { type: 'failed', id: 1, reason: 'load' }],
    ['a failed drawing', { type: 'failed', id: 1, reason: 'render' }, { type: 'failed', id: 1, reason: 'render' }],
  ])('accepts %s', (_name, data, answer) => {
    expect(readAnswer(data)).toEqual(answer);
  });

  it.each([
    ['nothing', null],
    ['a string', 'drawn'],
    ['an unknown type', { type: 'navigate', id: 1, to: 'http://example.test/' }],
    ['a height without an id', { type: 'drawn', height: 10 }],
    ['a fractional id', { type: 'drawn', id: 1.5, height: 10 }],
    ['a height that is not a number', { type: 'drawn', id: 1, height: '10' }],
    ['an endless height', { type: 'drawn', id: 1, height: Infinity }],
    ['a negative height', { type: 'drawn', id: 1, height: -1 }],
    ['a height beyond any drawing', { type: 'drawn', id: 1, height: MAX_FRAME_HEIGHT + 1 }],
    ['an unknown failure', { type: 'failed', id: 1, reason: 'bridge' }],
  ])('ignores %s', (_name, data) => {
    expect(readAnswer(data)).toBeNull();
  });
});

/** A frame's window made by hand: its own document, a parent that records what it is told. */
function fakeFrame(graphViewer?: unknown, library: Record<string, unknown> = {}) {
  const doc = document.implementation.createHTMLDocument('frame');
  doc.body.innerHTML = '<div id="diagram"></div>';
  const told: unknown[] = [];
  const parent = { postMessage: vi.fn((answer: unknown) => told.push(answer)) };
  let onMessage: (event: { source: unknown; data: unknown }) => void = () => {};
  // Turns the frame leaves for later, run by the test.
  const later: Array<() => void> = [];
  const win = {
    document: doc,
    parent,
    DOMParser,
    GraphViewer: graphViewer,
    setTimeout: (task: () => void) => later.push(task),
    addEventListener: (_type: string, listener: typeof onMessage) => (onMessage = listener),
    ...library,
  };
  return {
    win,
    doc,
    told,
    later,
    fromParent: (data: unknown) => onMessage({ source: parent, data }),
    fromElsewhere: (data: unknown) => onMessage({ source: {}, data }),
  };
}

const DIAGRAM = '<mxfile><diagram id="d">x</diagram></mxfile>';

describe('the frame', () => {
  function start(graphViewer?: unknown, library?: Record<string, unknown>) {
    const frame = fakeFrame(graphViewer, library);
    frameMain(frame.win as unknown as Window & typeof globalThis);
    return frame;
  }

  it('says it is ready, draws with the options given and answers with the drawing\'s height', () => {
    const GraphViewer = vi.fn(function (this: unknown, container: HTMLElement) {
      container.innerHTML = '<svg></svg>';
    });
    const frame = start(GraphViewer);
    expect(frame.told).toEqual([{ type: 'ready' }]);
    frame.fromParent({ type: 'draw', id: 1, content: DIAGRAM, options: { border: 12 }, script: '/* lib */' });
    const [container, root, options] = GraphViewer.mock.calls[0] as unknown as [Element, Element, object];
    expect(container.id).toBe('diagram');
    expect(root.nodeName).toBe('mxfile');
    expect(options).toEqual({ border: 12 });
    expect(frame.told[1]).toEqual({ type: 'drawn', id: 1, height: 0 });
  });

  it('puts the handed-over script into its document once', () => {
    const frame = start(function GraphViewer() {});
    frame.fromParent({ type: 'draw', id: 1, content: DIAGRAM, options: {}, script: 'var a = 1;' });
    frame.fromParent({ type: 'draw', id: 2, content: DIAGRAM, options: {}, script: 'var b = 2;' });
    const scripts = [...frame.doc.head.querySelectorAll('script')].map((s) => s.textContent);
    expect(scripts).toEqual(['var a = 1;']);
  });

  it.each([
    ['no viewer after the script', undefined, 'load'],
    ['a viewer that is no function', {}, 'load'],
    [
      'a viewer that throws while drawing',
      () => {
        throw new Error('bad cell');
      },
      'render',
    ],
  ])('reports %s as a failed %s', (_name, graphViewer, reason) => {
    const frame = start(graphViewer);
    frame.fromParent({ type: 'draw', id: 7, content: DIAGRAM, options: {}, script: '' });
    expect(frame.told.at(-1)).toEqual({ type: 'failed', id: 7, reason });
  });

  /**
   * The library as far as drawing in slices uses it: a viewer that draws the
   * cells of the model it is given, a graph model that records each change,
   * and a codec that decodes a cell, resolving the ids the model knows.
   */
  function slicingLibrary() {
    const cells = new Map<string, { id: string }>();
    const log: string[] = [];
    let skeleton = '';
    const model = {
      beginUpdate: () => log.push('begin'),
      endUpdate: () => log.push('end'),
      getCell: (id: string) => cells.get(id),
      add: (parent: { id: string }, cell: { id: string; parent: unknown }) => {
        if (cell.parent !== null) throw new Error('added with a parent already set');
        cells.set(cell.id, cell);
        log.push(`add ${cell.id} to ${parent.id}`);
      },
      setTerminal: (cell: { id: string }, end: { id: string }, source: boolean) => log.push(`tie ${cell.id} ${source ? 'from' : 'to'} ${end.id}`),
      remove: (cell: { id: string }) => log.push(`remove ${cell.id}`),
    };
    const graph = { model, getDefaultParent: () => cells.get('1') };
    const GraphViewer = vi.fn(function (this: { graph: unknown }, _container: Element, root: Element) {
      skeleton = new XMLSerializer().serializeToString(root);
      for (const cell of Array.from(root.getElementsByTagName('mxCell'))) cells.set(cell.getAttribute('id') ?? '', { id: cell.getAttribute('id') ?? '' });
      this.graph = graph;
    });
    class mxCodec {
      lookup: (id: string) => unknown = () => null;
      decodeCell(element: Element) {
        const written = element.nodeName === 'mxCell' ? element : (element.querySelector('mxCell') as Element);
        const find = (name: string) => (written.getAttribute(name) ? (this.lookup(written.getAttribute(name) as string) ?? null) : null);
        const cell = { id: element.getAttribute('id') ?? '', parent: find('parent'), source: find('source'), target: find('target') };
        return { ...cell, getTerminal: (source: boolean) => (source ? cell.source : cell.target) };
      }
    }
    return { GraphViewer, library: { mxCodec }, log, skeleton: () => skeleton };
  }

  it('draws a page handed over in slices: its frame around a placeholder of its size, then its cells in order, edges tied at the end', () => {
    const lib = slicingLibrary();
    const frame = start(lib.GraphViewer, lib.library);
    const cells = [
      '<mxCell id="0"/>',
      '<mxCell id="1" parent="0"/>',
      '<mxCell id="e" edge="1" parent="1" source="a" target="c"><mxGeometry relative="1" as="geometry"/></mxCell>',
      '<mxCell id="a" vertex="1" parent="1"><mxGeometry x="10" y="20" width="100" height="50" as="geometry"/></mxCell>',
      '<UserObject id="b" label="B"><mxCell vertex="1" parent="1"><mxGeometry x="300" y="400" width="80" height="40" as="geometry"/></mxCell></UserObject>',
      '<mxCell id="g" vertex="1" parent="1"><mxGeometry x="500" y="0" width="10" height="10" as="geometry"/></mxCell>',
      '<mxCell id="c" vertex="1" parent="g"><mxGeometry x="5" y="600" width="20" height="20" as="geometry"/></mxCell>',
    ];
    frame.fromParent({ type: 'draw', id: 4, content: `<mxGraphModel><root>${cells.join('')}</root></mxGraphModel>`, options: { border: 12 }, script: '', sliced: true });
    // The viewer drew the page's root and layer, and a placeholder over the box of all its cells.
    const skeleton = new DOMParser().parseFromString(lib.skeleton(), 'text/xml');
    expect(Array.from(skeleton.getElementsByTagName('mxCell'), (cell) => cell.getAttribute('id'))).toEqual(['0', '1', 'tovrin-drawing-bounds']);
    const box = skeleton.getElementsByTagName('mxGeometry')[0];
    expect(['x', 'y', 'width', 'height'].map((name) => Number(box.getAttribute(name)))).toEqual([10, 0, 515, 620]);
    expect(frame.told.at(-1)).toEqual({ type: 'drawn', id: 4, height: 0 });
    expect(lib.log).toEqual([]);
    // The cells go in a later turn, in their order, each slice one change.
    while (frame.later.length > 0) (frame.later.shift() as () => void)();
    expect(lib.log).toEqual([
      'begin',
      'add e to 1',
      'add a to 1',
      'add b to 1',
      'add g to 1',
      'add c to g',
      'end',
      'begin',
      'tie e from a',
      'tie e to c',
      'remove tovrin-drawing-bounds',
      'end',
    ]);
    expect(frame.told.at(-1)).toEqual({ type: 'drawn', id: 4, height: 0 });
  });

  it('stops drawing in slices when a newer drawing is asked for, and cuts a large page into several changes', () => {
    const lib = slicingLibrary();
    const frame = start(lib.GraphViewer, lib.library);
    const vertices = Array.from({ length: 250 }, (_, i) => `<mxCell id="v${i}" vertex="1" parent="1"><mxGeometry x="${i}" y="0" width="10" height="10" as="geometry"/></mxCell>`);
    const content = `<mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>${vertices.join('')}</root></mxGraphModel>`;
    frame.fromParent({ type: 'draw', id: 1, content, options: {}, script: '', sliced: true });
    (frame.later.shift() as () => void)();
    const firstSlice = lib.log.filter((entry) => entry.startsWith('add')).length;
    expect(firstSlice).toBeGreaterThan(0);
    expect(firstSlice).toBeLessThan(250);
    expect(frame.later).toHaveLength(1);
    frame.fromParent({ type: 'draw', id: 2, content: DIAGRAM, options: {} });
    (frame.later.shift() as () => void)();
    expect(lib.log.filter((entry) => entry.startsWith('add'))).toHaveLength(firstSlice);
    expect(frame.later).toHaveLength(0);
  });

  it('ignores messages that are not from the page or not a drawing', () => {
    const GraphViewer = vi.fn();
    const frame = start(GraphViewer);
    frame.fromElsewhere({ type: 'draw', id: 1, content: DIAGRAM, options: {}, script: 'evil()' });
    frame.fromParent({ type: 'draw', id: '1', content: DIAGRAM, options: {} });
    frame.fromParent({ type: 'draw', id: 1, content: 42, options: {} });
    frame.fromParent(null);
    expect(GraphViewer).not.toHaveBeenCalled();
    expect(frame.doc.querySelector('script')).toBeNull();
    expect(frame.told).toEqual([{ type: 'ready' }]);
  });
});

describe('frameDocument', () => {
  const html = frameDocument('n0nce');
  const page = new DOMParser().parseFromString(html, 'text/html');

  it('admits only the nonce\'s scripts and no request to anywhere', () => {
    const policy = page.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content') ?? '';
    const directives = new Map(policy.split('; ').map((d) => [d.split(' ')[0], d.slice(d.indexOf(' ') + 1)]));
    expect(directives.get('default-src')).toBe("'none'");
    expect(directives.get('script-src')).toBe("'nonce-n0nce'");
    for (const [name, value] of directives) {
      expect(value, name).not.toMatch(/https?:|\*|'self'|'unsafe-eval'/);
    }
    expect(page.head.firstElementChild?.nextElementSibling?.getAttribute('http-equiv')).toBe('Content-Security-Policy');
  });

  it('gives the drawing\'s container its width inline, which the library fits a wide diagram to', () => {
    // Without it the library widens the container to the diagram instead, and the frame cuts it off.
    expect(page.getElementById('diagram')?.getAttribute('style')).toBe('width:100%');
  });

  it('carries a frame script that runs on its own', () => {
    const script = page.querySelector('script[nonce="n0nce"]')?.textContent ?? '';
    const frame = fakeFrame();
    new Function('window', script)(frame.win);
    expect(frame.told).toEqual([{ type: 'ready' }]);
  });
});
