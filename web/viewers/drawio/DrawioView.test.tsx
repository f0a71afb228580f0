import { deflateRawSync } from 'node:zlib';
import { act, cleanup, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderInLang } from '../../base/testLang';
import type { Lang } from '../../base/messages';

const load = vi.hoisted(() => ({ loadGraphViewer: vi.fn<() => Promise<string>>() }));
vi.mock('./diagram', async (original) => ({ ...(await original<typeof import('./diagram')>()), ...load }));

import { MAX_DRAWN_CELLS, MAX_INFLATED_BYTES, ONE_GO_CELLS } from './diagram';
import { DrawioView } from './DrawioView';

const DIAGRAM = '<mxfile><diagram id="d"><mxGraphModel><root/></mxGraphModel></diagram></mxfile>';
const OTHER = '<mxGraphModel><root/></mxGraphModel>';

/** A file of one page written as `text`. */
const page = (text: string) => `<mxfile><diagram id="d">${text}</diagram></mxfile>`;

/** A model as the editor compresses it; padded with spaces to inflate to `inflated` bytes when given. */
function packed(xml: string, inflated?: number): string {
  const encoded = encodeURIComponent(xml);
  const padding = inflated === undefined ? '' : '%20'.repeat(Math.ceil((inflated - encoded.length) / 3));
  return deflateRawSync(Buffer.from(padding + encoded)).toString('base64');
}

function mount(props: { content?: string; zoom?: number; lang?: Lang } = {}) {
  const { lang = 'en', ...rest } = props;
  const current = { content: DIAGRAM, zoom: 1, ...rest };
  const view = renderInLang(lang, <DrawioView {...current} />);
  const el = {
    wrapper: () => view.container.querySelector<HTMLElement>('.drawio-fit')!,
    canvas: () => view.container.querySelector<HTMLElement>('.drawio-canvas')!,
    frame: () => view.container.querySelector<HTMLIFrameElement>('iframe'),
    error: () => view.container.querySelector('.drawio-error')?.textContent ?? null,
  };
  const rerender = (next: { content?: string; zoom?: number }) => {
    Object.assign(current, next);
    view.rerender(<DrawioView {...current} />);
  };
  return { ...view, ...el, rerender };
}

/** The frame tells the page something, as its window. */
function answer(frame: HTMLIFrameElement | null, data: unknown, source: unknown = frame?.contentWindow) {
  act(() => {
    window.dispatchEvent(new MessageEvent('message', { data, source: source as Window }));
  });
}

/** What the page posted to a frame. */
function posted(frame: HTMLIFrameElement | null) {
  return vi.spyOn(frame!.contentWindow!, 'postMessage');
}

beforeEach(() => {
  load.loadGraphViewer.mockReset();
  load.loadGraphViewer.mockResolvedValue('/* the library */');
});
afterEach(cleanup);

describe('DrawioView', () => {
  it.each([
    ['en', 'a lone diagram element', '<diagram>x</diagram>', 'Not a valid drawio file (cannot parse as diagram XML)'],
    ['zh', 'broken XML', '<mxfile>', '不是有效的 drawio 文件（无法解析为图表 XML）'],
    ['en', 'an empty file', '', 'Not a valid drawio file (cannot parse as diagram XML)'],
  ] as const)('shows the invalid text (%s) for %s, without a frame or the script', (lang, _name, content, text) => {
    const view = mount({ content, lang });
    expect(view.error()).toBe(text);
    expect(view.frame()).toBeNull();
    expect(load.loadGraphViewer).not.toHaveBeenCalled();
  });

  /** A page of `cells` cells, as written. */
  const cellsPage = (cells: number) => page(`<mxGraphModel><root>${'<mxCell/>'.repeat(cells)}</root></mxGraphModel>`);

  it('hands a page over the one-go bound to the frame as its model alone, to be drawn in slices', async () => {
    const view = mount({ content: cellsPage(ONE_GO_CELLS + 1) });
    const frame = view.frame()!;
    const sent = posted(frame);
    answer(frame, { type: 'ready' });
    await waitFor(() => expect(sent).toHaveBeenCalledTimes(1));
    const request = sent.mock.calls[0][0] as { content: string; sliced?: boolean; script?: string };
    expect(request).toMatchObject({ type: 'draw', sliced: true, script: '/* the library */' });
    const model = new DOMParser().parseFromString(request.content, 'text/xml').documentElement;
    expect(model.nodeName).toBe('mxGraphModel');
    expect(model.getElementsByTagName('mxCell')).toHaveLength(ONE_GO_CELLS + 1);
  });

  it('says why a diagram holding a picture past the picture bound is not drawn, without a frame or the script', () => {
    const header = new Uint8Array(33);
    header.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
    new DataView(header.buffer).setUint32(16, 20000);
    new DataView(header.buffer).setUint32(20, 20000);
    const picture = btoa(String.fromCharCode(...header));
    const view = mount({ content: page(`<mxGraphModel><root><mxCell style="shape=image;image=data:image/png,${picture};"/></root></mxGraphModel>`), lang: 'en' });
    expect(view.error()).toBe(`Picture too large to show (${(20000).toLocaleString()} × ${(20000).toLocaleString()} pixels)`);
    expect(view.frame()).toBeNull();
    expect(load.loadGraphViewer).not.toHaveBeenCalled();
  });

  it.each([
    ['zh', '图表较大（3,001 个单元），未自动绘制', '仍然绘制（需要较长时间，期间窗口可能反应迟缓）'],
    ['en', 'Large diagram (3,001 cells), not drawn by itself', 'Draw anyway (takes a while; the window may respond slowly meanwhile)'],
  ] as const)('says (%s) a page of too many cells is not drawn by itself, and draws it in slices when asked', async (lang, text, offer) => {
    expect(MAX_DRAWN_CELLS).toBe(3000);
    const view = mount({ content: cellsPage(MAX_DRAWN_CELLS + 1), lang });
    await waitFor(() => expect(view.container.querySelector('.drawio-waiting p')?.textContent).toBe(text));
    expect(view.frame()).toBeNull();
    const button = view.container.querySelector<HTMLButtonElement>('button.drawio-draw')!;
    expect(button.textContent).toBe(offer);
    act(() => button.click());
    const frame = view.frame()!;
    expect(view.container.querySelector('.drawio-waiting')).toBeNull();
    const sent = posted(frame);
    answer(frame, { type: 'ready' });
    expect(sent).toHaveBeenCalledTimes(1);
    expect(sent.mock.calls[0][0]).toMatchObject({ type: 'draw', sliced: true, script: '/* the library */' });
    answer(frame, { type: 'drawn', id: (sent.mock.calls[0][0] as { id: number }).id, height: 640 });
    expect(frame.style.height).toBe('640px');
  });

  it.each([
    { name: 'inflates too far', text: packed('<mxGraphModel/>', MAX_INFLATED_BYTES + 1), error: 'drawio file too large to display (too large once decompressed)' },
    { name: 'is damaged', text: packed('<mxGraphModel/>').slice(0, 8), error: 'Not a valid drawio file (cannot parse as diagram XML)' },
    { name: 'fits', text: packed('<mxGraphModel><root><mxCell/></root></mxGraphModel>'), error: null },
  ])('hands a compressed page that $name to the frame only when it fits', async ({ text, error }) => {
    const content = page(text);
    const view = mount({ content });
    const frame = view.frame()!;
    const sent = posted(frame);
    answer(frame, { type: 'ready' });
    if (error === null) {
      await waitFor(() => expect(sent).toHaveBeenCalledTimes(1));
      expect(sent.mock.calls[0][0]).toMatchObject({ type: 'draw', content });
    } else {
      await waitFor(() => expect(view.error()).toBe(error));
      expect(view.frame()).toBeNull();
      expect(sent).not.toHaveBeenCalled();
    }
  });

  it('draws in a frame sandboxed to scripts alone, handing it the text and the script once it listens', async () => {
    const view = mount();
    const frame = view.frame()!;
    expect(frame.getAttribute('sandbox')).toBe('allow-scripts');
    expect(frame.getAttribute('srcdoc')).toContain("default-src 'none'");
    const sent = posted(frame);
    await act(async () => {});
    expect(sent).not.toHaveBeenCalled();
    answer(frame, { type: 'ready' });
    expect(sent).toHaveBeenCalledTimes(1);
    expect(sent.mock.calls[0][0]).toEqual({
      type: 'draw',
      id: expect.any(Number),
      content: DIAGRAM,
      options: { 'auto-fit': true, border: 12, lightbox: 0 },
      script: '/* the library */',
    });
    expect(sent.mock.calls[0][1]).toBe('*');

    // New content draws again in the same frame, without the script.
    view.rerender({ content: OTHER });
    await waitFor(() => expect(sent).toHaveBeenCalledTimes(2));
    expect(sent.mock.calls[1][0]).toMatchObject({ type: 'draw', content: OTHER });
    expect(sent.mock.calls[1][0]).not.toHaveProperty('script');
    expect(view.frame()).toBe(frame);
  });

  it('sizes the frame to the drawn height of the latest drawing only, from its own frame only', async () => {
    const view = mount();
    const frame = view.frame()!;
    const sent = posted(frame);
    answer(frame, { type: 'ready' });
    await waitFor(() => expect(sent).toHaveBeenCalled());
    const id = (sent.mock.calls[0][0] as { id: number }).id;
    answer(frame, { type: 'drawn', id, height: 321 });
    expect(frame.style.height).toBe('321px');
    answer(frame, { type: 'drawn', id: id - 1, height: 5 });
    answer(frame, { type: 'drawn', id, height: 99 }, window);
    answer(frame, { type: 'drawn', id, height: 'tall' });
    answer(frame, { type: 'failed', id, reason: 'elsewhere' });
    expect(frame.style.height).toBe('321px');
    expect(view.error()).toBeNull();
  });

  it.each([
    ['load', 'Failed to load drawio viewer'],
    ['render', 'Failed to render diagram'],
  ])('shows the frame\'s failed %s as its text', async (reason, text) => {
    const view = mount();
    const frame = view.frame()!;
    const sent = posted(frame);
    answer(frame, { type: 'ready' });
    await waitFor(() => expect(sent).toHaveBeenCalled());
    answer(frame, { type: 'failed', id: (sent.mock.calls[0][0] as { id: number }).id, reason });
    expect(view.error()).toBe(text);
    expect(view.frame()).toBeNull();
  });

  it('shows the script failure in the interface language, and a later view tries the script again', async () => {
    load.loadGraphViewer.mockRejectedValueOnce(new Error('drawio 查看器脚本加载失败'));
    const first = mount({ lang: 'en' });
    await waitFor(() => expect(first.error()).toBe('Failed to load drawio viewer script'));
    first.unmount();
    const second = mount();
    const sent = posted(second.frame());
    answer(second.frame(), { type: 'ready' });
    await waitFor(() => expect(sent).toHaveBeenCalledTimes(1));
    expect(load.loadGraphViewer).toHaveBeenCalledTimes(2);
  });

  it('shows nothing for a drawing overtaken by new content', async () => {
    let fail: (error: Error) => void = () => {};
    load.loadGraphViewer.mockReturnValueOnce(new Promise((_resolve, reject) => (fail = reject)));
    const view = mount();
    view.rerender({ content: OTHER });
    await act(async () => fail(new Error('drawio 查看器脚本加载失败')));
    expect(view.error()).toBeNull();
  });

  it('draws a diagram that follows a broken file into a fresh frame', async () => {
    const view = mount({ content: 'nope' });
    view.rerender({ content: DIAGRAM });
    const frame = view.frame()!;
    const sent = posted(frame);
    answer(frame, { type: 'ready' });
    await waitFor(() => expect(sent).toHaveBeenCalledTimes(1));
    expect(sent.mock.calls[0][0]).toHaveProperty('script');
  });
});

describe('DrawioView zoom', () => {
  function measured(width: number, canvasHeight: number) {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ width } as DOMRect);
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(canvasHeight);
  }
  afterEach(() => vi.restoreAllMocks());

  it('magnifies the canvas drawn at the base width, and leaves no inline size at 1', () => {
    measured(900, 400);
    const view = mount({ zoom: 1 });
    expect(view.wrapper().style.width).toBe('');
    expect(view.canvas().style.transform).toBe('');
    expect(view.wrapper().style.height).toBe('400px');

    view.rerender({ zoom: 2 });
    expect(view.wrapper().style.width).toBe('1800px');
    expect(view.wrapper().style.height).toBe('800px');
    const canvas = view.canvas().style;
    expect([canvas.width, canvas.maxWidth, canvas.transform, canvas.transformOrigin]).toEqual([
      '900px',
      'none',
      'scale(2)',
      '0 0',
    ]);

    view.rerender({ zoom: 1 });
    expect(view.wrapper().style.width).toBe('');
    expect([view.canvas().style.width, view.canvas().style.transform]).toEqual(['', '']);
  });

  it('opens a tab zoomed to 3 drawn at the column width, magnified three times', () => {
    measured(700, 100);
    const view = mount({ zoom: 3 });
    expect(view.canvas().style.width).toBe('700px');
    expect(view.canvas().style.transform).toBe('scale(3)');
    expect(view.wrapper().style.width).toBe('2100px');
    expect(view.wrapper().style.height).toBe('300px');
  });
});
