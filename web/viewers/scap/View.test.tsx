import { cleanup } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Lang } from '../../base/messages';
import { renderInLang } from '../../base/testLang';
import * as svg from './svg';
import { fakeCanvasInEachTest } from './testCanvas';
import { ScapView } from './View';

fakeCanvasInEachTest();
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const BOARD = (text: string) => `<ScappleDocument><Note ID="1" Position="100,100"><String>${text}</String></Note></ScappleDocument>`;

const TOO_LARGE = `<ScappleDocument>${'<Note/>'.repeat(svg.MAX_SCAP_ITEMS + 1)}</ScappleDocument>`;

describe('ScapView', () => {
  it.each([
    { lang: 'zh', content: 'oops', text: '不是有效的 Scapple 文件（无法解析为白板 XML）' },
    { lang: 'en', content: 'oops', text: 'Not a valid Scapple file (cannot parse as whiteboard XML)' },
    { lang: 'zh', content: '<ScappleDocument/>', text: '白板中没有可显示的便签' },
    { lang: 'en', content: '<ScappleDocument/>', text: 'No notes to display on the whiteboard' },
    { lang: 'zh', content: TOO_LARGE, text: 'Scapple 文件过大，无法显示（便签过多）' },
    { lang: 'en', content: TOO_LARGE, text: 'Scapple file too large to display (too many notes)' },
  ] as const)('shows "$text" in $lang', ({ lang, content, text }) => {
    const { container } = renderInLang(lang as Lang, <ScapView content={content} zoom={1} />);
    expect(container.innerHTML).toBe(`<p class="drawio-error">${text}</p>`);
  });

  it.each([
    { zoom: 1, width: '', maxWidth: '' },
    { zoom: 2, width: '2200px', maxWidth: 'none' },
    { zoom: 10, width: '11000px', maxWidth: 'none' },
    { zoom: 1.2345, width: '1358px', maxWidth: 'none' },
  ])('sizes the canvas at zoom $zoom to "$width"', ({ zoom, width, maxWidth }) => {
    const { container } = renderInLang('en', <ScapView content={BOARD('hi')} zoom={zoom} />);
    const canvasElement = container.querySelector<HTMLElement>('.scap-canvas')!;
    expect(canvasElement.style.width).toBe(width);
    expect(canvasElement.style.maxWidth).toBe(maxWidth);
    expect(canvasElement.querySelector('svg')?.getAttribute('viewBox')).toBe('0 44 200 112');
  });

  it('draws once per content: a zoom keeps the drawing, new content draws anew', () => {
    const render = vi.spyOn(svg, 'renderScapSvg');
    const view = renderInLang('en', <ScapView content={BOARD('first')} zoom={1} />);
    view.rerender(<ScapView content={BOARD('first')} zoom={3} />);
    expect(render).toHaveBeenCalledTimes(1);
    view.rerender(<ScapView content={BOARD('second')} zoom={3} />);
    expect(render).toHaveBeenCalledTimes(2);
    expect(view.container.querySelector('text')?.textContent).toBe('second');
  });
});
