import { deflateRawSync } from 'node:zlib';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  checkCompressedParts,
  checkDiagram,
  inflateRaw,
  MAX_DRAWN_CELLS,
  MAX_FILE_CELLS,
  MAX_INFLATED_BYTES,
  MAX_LABEL_CHARS,
  MAX_PAGES,
} from './diagram';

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

/** A graph model of `cells` cells. */
function model(cells: number): string {
  return `<mxGraphModel><root>${'<mxCell vertex="1"/>'.repeat(cells)}</root></mxGraphModel>`;
}

/** A graph model whose ten cells' labels hold `chars` characters in all, the last one in an `object` with a second attribute. */
function labelled(chars: number): string {
  const each = Math.floor(chars / 10);
  const cells = Array.from({ length: 9 }, () => `<mxCell vertex="1" value="${'w'.repeat(each)}"/>`);
  const rest = chars - 9 * each;
  cells.push(`<object label="${'w'.repeat(rest - 3)}" note="abc"><mxCell vertex="1"/></object>`);
  return `<mxGraphModel><root>${cells.join('')}</root></mxGraphModel>`;
}

/** A file of pages as written (a page's text, or a model element). */
function file(pages: readonly string[]): string {
  return `<mxfile>${pages.map((page) => `<diagram>${page}</diagram>`).join('')}</mxfile>`;
}

/**
 * A page as the editor compresses it: URI-encoded, raw-deflated, base64'd.
 * With `inflated`, a comment pads the model so that the text inflates to
 * exactly that many bytes.
 */
function compressed(xml: string, inflated?: number): string {
  let encoded = encodeURIComponent(xml);
  if (inflated !== undefined) {
    const shell = encodeURIComponent('<!---->');
    const room = inflated - encoded.length - shell.length;
    encoded = encodeURIComponent('<!--') + 'A'.repeat(room) + encodeURIComponent('-->') + encoded;
  }
  return deflateRawSync(Buffer.from(encoded)).toString('base64');
}

describe('checkDiagram', () => {
  const verdict = (content: string) => {
    const check = checkDiagram(content);
    if ('picture' in check) return check.picture;
    return 'failure' in check ? check.failure : check.compressedPage === null ? 'fits' : 'compressed';
  };

  it.each([
    { name: 'the drawn page just under the cell bound', content: file([model(MAX_DRAWN_CELLS - 1)]), verdict: 'fits' },
    { name: 'the drawn page at the cell bound', content: file([model(MAX_DRAWN_CELLS)]), verdict: 'fits' },
    { name: 'the drawn page just over the cell bound', content: file([model(MAX_DRAWN_CELLS + 1)]), verdict: 'drawioTooLarge' },
    { name: 'a bare model just over the cell bound', content: model(MAX_DRAWN_CELLS + 1), verdict: 'drawioTooLarge' },
    { name: 'labels just under the text bound', content: file([labelled(MAX_LABEL_CHARS - 1)]), verdict: 'fits' },
    { name: 'labels at the text bound', content: file([labelled(MAX_LABEL_CHARS)]), verdict: 'fits' },
    { name: 'labels just over the text bound', content: file([labelled(MAX_LABEL_CHARS + 1)]), verdict: 'drawioTooLarge' },
    { name: 'a page after the first over the cell bound', content: file([model(1), model(MAX_DRAWN_CELLS + 1)]), verdict: 'fits' },
    { name: 'just under the page bound', content: file(Array(MAX_PAGES - 1).fill(model(1))), verdict: 'fits' },
    { name: 'at the page bound', content: file(Array(MAX_PAGES).fill(model(1))), verdict: 'fits' },
    { name: 'just over the page bound', content: file(Array(MAX_PAGES + 1).fill(model(1))), verdict: 'drawioTooLarge' },
    { name: 'the file at its cell bound', content: file(Array(MAX_FILE_CELLS / MAX_DRAWN_CELLS).fill(model(MAX_DRAWN_CELLS))), verdict: 'fits' },
    {
      name: 'the file just over its cell bound',
      content: file([...Array(MAX_FILE_CELLS / MAX_DRAWN_CELLS).fill(model(MAX_DRAWN_CELLS)), model(1)]),
      verdict: 'drawioTooLarge',
    },
    { name: 'a compressed first page', content: file([compressed(model(1))]), verdict: 'compressed' },
    { name: 'a first page without a model', content: file(['  ']), verdict: 'fits' },
    { name: 'a file without pages', content: '<mxfile/>', verdict: 'fits' },
    {
      name: 'a diagram that carries a web page\'s embedded graph',
      content: `<mxfile><diagram>${model(1)}</diagram><div class="mxgraph" data-mxgraph="{}"/></mxfile>`,
      verdict: 'invalidDrawio',
    },
    { name: 'text that is not a diagram', content: '<svg/>', verdict: 'invalidDrawio' },
  ])('takes $name as $verdict', ({ content, verdict: expected }) => {
    expect(verdict(content)).toBe(expected);
  });

  it('hands over the first page\'s compressed text, trimmed', () => {
    const page = compressed(model(3));
    expect(checkDiagram(file([`\n  ${page}\n`, compressed(model(5))]))).toMatchObject({ compressedPage: page });
  });
});

/** A PNG's signature and header chunk declaring `width` × `height`, in base64. */
function pngHead(width: number, height: number): string {
  const bytes = new Uint8Array(33);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  new DataView(bytes.buffer).setUint32(16, width);
  new DataView(bytes.buffer).setUint32(20, height);
  return btoa(String.fromCharCode(...bytes));
}

/** A graph model of one cell with the given style and label. */
const pictured = (style: string, value = '') => `<mxGraphModel><root><mxCell vertex="1" style="${style}" value="${value}"/></root></mxGraphModel>`;

describe('pictures in a diagram', () => {
  const huge = { reason: 'pixels', width: 20000, height: 20000 };
  it.each([
    { name: 'a style picture within the bound', content: file([pictured(`shape=image;image=data:image/png,${pngHead(100, 100)};`)]), expected: 'fits' },
    { name: 'a style picture past the bound, written without ";base64"', content: file([pictured(`shape=image;image=data:image/png,${pngHead(20000, 20000)};`)]), expected: huge },
    {
      name: 'a picture in an HTML label past the bound',
      content: file([pictured('html=1;', `&lt;img src=&quot;data:image/png;base64,${pngHead(20000, 20000)}&quot;&gt;`)]),
      expected: huge,
    },
    {
      name: 'a picture in an object\'s label past the bound',
      content: file([`<mxGraphModel><root><object label="&lt;img src='data:image/png;base64,${pngHead(20000, 20000)}'&gt;"><mxCell vertex="1"/></object></root></mxGraphModel>`]),
      expected: huge,
    },
    { name: 'a picture from the web (the frame loads none)', content: file([pictured('shape=image;image=https://example.com/huge.png;')]), expected: 'fits' },
  ])('$name: $expected', ({ content, expected }) => {
    const check = checkDiagram(content);
    expect('picture' in check ? check.picture : 'failure' in check ? check.failure : 'fits').toEqual(expected);
  });

  it('finds a picture past the bound in a compressed first page', async () => {
    await expect(checkCompressedParts(compressed(pictured(`image=data:image/png,${pngHead(20000, 20000)}`)), new Map())).resolves.toEqual({ picture: huge });
  });
});

describe('checkCompressedParts', () => {
  it.each([
    { name: 'just under', inflated: MAX_INFLATED_BYTES - 1, verdict: 'fits' },
    { name: 'at', inflated: MAX_INFLATED_BYTES, verdict: 'fits' },
    { name: 'just over', inflated: MAX_INFLATED_BYTES + 1, verdict: 'tooLarge' },
  ])('takes a page inflating to $inflated bytes ($name the bound) as $verdict', async ({ inflated, verdict }) => {
    await expect(checkCompressedParts(compressed(model(2), inflated), new Map())).resolves.toBe(verdict);
  });

  it.each([
    { name: 'just under', cells: MAX_DRAWN_CELLS - 1, verdict: 'fits' },
    { name: 'at', cells: MAX_DRAWN_CELLS, verdict: 'fits' },
    { name: 'just over', cells: MAX_DRAWN_CELLS + 1, verdict: 'tooLarge' },
  ])('counts the cells of the inflated page: $cells ($name the bound) is $verdict', async ({ cells, verdict }) => {
    await expect(checkCompressedParts(compressed(model(cells)), new Map())).resolves.toBe(verdict);
  });

  it('measures the label text of the inflated page', async () => {
    await expect(checkCompressedParts(compressed(labelled(MAX_LABEL_CHARS)), new Map())).resolves.toBe('fits');
    await expect(checkCompressedParts(compressed(labelled(MAX_LABEL_CHARS + 1)), new Map())).resolves.toBe('tooLarge');
  });

  it.each([
    ['text that is not base64', '%%%'],
    ['base64 that is not deflate', btoa('plain words')],
    ['a deflate stream cut short', Buffer.from(compressed(model(3)), 'base64').subarray(0, 20).toString('base64')],
    ['text that is not URI-encoded once inflated', deflateRawSync(Buffer.from('<mxGraphModel>100%</mxGraphModel>')).toString('base64')],
  ])('takes %s as not a diagram', async (_name, text) => {
    await expect(checkCompressedParts(text, new Map())).resolves.toBe('invalid');
  });
});

describe('stencils', () => {
  /** A stencil's text inflating to `bytes` bytes. */
  const stencil = (bytes: number) => deflateRawSync(Buffer.alloc(bytes, ' ')).toString('base64');
  const shaped = (styles: readonly string[]) =>
    `<mxGraphModel><root>${styles.map((style) => `<mxCell vertex="1" style="${style}"/>`).join('')}</root></mxGraphModel>`;

  it('are gathered from the drawn page\'s cells, with the number of cells naming each', () => {
    const check = checkDiagram(
      file([shaped(['shape=stencil(AAA);fillColor=red', 'rounded=1;shape=stencil(BBB)', 'shape=stencil(AAA)', 'shape=box']), shaped(['shape=stencil(CCC)'])]),
    );
    expect('stencils' in check && [...check.stencils]).toEqual([
      ['AAA', 2],
      ['BBB', 1],
    ]);
  });

  it.each([
    { name: 'just under', each: MAX_INFLATED_BYTES / 8 - 1, verdict: 'fits' },
    { name: 'at', each: MAX_INFLATED_BYTES / 8, verdict: 'fits' },
    { name: 'just over', each: MAX_INFLATED_BYTES / 8 + 1, verdict: 'tooLarge' },
  ])('count once for each of 8 cells naming one: $each bytes each is $name the bound, $verdict', async ({ each, verdict }) => {
    const check = checkDiagram(file([shaped(Array(8).fill(`shape=stencil(${stencil(each)})`))]));
    if (!('stencils' in check)) throw new Error('not measured');
    await expect(checkCompressedParts(check.compressedPage, check.stencils)).resolves.toBe(verdict);
  });

  it('share the bound with the compressed page that names them', async () => {
    const half = MAX_INFLATED_BYTES / 2;
    const page = (stencilBytes: number) => compressed(shaped([`shape=stencil(${stencil(stencilBytes)})`]), half);
    await expect(checkCompressedParts(page(half), new Map())).resolves.toBe('fits');
    await expect(checkCompressedParts(page(half + 1), new Map())).resolves.toBe('tooLarge');
  });

  it.each([
    { name: 'a damaged stream', text: stencil(5000).slice(0, 12), verdict: 'invalid' },
    { name: 'text that is not base64', text: '%%%', verdict: 'fits' },
  ])('take $name as $verdict', async ({ text, verdict }) => {
    await expect(checkCompressedParts(null, new Map([[text, 1]]))).resolves.toBe(verdict);
  });
});

describe('inflateRaw', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('stops a deflate bomb soon after the limit, however far it would inflate', async () => {
    // 64 KB that inflate to 64 MiB.
    const bomb = deflateRawSync(Buffer.alloc(64 * 1024 * 1024, 'A'), { level: 9 });
    expect(bomb.length).toBeLessThan(100_000);
    let produced = 0;
    const Real = DecompressionStream;
    vi.stubGlobal(
      'DecompressionStream',
      class extends Real {
        constructor(format: CompressionFormat) {
          super(format);
          const counter = new TransformStream<Uint8Array, Uint8Array>({
            transform(chunk, controller) {
              produced += chunk.length;
              controller.enqueue(chunk);
            },
          });
          Object.defineProperty(this, 'readable', { value: super.readable.pipeThrough(counter) });
        }
      },
    );
    const limit = 4 * 1024 * 1024;
    await expect(inflateRaw(new Uint8Array(bomb), limit)).resolves.toBe('tooLarge');
    expect(produced).toBeGreaterThan(limit);
    expect(produced).toBeLessThan(limit + 4 * 1024 * 1024);
  });

  it('gives the whole text of a stream within the limit', async () => {
    const text = 'abc'.repeat(100_000);
    const out = await inflateRaw(new Uint8Array(deflateRawSync(Buffer.from(text))), text.length);
    expect(new TextDecoder().decode(out as Uint8Array)).toBe(text);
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
