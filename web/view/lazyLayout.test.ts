import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { lazyLayout, NEAR_MARGIN_PX, placeAtTop, SCROLL_REST_MS, type LazyLayout, type NearEntry, type StandIn } from './lazyLayout';

/**
 * A pane 600 px high at y 0 holding blocks one under the other. A block not
 * laid out stands at its estimated height, laid out at its real one; the page
 * reports every box `reported` times smaller than the pane's pixels (a
 * document scaled by CSS zoom).
 */
function scene(blocks: Array<{ estimated: number; real: number; laid?: boolean }>, options: { reported?: number; observe?: boolean } = {}) {
  const reported = options.reported ?? 1;
  const pane = document.createElement('div');
  const container = document.createElement('div');
  pane.append(container);
  document.body.append(pane);
  let top = 0;
  Object.defineProperty(pane, 'clientHeight', { configurable: true, value: 600 });
  Object.defineProperty(pane, 'scrollTop', { configurable: true, get: () => top, set: (value: number) => (top = Math.max(0, value)) });
  const laid = blocks.map((block) => block.laid ?? false);
  const elements = blocks.map((_, i) => {
    const element = document.createElement('div');
    element.dataset.i = String(i);
    container.append(element);
    return element;
  });
  const heightOf = (i: number) => (laid[i] ? blocks[i].real : blocks[i].estimated);
  const topOf = (i: number) => {
    let y = 0;
    for (let k = 0; k < i; k++) y += heightOf(k);
    return y;
  };
  Object.defineProperty(pane, 'scrollHeight', { configurable: true, get: () => topOf(blocks.length) });
  pane.getBoundingClientRect = () => ({ top: 0, bottom: 600, height: 600 }) as DOMRect;
  container.getBoundingClientRect = () => ({ top: -top / reported, bottom: (topOf(blocks.length) - top) / reported, height: topOf(blocks.length) / reported, width: 0 }) as DOMRect;
  for (const [i, element] of elements.entries()) {
    element.getBoundingClientRect = () => {
      const y = (topOf(i) - top) / reported;
      return { top: y, bottom: y + heightOf(i) / reported, height: heightOf(i) / reported } as DOMRect;
    };
  }
  const observed = new Set<Element>();
  const layout = lazyLayout(pane, {
    scale: () => reported,
    observe: () => ({ observe: (t) => observed.add(t), unobserve: (t) => observed.delete(t), disconnect: () => observed.clear() }),
  });
  const standIn = (i: number): StandIn => ({
    element: elements[i],
    spans: !options.observe,
    layOut(box, window) {
      if (laid[i] || box.top + box.height <= window.low || box.top >= window.high) return null;
      laid[i] = true;
      layout.standIn(elements[i], null);
      return { element: elements[i], before: blocks[i].estimated };
    },
  });
  const folded: number[] = [];
  for (const i of blocks.keys()) {
    if (options.observe) {
      layout.watch(elements[i], {
        fold: () => {
          if (!laid[i]) return false;
          laid[i] = false;
          folded.push(i);
          layout.standIn(elements[i], standIn(i));
          return true;
        },
      });
    }
    if (!laid[i]) layout.standIn(elements[i], standIn(i));
  }
  /** What the observer sees now of every block it watches, as the page reports boxes. */
  const report = () => {
    const entries: NearEntry[] = [...observed].map((target) => {
      const box = target.getBoundingClientRect();
      const near = box.bottom * reported > -NEAR_MARGIN_PX && box.top * reported < 600 + NEAR_MARGIN_PX;
      return { target, isIntersecting: near, boundingClientRect: box };
    });
    layout.report(entries);
  };
  /** Where block `i` stands in the pane, in pane pixels from its top. */
  const at = (i: number) => topOf(i) - top;
  return { pane, container, elements, layout, laid, folded, at, report, setTop: (value: number) => (pane.scrollTop = value) };
}

let layouts: LazyLayout[] = [];
beforeEach(() => {
  vi.useFakeTimers();
  layouts = [];
});
afterEach(() => {
  for (const layout of layouts) layout.dispose();
  vi.useRealTimers();
  document.body.replaceChildren();
});

/** Lets the slices, the rests and the corrections run out, the observer reporting after each turn as the page's does. */
function settle(report: () => void = () => undefined) {
  for (let i = 0; i < 50; i++) {
    report();
    vi.advanceTimersByTime(SCROLL_REST_MS / 3);
  }
}

describe('a stand-in laid out near the view', () => {
  // Ten blocks estimated at 100 px, 150 laid out; only block `i` stands in.
  it.each([
    { name: 'wholly above the top: the offset makes up its growth', i: 3, top: 500, shift: 50 },
    { name: 'across the top: what lies below it stays where it was', i: 4, top: 450, shift: 50 },
    { name: 'starting at the top: nothing moves', i: 5, top: 500, shift: 0 },
    { name: 'below the top: nothing moves', i: 6, top: 500, shift: 0 },
  ])('$name', ({ i, top, shift }) => {
    const blocks = Array.from({ length: 10 }, (_, k) => ({ estimated: 100, real: k === i ? 150 : 100, laid: k !== i }));
    const { layout, laid, pane, setTop, at } = scene(blocks);
    layouts.push(layout);
    setTop(top);
    const below = at(i + 1);
    layout.look();
    expect(laid[i]).toBe(true);
    expect(pane.scrollTop).toBe(top + shift);
    // What follows the block keeps its place when the offset made up the difference.
    if (shift > 0) expect(at(i + 1)).toBe(below);
  });

  it('keeps the view where it is when a block the observer reports moves what lies below it (a margin put back above the top)', () => {
    const blocks = Array.from({ length: 10 }, () => ({ estimated: 100, real: 100, laid: true }));
    const { layout, elements, setTop, at } = scene(blocks);
    layouts.push(layout);
    layout.watch(elements[3], {
      near: () => {
        blocks[3].real = 80;
        return true;
      },
    });
    setTop(550);
    const before = at(6);
    layout.report([{ target: elements[3], isIntersecting: true, boundingClientRect: elements[3].getBoundingClientRect() }]);
    expect(blocks[3].real).toBe(80);
    expect(at(6)).toBe(before);
  });

  it('leaves a scroll on its way alone when such a block moves what lies below it: setting the offset would stop it', () => {
    const blocks = Array.from({ length: 10 }, () => ({ estimated: 100, real: 100, laid: true }));
    const { pane, layout, elements, setTop } = scene(blocks);
    layouts.push(layout);
    layout.watch(elements[3], {
      near: () => {
        blocks[3].real = 80;
        return true;
      },
    });
    const sets = vi.fn();
    setTop(550);
    pane.dispatchEvent(new Event('scroll'));
    const own = Object.getOwnPropertyDescriptor(pane, 'scrollTop')!;
    Object.defineProperty(pane, 'scrollTop', { configurable: true, get: own.get, set: (value: number) => (sets(value), own.set!.call(pane, value)) });
    layout.report([{ target: elements[3], isIntersecting: true, boundingClientRect: elements[3].getBoundingClientRect() }]);
    expect(blocks[3].real).toBe(80);
    expect(sets).not.toHaveBeenCalled();
  });

  it('is laid out at its height as a zoomed document reports it, the offset made up in the pane\'s pixels', () => {
    const blocks = Array.from({ length: 10 }, (_, k) => ({ estimated: 100, real: k === 3 ? 150 : 100, laid: k !== 3 }));
    const { layout, pane, setTop, at } = scene(blocks, { reported: 2 });
    layouts.push(layout);
    setTop(500);
    const below = at(4);
    layout.look();
    expect(pane.scrollTop).toBe(550);
    expect(at(4)).toBe(below);
  });
});

describe('landing on a target far down', () => {
  // A hundred blocks estimated at 100 px, 130 laid out; the target, block 80, alone laid out.
  const blocks = () => Array.from({ length: 100 }, (_, k) => ({ estimated: 100, real: 130, laid: k === 80 }));

  it.each([
    { name: 'at the top, at once', block: 'start' as const, smooth: false, offset: 0 },
    { name: 'in the middle, at once', block: 'center' as const, smooth: false, offset: 300 - 65 },
    { name: 'at the top, smoothly', block: 'start' as const, smooth: true, offset: 0 },
    { name: 'in the middle, smoothly', block: 'center' as const, smooth: true, offset: 300 - 65 },
  ])('lands $name, with what lies around it laid out, and stays there', ({ block, smooth, offset }) => {
    const { layout, elements, laid, at, report } = scene(blocks(), { observe: true });
    layouts.push(layout);
    // A smooth scroll goes where the target stood when it began.
    elements[80].scrollIntoView = () => {
      const pane = layout.pane;
      pane.scrollTop += at(80) - (block === 'center' ? 300 - 65 : 0);
    };
    layout.land(elements[80], { block, smooth });
    settle(report);
    expect(at(80)).toBe(offset);
    // All that lies within the margin around it was laid out on the way.
    const near = [...laid.keys()].filter((k) => at(k) + 130 > -NEAR_MARGIN_PX && at(k) < 600 + NEAR_MARGIN_PX);
    expect(near.every((k) => laid[k])).toBe(true);
    expect(laid.filter(Boolean).length).toBeLessThan(40);
    // Later looks leave it where it is.
    layout.look();
    settle(report);
    expect(at(80)).toBe(offset);
  });

  it('never folds a held block, and folds it once let go and far', () => {
    const { layout, elements, folded, report, setTop } = scene(
      Array.from({ length: 100 }, () => ({ estimated: 100, real: 100, laid: true })),
      { observe: true },
    );
    layouts.push(layout);
    const release = layout.hold(elements[2]);
    setTop(8000);
    report();
    expect(folded).not.toContain(2);
    expect(folded).toContain(3);
    release();
    report();
    expect(folded).toContain(2);
  });
});

describe('the reader\'s place', () => {
  // Blocks of 100, 300 and 50 px, over and over; the top of the view 1,000 px down.
  const heights = Array.from({ length: 30 }, (_, k) => [100, 300, 50][k % 3]);

  it.each([
    { name: 'a block cut by the top', top: 1_150, block: 7, share: 0.5 },
    { name: 'a block starting at the top', top: 900, block: 6, share: 0 },
    { name: 'a zoomed document', top: 1_150, block: 7, share: 0.5, reported: 2 },
  ])('puts $name back under the top after everything doubled in height', ({ top, block, share, reported }) => {
    const blocks = heights.map((height) => ({ estimated: height, real: height * 2, laid: false }));
    const { layout, container, setTop, at, elements } = scene(
      blocks.map((b) => ({ ...b, real: b.estimated, laid: true })),
      { reported },
    );
    layouts.push(layout);
    setTop(top);
    const place = layout.place(container)!;
    expect(place.element).toBe(elements[block]);
    expect(place.share).toBeCloseTo(share);
    layout.dispose();
    // The same blocks, twice as high, the offset unchanged (as a zoom leaves it).
    const zoomed = scene(blocks.map((b) => ({ ...b, laid: true })), { reported });
    layouts.push(zoomed.layout);
    zoomed.setTop(top);
    zoomed.layout.restore({ element: zoomed.elements[block], share: place.share });
    expect(-zoomed.at(block)).toBeCloseTo(share * heights[block] * 2);
    expect(at(block)).toBeCloseTo(-share * heights[block]);
  });

  it('keeps the gap above a block that starts below the top', () => {
    const pane = document.createElement('div');
    const root = document.createElement('div');
    pane.append(root);
    pane.getBoundingClientRect = () => ({ top: 110 }) as DOMRect;
    // Two blocks with a 20-px margin between them; the top of the view falls in it.
    for (const [top, bottom] of [[0, 100], [120, 200]]) {
      const block = document.createElement('p');
      block.getBoundingClientRect = () => ({ top, bottom, height: bottom - top }) as DOMRect;
      root.append(block);
    }
    const place = placeAtTop(pane, root)!;
    expect(place.element).toBe(root.children[1]);
    expect(place.share).toBeCloseTo(-10 / 80);
  });
});
