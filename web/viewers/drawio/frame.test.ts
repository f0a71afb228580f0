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
function fakeFrame(graphViewer?: unknown) {
  const doc = document.implementation.createHTMLDocument('frame');
  doc.body.innerHTML = '<div id="diagram"></div>';
  const told: unknown[] = [];
  const parent = { postMessage: vi.fn((answer: unknown) => told.push(answer)) };
  let onMessage: (event: { source: unknown; data: unknown }) => void = () => {};
  const win = {
    document: doc,
    parent,
    DOMParser,
    GraphViewer: graphViewer,
    addEventListener: (_type: string, listener: typeof onMessage) => (onMessage = listener),
  };
  return {
    win,
    doc,
    told,
    fromParent: (data: unknown) => onMessage({ source: parent, data }),
    fromElsewhere: (data: unknown) => onMessage({ source: {}, data }),
  };
}

const DIAGRAM = '<mxfile><diagram id="d">x</diagram></mxfile>';

describe('the frame', () => {
  function start(graphViewer?: unknown) {
    const frame = fakeFrame(graphViewer);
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

  it('carries a frame script that runs on its own', () => {
    const script = page.querySelector('script[nonce="n0nce"]')?.textContent ?? '';
    const frame = fakeFrame();
    new Function('window', script)(frame.win);
    expect(frame.told).toEqual([{ type: 'ready' }]);
  });
});
