import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { injectLines, linesWithin, newInjectionRecord, REST_MS, SLICE_CHARS, SLICE_LINES, sliceEnd } from './lineInjection';

describe('sliceEnd', () => {
  const short = Array.from({ length: 1000 }, () => 'x'.repeat(100));
  const long = 'y'.repeat(SLICE_CHARS);
  it.each([
    { name: 'short lines: SLICE_LINES of them', lines: short, from: 0, to: 1000, end: SLICE_LINES },
    { name: 'fewer lines left than a slice', lines: short, from: 950, to: 1000, end: 1000 },
    { name: 'a goal before the end', lines: short, from: 10, to: 60, end: 60 },
    { name: 'lines longer than a slice: one each', lines: [long, long, long], from: 1, to: 3, end: 2 },
    { name: 'short lines up to a long one', lines: ['a', 'b', long, 'c'], from: 0, to: 4, end: 2 },
    { name: 'nothing left', lines: short, from: 1000, to: 1000, end: 1000 },
  ])('$name', ({ lines, from, to, end }) => {
    expect(sliceEnd(lines, from, to)).toBe(end);
  });
});

describe('linesWithin', () => {
  // Lines 100 to 200 left out, 20 px each, from y 1000.
  const gap = { from: 100, to: 200, top: 1000, perLine: 20 };
  it.each([
    { name: 'a window over its middle', low: 1500, high: 1700, most: 200, span: { from: 125, to: 135 } },
    { name: 'a window over its top edge', low: 900, high: 1050, most: 200, span: { from: 100, to: 103 } },
    { name: 'a window over its bottom edge', low: 2900, high: 3500, most: 200, span: { from: 195, to: 200 } },
    { name: 'a window above it', low: 0, high: 1000, most: 200, span: null },
    { name: 'a window below it', low: 3000, high: 4000, most: 200, span: null },
    { name: 'a window over all of it, limited to the lines nearest the focus', low: 0, high: 5000, most: 10, span: { from: 145, to: 155 } },
  ])('$name: $span', ({ low, high, most, span }) => {
    expect(linesWithin(gap, low, high, 2000, most)).toEqual(span);
  });
});

describe('a code view that leaves far lines out', () => {
  const lines = Array.from(
    { length: 5000 },
    (_, i) => `<div class="code-line"><span class="code-ln">${i + 1}</span><span class="code-content">line ${i + 1}</span></div>`,
  );
  const realRect = HTMLElement.prototype.getBoundingClientRect;
  let frames: FrameRequestCallback[];

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    frames = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal('cancelAnimationFrame', () => {});
    // The end is never near: only what is asked for goes in.
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        observe() {}
        unobserve() {}
        disconnect() {}
      },
    );
  });
  afterEach(() => {
    HTMLElement.prototype.getBoundingClientRect = realRect;
    vi.useRealTimers();
    vi.unstubAllGlobals();
    document.body.replaceChildren();
  });

  /**
   * Lays the view out in a pane 500 px high at y 0: a line is `height(n)` px,
   * a left-out run as high as its style says (16 px to the em).
   */
  function layOut(height: (line: number) => number) {
    const pane = document.createElement('div');
    const container = document.createElement('div');
    pane.append(container);
    document.body.append(pane);
    let top = 0;
    Object.defineProperty(pane, 'clientHeight', { configurable: true, value: 500 });
    Object.defineProperty(pane, 'scrollTop', { configurable: true, get: () => top, set: (value: number) => (top = value) });
    const heightOf = (element: Element): number => {
      if (element.classList.contains('code-gap')) {
        const style = (element as HTMLElement).style.height;
        return parseFloat(style) * (style.endsWith('em') ? 16 : 1);
      }
      if (element.classList.contains('code-chunk')) {
        return [...element.querySelectorAll('.code-ln')].reduce((sum, cell) => sum + height(Number(cell.textContent)), 0);
      }
      return element.classList.contains('code-line') ? height(Number(element.querySelector('.code-ln')!.textContent)) : 0;
    };
    const offsetOf = (element: Element): number => {
      if (element.parentElement?.classList.contains('code-view') !== true) {
        // A line: its block's offset and the lines before it there.
        const chunk = element.parentElement!;
        let y = offsetOf(chunk);
        for (const sibling of chunk.children) {
          if (sibling === element) break;
          y += heightOf(sibling);
        }
        return y;
      }
      let y = 0;
      for (let sibling = element.previousElementSibling; sibling; sibling = sibling.previousElementSibling) y += heightOf(sibling);
      return y;
    };
    HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
      if (this === pane) return { top: 0, height: 500 } as DOMRect;
      return { top: offsetOf(this) - top, height: heightOf(this) } as DOMRect;
    };
    return { pane, container, screenTopOf: (line: number) => offsetOf(lineElement(container, line)!) - top };
  }

  const lineElement = (container: Element, line: number) =>
    [...container.querySelectorAll('.code-line')].find((element) => element.querySelector('.code-ln')?.textContent === String(line));

  async function rest(pane: HTMLElement) {
    pane.dispatchEvent(new Event('scroll'));
    for (let i = 0; i < 40; i++) {
      vi.advanceTimersByTime(REST_MS);
      const due = frames.splice(0);
      for (const callback of due) callback(0);
    }
  }

  it('puts the left-out lines above the reader in once the pane rests, nothing on screen moving though they are taller than reckoned', async () => {
    // The first screen measures 25 px a line; lines 2900 to 2999 wrap and are 40 px.
    const { pane, container, screenTopOf } = layOut((n) => (n >= 2900 && n < 3000 ? 40 : 25));
    const view = injectLines(pane, container, lines, newInjectionRecord(), 0);
    expect(view.reach(3000, 30)?.textContent).toMatch(/^3000/);
    pane.scrollTop += screenTopOf(3000);
    expect(screenTopOf(3000)).toBe(0);
    await rest(pane);
    // The 1500 px above the top as reckoned: the screen before line 3000 (25 lines, 1000 px
    // really) and 20 lines more (500 px reckoned, 800 px really).
    expect(lineElement(container, 2955)).toBeDefined();
    expect(lineElement(container, 2954)).toBeUndefined();
    expect(screenTopOf(3000)).toBe(0);
    view.dispose();
  });

  it('puts nothing in while the reader moves fast, and the lines where the reader stops once the pane rests', async () => {
    const { pane, container } = layOut(() => 20);
    const view = injectLines(pane, container, lines, newInjectionRecord(), 0);
    view.reach(4000, 30);
    const count = () => container.querySelectorAll('.code-line').length;
    const before = count();
    pane.scrollTop = 2000 * 20;
    pane.dispatchEvent(new Event('scroll'));
    expect(count()).toBe(before);
    await rest(pane);
    expect(lineElement(container, 2010)).toBeDefined();
    expect(container.querySelectorAll('.code-gap').length).toBe(2);
    view.dispose();
  });
});
