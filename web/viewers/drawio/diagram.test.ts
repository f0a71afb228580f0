import { deflateRawSync } from 'node:zlib';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  checkDiagram,
  inflateRaw,
  MAX_DRAWN_CELLS,
  MAX_FILE_CELLS,
  MAX_INFLATED_BYTES,
  MAX_LABEL_CHARS,
  MAX_PAGES,
  ONE_GO_CELLS,
  planDrawing,
  type DrawPlan,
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

/** How the diagram `content` is drawn: its failure, "whole", or "sliced"/"onRequest" with its page's cells. */
async function planOf(content: string): Promise<string> {
  const check = checkDiagram(content);
  if ('failure' in check) return check.failure;
  const plan = await planDrawing(check);
  if ('picture' in plan) return 'picture';
  return 'failure' in plan ? plan.failure : plan.draw === 'whole' ? 'whole' : `${plan.draw} ${plan.cells}`;
}

describe('planDrawing', () => {
  it.each([
    { name: 'a first page at the bound drawn in one go', content: file([model(ONE_GO_CELLS)]), plan: 'whole' },
    { name: 'a first page just over it', content: file([model(ONE_GO_CELLS + 1)]), plan: `sliced ${ONE_GO_CELLS + 1}` },
    { name: 'a bare model just over it', content: model(ONE_GO_CELLS + 1), plan: `sliced ${ONE_GO_CELLS + 1}` },
    { name: 'a first page at the bound drawn without asking', content: file([model(MAX_DRAWN_CELLS)]), plan: `sliced ${MAX_DRAWN_CELLS}` },
    { name: 'a first page just over that bound', content: file([model(MAX_DRAWN_CELLS + 1)]), plan: `onRequest ${MAX_DRAWN_CELLS + 1}` },
    { name: 'labels at the text bound', content: file([labelled(MAX_LABEL_CHARS)]), plan: 'whole' },
    { name: 'labels just over the text bound', content: file([labelled(MAX_LABEL_CHARS + 1)]), plan: 'onRequest 10' },
    { name: 'a page after the first over the bounds', content: file([model(1), model(MAX_DRAWN_CELLS + 1)]), plan: 'whole' },
    { name: 'a file at the page bound', content: file(Array(MAX_PAGES).fill(model(1))), plan: 'whole' },
    { name: 'a file just over the page bound (its first page alone)', content: file(Array(MAX_PAGES + 1).fill(model(1))), plan: 'sliced 1' },
    { name: 'a file at its cell bound', content: file(Array(MAX_FILE_CELLS / ONE_GO_CELLS).fill(model(ONE_GO_CELLS))), plan: 'whole' },
    {
      name: 'a file just over its cell bound (its first page alone)',
      content: file([...Array(MAX_FILE_CELLS / ONE_GO_CELLS).fill(model(ONE_GO_CELLS)), model(1)]),
      plan: `sliced ${ONE_GO_CELLS}`,
    },
    { name: 'a small compressed first page', content: file([compressed(model(3))]), plan: 'whole' },
    { name: 'a compressed first page just over the one-go bound', content: file([compressed(model(ONE_GO_CELLS + 1))]), plan: `sliced ${ONE_GO_CELLS + 1}` },
    { name: 'a compressed first page over the bound drawn without asking', content: file([compressed(model(MAX_DRAWN_CELLS + 1))]), plan: `onRequest ${MAX_DRAWN_CELLS + 1}` },
    { name: 'a compressed page at the inflation bound', content: file([compressed(model(2), MAX_INFLATED_BYTES)]), plan: 'whole' },
    { name: 'a compressed page just over the inflation bound', content: file([compressed(model(2), MAX_INFLATED_BYTES + 1)]), plan: 'drawioTooLarge' },
    { name: 'a first page without a model', content: file(['  ']), plan: 'whole' },
    { name: 'a file without pages', content: '<mxfile/>', plan: 'whole' },
    {
      name: 'a diagram that carries a web page\'s embedded graph',
      content: `<mxfile><diagram>${model(1)}</diagram><div class="mxgraph" data-mxgraph="{}"/></mxfile>`,
      plan: 'invalidDrawio',
    },
    { name: 'text that is not a diagram', content: '<svg/>', plan: 'invalidDrawio' },
  ])('draws $name: $plan', async ({ content, plan }) => {
    await expect(planOf(content)).resolves.toBe(plan);
  });

  it.each([
    ['text that is not base64', '%%%'],
    ['base64 that is not deflate', btoa('plain words')],
    ['a deflate stream cut short', Buffer.from(compressed(model(3)), 'base64').subarray(0, 20).toString('base64')],
    ['text that is not URI-encoded once inflated', deflateRawSync(Buffer.from('<mxGraphModel>100%</mxGraphModel>')).toString('base64')],
  ])('takes a compressed page of %s as not a diagram', async (_name, text) => {
    await expect(planOf(file([text]))).resolves.toBe('invalidDrawio');
  });

  it('hands over the first page alone, as its model\'s text, to be drawn in slices', async () => {
    const first = model(ONE_GO_CELLS + 1);
    for (const written of [first, compressed(first)]) {
      const check = checkDiagram(file([`\n  ${written}\n`, model(5)]));
      if ('failure' in check) throw new Error(check.failure);
      const plan = (await planDrawing(check)) as Extract<DrawPlan, { page: string }>;
      expect(plan.draw).toBe('sliced');
      expect(new DOMParser().parseFromString(plan.page, 'text/xml').getElementsByTagName('mxCell')).toHaveLength(ONE_GO_CELLS + 1);
    }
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
  /** Why the diagram is not drawn for a picture: known at once for a plain page, and once its drawing is planned. */
  const refusalOf = async (content: string) => {
    const check = checkDiagram(content);
    if ('failure' in check) return check.failure;
    const plan = await planDrawing(check);
    if ('picture' in plan) return { now: check.measure.picture, planned: plan.picture };
    return 'failure' in plan ? plan.failure : plan.draw;
  };

  it.each([
    { name: 'a style picture within the bound', content: file([pictured(`shape=image;image=data:image/png,${pngHead(100, 100)};`)]), expected: 'whole' },
    {
      name: 'a style picture past the bound, written without ";base64"',
      content: file([pictured(`shape=image;image=data:image/png,${pngHead(20000, 20000)};`)]),
      expected: { now: huge, planned: huge },
    },
    {
      name: 'a picture in an HTML label past the bound',
      content: file([pictured('html=1;', `&lt;img src=&quot;data:image/png;base64,${pngHead(20000, 20000)}&quot;&gt;`)]),
      expected: { now: huge, planned: huge },
    },
    {
      name: "a picture in an object's label past the bound",
      content: file([`<mxGraphModel><root><object label="&lt;img src='data:image/png;base64,${pngHead(20000, 20000)}'&gt;"><mxCell vertex="1"/></object></root></mxGraphModel>`]),
      expected: { now: huge, planned: huge },
    },
    { name: 'a picture past the bound in a compressed first page', content: file([compressed(pictured(`image=data:image/png,${pngHead(20000, 20000)}`))]), expected: { now: null, planned: huge } },
    { name: 'a picture from the web (the frame loads none)', content: file([pictured('shape=image;image=https://example.com/huge.png;')]), expected: 'whole' },
  ])('$name', async ({ content, expected }) => {
    expect(await refusalOf(content)).toEqual(expected);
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
    expect('measure' in check && [...check.measure.stencils]).toEqual([
      ['AAA', 2],
      ['BBB', 1],
    ]);
  });

  it.each([
    { name: 'just under', each: MAX_INFLATED_BYTES / 8 - 1, plan: 'whole' },
    { name: 'at', each: MAX_INFLATED_BYTES / 8, plan: 'whole' },
    { name: 'just over', each: MAX_INFLATED_BYTES / 8 + 1, plan: 'drawioTooLarge' },
  ])('count once for each of 8 cells naming one: $each bytes each is $name the bound, $plan', async ({ each, plan }) => {
    await expect(planOf(file([shaped(Array(8).fill(`shape=stencil(${stencil(each)})`))]))).resolves.toBe(plan);
  });

  it('share the bound with the compressed page that names them', async () => {
    const half = MAX_INFLATED_BYTES / 2;
    const page = (stencilBytes: number) => compressed(shaped([`shape=stencil(${stencil(stencilBytes)})`]), half);
    await expect(planOf(file([page(half)]))).resolves.toBe('whole');
    await expect(planOf(file([page(half + 1)]))).resolves.toBe('drawioTooLarge');
  });

  it.each([
    { name: 'a damaged stream', text: stencil(5000).slice(0, 12), plan: 'invalidDrawio' },
    { name: 'text that is not base64', text: '%%%', plan: 'whole' },
  ])('take $name as $plan', async ({ text, plan }) => {
    await expect(planOf(file([shaped([`shape=stencil(${text})`])]))).resolves.toBe(plan);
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
