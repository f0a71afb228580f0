import { cleanup, fireEvent } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderInLang } from '../base/testLang';
import { ZoomControls, type ZoomControlsProps } from './ZoomControls';

afterEach(cleanup);

function draw(props: Omit<ZoomControlsProps, 'onZoomChange'>, lang: 'zh' | 'en' = 'en') {
  const onZoomChange = vi.fn();
  const { container } = renderInLang(lang, <ZoomControls {...props} onZoomChange={onZoomChange} />);
  const root = container.querySelector('.zoom-controls')!;
  const [out, label, zoomIn] = [...root.children] as HTMLButtonElement[];
  return { root, out, label, zoomIn, onZoomChange };
}

describe('ZoomControls', () => {
  it.each([
    ['en', ['Zoom out (Ctrl+-)', 'Reset to 100% (Ctrl+0)', 'Zoom in (Ctrl++)']],
    ['zh', ['缩小（Ctrl+-）', '重置为 100%（Ctrl+0）', '放大（Ctrl++）']],
  ] as const)('draws out, the percentage and in, titled in %s', (lang, titles) => {
    const { root, out, label, zoomIn } = draw({ zoom: 1 }, lang);
    expect([...root.children].map((el) => el.className)).toEqual(['tool-btn', 'zoom-label', 'tool-btn']);
    expect([out.title, label.title, zoomIn.title]).toEqual(titles);
    const icon = (button: Element) => {
      const svg = button.querySelector('svg')!;
      return [svg.getAttribute('width'), svg.getAttribute('viewBox'), svg.getAttribute('fill'), svg.getAttribute('stroke-width'), svg.getAttribute('stroke-linecap'), svg.querySelector('path')!.getAttribute('d')];
    };
    expect(icon(out)).toEqual(['16', '0 0 16 16', 'none', '1.3', 'round', 'M3 8 h10']);
    expect(icon(zoomIn)).toEqual(['16', '0 0 16 16', 'none', '1.3', 'round', 'M8 3 v10 M3 8 h10']);
  });

  it.each([
    [1, '100%'],
    [1.25, '125%'],
    [0.9559, '96%'],
    [2.8533, '285%'],
    [9.8505, '985%'],
  ])('at zoom %d the label reads %s', (zoom, text) => {
    expect(draw({ zoom }).label.textContent).toBe(text);
  });

  it.each([
    ['out from 0.52 stops at the bound', { zoom: 0.52 }, 'out', 0.5],
    ['out from 1', { zoom: 1 }, 'out', 1 / 1.1],
    ['in from 2', { zoom: 2 }, 'in', 2 * 1.1],
    ['in from 2.9 stops at 3', { zoom: 2.9 }, 'in', 3],
    ['in on a board at 9.5 stops at 10', { zoom: 9.5, minZoom: 1, maxZoom: 10 }, 'in', 10],
    ['out on a board at 1.05 stops at 1', { zoom: 1.05, minZoom: 1, maxZoom: 10 }, 'out', 1],
    ['the label resets to 1', { zoom: 2.5937 }, 'label', 1],
  ] as const)('%s', (_case, props, button, want) => {
    const drawn = draw(props);
    fireEvent.click({ out: drawn.out, in: drawn.zoomIn, label: drawn.label }[button]);
    expect(drawn.onZoomChange).toHaveBeenCalledExactlyOnceWith(want);
  });
});
