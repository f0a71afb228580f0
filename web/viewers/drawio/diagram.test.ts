import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type DiagramModule = typeof import('./diagram');

// Every case starts with a page that has not loaded the script yet.
async function freshModule(): Promise<DiagramModule> {
  vi.resetModules();
  return import('./diagram');
}

describe('parseDiagram', () => {
  it.each([
    ['a drawio file', '<mxfile host="x"><diagram id="d" name="P">abc</diagram></mxfile>', 'mxfile'],
    ['a bare graph model', '<mxGraphModel><root><mxCell id="0"/></root></mxGraphModel>', 'mxGraphModel'],
    ['a lone diagram element', '<diagram id="d">abc</diagram>', null],
    ['another XML root', '<svg xmlns="http://www.w3.org/2000/svg"/>', null],
    ['broken XML', '<mxfile><diagram></mxfile>', null],
    ['text that is not XML', 'just some words', null],
    ['an empty file', '', null],
  ])('takes %s as %s', async (_name, content, root) => {
    const { parseDiagram } = await freshModule();
    expect(parseDiagram(content)?.nodeName ?? null).toBe(root);
  });
});

describe('loadGraphViewer', () => {
  const fetchMock = vi.fn();
  beforeEach(() => {
    fetchMock.mockReset();
    vi.stubGlobal('fetch', fetchMock);
  });
  afterEach(() => vi.unstubAllGlobals());

  const ok = (text: string) => Promise.resolve(new Response(text, { status: 200 }));

  it('fetches the script once and shares it with every later and concurrent caller', async () => {
    const { loadGraphViewer } = await freshModule();
    fetchMock.mockImplementation(() => ok('var GraphViewer;'));
    const [a, b] = await Promise.all([loadGraphViewer(), loadGraphViewer()]);
    expect(await loadGraphViewer()).toBe('var GraphViewer;');
    expect([a, b]).toEqual(['var GraphViewer;', 'var GraphViewer;']);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(fetchMock).toHaveBeenCalledWith('/vendor/viewer-static.min.js');
  });

  it.each([
    ['a network failure', () => Promise.reject(new TypeError('Load failed'))],
    ['an error status', () => Promise.resolve(new Response('', { status: 500 }))],
  ])('forgets a load that ended in %s, so the next call tries again', async (_name, failure) => {
    const { loadGraphViewer } = await freshModule();
    fetchMock.mockImplementationOnce(failure).mockImplementation(() => ok('var GraphViewer;'));
    await expect(loadGraphViewer()).rejects.toThrow('drawio 查看器脚本加载失败');
    await expect(loadGraphViewer()).resolves.toBe('var GraphViewer;');
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });
});
