import { cleanup, fireEvent } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Lang } from '../base/messages';
import { TabBar, type TabBarProps, type TabStripEntry } from './TabBar';
import { WINDOW_FROM } from '../base/listWindow';
import { renderInLang } from '../base/testLang';

const TABS: TabStripEntry[] = [
  { path: '/d/a.md', name: 'a.md', modified: false },
  { path: '/d/b.ts', name: 'b.ts', modified: true },
  { path: '/d/c.txt', name: 'c.txt', modified: false },
];

let scrolledIntoView: Array<{ element: Element; options: unknown }>;

beforeEach(() => {
  scrolledIntoView = [];
  Element.prototype.scrollIntoView = function (this: Element, options?: unknown) {
    scrolledIntoView.push({ element: this, options });
  } as typeof Element.prototype.scrollIntoView;
});

afterEach(() => {
  cleanup();
  delete (Element.prototype as Partial<Element>).scrollIntoView;
});

function props(overrides: Partial<TabBarProps> = {}): TabBarProps {
  return { tabs: TABS, activePath: '/d/b.ts', onSelect: vi.fn(), onClose: vi.fn(), ...overrides };
}

function tab(container: HTMLElement, path: string) {
  return container.querySelector<HTMLElement>(`.tab[title="${path}"]`)!;
}

describe('TabBar drawing', () => {
  it('draws nothing at all without tabs', () => {
    const { container } = renderInLang('zh', <TabBar {...props({ tabs: [], activePath: null })} />);
    expect(container.innerHTML).toBe('');
  });

  it.each<[Lang, string, string, string, string]>([
    ['zh', '向左滚动', '向右滚动', '未保存的修改', '关闭（Ctrl+W）'],
    ['en', 'Scroll left', 'Scroll right', 'Unsaved changes', 'Close (Ctrl+W)'],
  ])('texts in %s', (lang, left, right, modified, close) => {
    const { container } = renderInLang(lang, <TabBar {...props()} />);
    const scrollButtons = container.querySelectorAll<HTMLButtonElement>('.tab-scroll-btn');
    expect(Array.from(scrollButtons, (b) => b.title)).toEqual([left, right]);
    expect(scrollButtons[0].querySelector('.icon-chevron-left')).not.toBeNull();
    expect(scrollButtons[1].querySelector('.icon-chevron-right')).not.toBeNull();
    expect(Array.from(container.querySelectorAll<HTMLElement>('.tab-modified'), (m) => [m.textContent, m.title])).toEqual([
      ['●', modified],
    ]);
    expect(Array.from(container.querySelectorAll<HTMLElement>('.tab-close'), (b) => b.title)).toEqual([close, close, close]);
  });

  it('draws one tab per entry in order, the active one marked, the path as tooltip', () => {
    const { container } = renderInLang('zh', <TabBar {...props()} />);
    const tabs = Array.from(container.querySelectorAll<HTMLElement>('.tabbar > .tab'));
    expect(tabs.map((t) => [t.className, t.title, t.querySelector('.tab-name')!.textContent])).toEqual([
      ['tab', '/d/a.md', 'a.md'],
      ['tab active', '/d/b.ts', 'b.ts'],
      ['tab', '/d/c.txt', 'c.txt'],
    ]);
  });

  it('shows names with their direction controls visible and right-to-left names set apart, selecting by the exact path', () => {
    const onSelect = vi.fn();
    const tabs: TabStripEntry[] = [
      { path: '/d/evil\u202Egpj.md', name: 'evil\u202Egpj.md', modified: true },
      { path: '/\u2067d/שלום.md', name: 'שלום.md', modified: true },
    ];
    const { container } = renderInLang('en', <TabBar {...props({ tabs, activePath: null, onSelect })} />);
    const drawn = Array.from(container.querySelectorAll<HTMLElement>('.tabbar > .tab'));
    expect(drawn.map((t) => [t.title, t.querySelector('.tab-name')!.textContent, t.querySelector('.tab-modified')!.textContent])).toEqual([
      ['/d/evil[U+202E]gpj.md', 'evil[U+202E]gpj.md', '●'],
      ['/[U+2067]d/\u2068שלום.md\u2069', '\u2068שלום.md\u2069', '●'],
    ]);
    fireEvent.click(drawn[0]);
    expect(onSelect).toHaveBeenCalledWith('/d/evil\u202Egpj.md');
  });

  it('marks no tab when the active path is not among them', () => {
    const { container } = renderInLang('zh', <TabBar {...props({ activePath: null })} />);
    expect(container.querySelector('.tab.active')).toBeNull();
  });
});

describe('TabBar events', () => {
  type Act = (container: HTMLElement) => boolean;
  it.each<[string, Act, string[], string[], boolean]>([
    ['a click selects', (c) => fireEvent.click(tab(c, '/d/c.txt')), ['/d/c.txt'], [], false],
    ['a double click closes', (c) => fireEvent.doubleClick(tab(c, '/d/c.txt')), [], ['/d/c.txt'], false],
    [
      'a middle press closes without selecting and cancels the press',
      (c) => fireEvent.mouseDown(tab(c, '/d/a.md'), { button: 1 }),
      [],
      ['/d/a.md'],
      true,
    ],
    [
      'a middle press on the name inside closes the tab',
      (c) => fireEvent.mouseDown(tab(c, '/d/a.md').querySelector('.tab-name')!, { button: 1 }),
      [],
      ['/d/a.md'],
      true,
    ],
    ['a primary press alone does nothing', (c) => fireEvent.mouseDown(tab(c, '/d/a.md'), { button: 0 }), [], [], false],
    ['a right press does nothing', (c) => fireEvent.mouseDown(tab(c, '/d/a.md'), { button: 2 }), [], [], false],
    [
      'the close button closes only, never selecting first',
      (c) => fireEvent.click(tab(c, '/d/a.md').querySelector('.tab-close')!),
      [],
      ['/d/a.md'],
      false,
    ],
    [
      'a double click on the close button does not close a second time',
      (c) => fireEvent.doubleClick(tab(c, '/d/a.md').querySelector('.tab-close')!),
      [],
      [],
      false,
    ],
  ])('%s', (_name, act, selected, closed, prevented) => {
    const p = props();
    const { container } = renderInLang('zh', <TabBar {...p} />);
    const notPrevented = act(container);
    expect(vi.mocked(p.onSelect).mock.calls.map(([path]) => path)).toEqual(selected);
    expect(vi.mocked(p.onClose).mock.calls.map(([path]) => path)).toEqual(closed);
    expect(!notPrevented).toBe(prevented);
  });
});

describe('TabBar scrolling', () => {
  function strip(container: HTMLElement, sizes: { scrollWidth: number; clientWidth: number }) {
    const element = container.querySelector<HTMLElement>('.tabbar')!;
    Object.defineProperty(element, 'scrollWidth', { value: sizes.scrollWidth, configurable: true });
    Object.defineProperty(element, 'clientWidth', { value: sizes.clientWidth, configurable: true });
    return element;
  }

  it.each<[string, { scrollWidth: number; clientWidth: number }, { deltaX: number; deltaY: number }, boolean, number]>([
    ['a vertical turn over an overflowing strip scrolls it sideways', { scrollWidth: 900, clientWidth: 300 }, { deltaX: 0, deltaY: 120 }, true, 220],
    ['upwards too', { scrollWidth: 900, clientWidth: 300 }, { deltaX: 0, deltaY: -40 }, true, 60],
    ['a sideways swipe is left to the strip', { scrollWidth: 900, clientWidth: 300 }, { deltaX: 30, deltaY: 5 }, false, 100],
    ['a strip whose tabs fit ignores the wheel', { scrollWidth: 300, clientWidth: 300 }, { deltaX: 0, deltaY: 120 }, false, 100],
  ])('%s', (_name, sizes, delta, taken, scrollLeft) => {
    const { container } = renderInLang('zh', <TabBar {...props()} />);
    const element = strip(container, sizes);
    element.scrollLeft = 100;
    const notPrevented = fireEvent.wheel(element, delta);
    expect(!notPrevented).toBe(taken);
    expect(element.scrollLeft).toBe(scrollLeft);
  });

  it.each<[string, number, number]>([
    ['left', 0, -240],
    ['right', 1, 240],
  ])('the %s button scrolls smoothly by 0.8 of the visible width', (_name, index, left) => {
    const { container } = renderInLang('zh', <TabBar {...props()} />);
    const element = strip(container, { scrollWidth: 900, clientWidth: 300 });
    const scrollBy = vi.fn();
    element.scrollBy = scrollBy as typeof element.scrollBy;
    fireEvent.click(container.querySelectorAll('.tab-scroll-btn')[index]);
    expect(scrollBy).toHaveBeenCalledExactlyOnceWith({ left, behavior: 'smooth' });
  });

  it('brings the active tab into view whenever the active path or the list changes', () => {
    const p = props({ activePath: '/d/a.md' });
    const { container, rerender } = renderInLang('zh', <TabBar {...p} />);
    const seen = () => scrolledIntoView.map(({ element }) => (element as HTMLElement).title);
    expect(seen()).toEqual(['/d/a.md']);
    expect(scrolledIntoView[0].options).toEqual({ block: 'nearest', inline: 'nearest' });

    rerender(<TabBar {...p} activePath="/d/c.txt" />);
    expect(seen()).toEqual(['/d/a.md', '/d/c.txt']);

    const more = [...TABS, { path: '/d/e.md', name: 'e.md', modified: false }];
    rerender(<TabBar {...p} tabs={more} activePath="/d/e.md" />);
    expect(seen()).toEqual(['/d/a.md', '/d/c.txt', '/d/e.md']);
    expect(container.querySelectorAll('.tab').length).toBe(4);
  });
});

describe('TabBar with many tabs', () => {
  const VIEW = 700;
  const many = (count: number): TabStripEntry[] =>
    Array.from({ length: count }, (_, i) => ({ path: `/d/doc-${i + 1}.md`, name: `doc-${i + 1}.md`, modified: false }));
  const drawn = (container: HTMLElement) => Array.from(container.querySelectorAll<HTMLElement>('.tab'), (el) => el.title);

  // The strip's view; the element's own layout gives none here.
  beforeEach(() => {
    Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => VIEW });
  });
  afterEach(() => {
    Reflect.deleteProperty(HTMLElement.prototype, 'clientWidth');
  });

  it.each<[string, number, boolean]>([
    ['a strip under the bound draws every tab', WINDOW_FROM - 1, false],
    ['a strip at the bound draws only the tabs near its view', WINDOW_FROM, true],
    ['a strip far over the bound too', 20_000, true],
  ])('%s, the active last one in view', (_name, count, windowed) => {
    const tabs = many(count);
    const active = tabs[count - 1].path;
    const { container } = renderInLang('zh', <TabBar {...props({ tabs, activePath: active })} />);
    const titles = drawn(container);
    expect(titles.includes(active)).toBe(true);
    expect(container.querySelector('.tab.active')?.getAttribute('title')).toBe(active);
    if (!windowed) {
      expect(titles).toEqual(tabs.map((tab) => tab.path));
      expect(scrolledIntoView.map(({ element }) => (element as HTMLElement).title)).toEqual([active]);
      return;
    }
    expect(titles.length).toBeLessThan(40);
    expect(titles).toEqual(tabs.slice(count - titles.length).map((tab) => tab.path));
    // The strip is scrolled so that the last tab ends at its right edge.
    const strip = container.querySelector<HTMLElement>('.tabbar')!;
    expect(strip.scrollLeft).toBe(6 + count * 122 - 2 - VIEW);
  });

  it('draws the tabs that a scroll brings into view, with room held for the others', () => {
    const tabs = many(5000);
    const { container } = renderInLang('zh', <TabBar {...props({ tabs, activePath: tabs[4999].path })} />);
    const strip = container.querySelector<HTMLElement>('.tabbar')!;
    strip.scrollLeft = 6 + 2500 * 122;
    fireEvent.scroll(strip);
    const titles = drawn(container);
    expect(titles).toContain('/d/doc-2501.md');
    expect(titles).toContain('/d/doc-2506.md');
    expect(titles).not.toContain('/d/doc-5000.md');
    const spacers = Array.from(container.querySelectorAll<HTMLElement>('.tab-spacer'), (el) => parseFloat(el.style.width));
    const first = Number(/doc-(\d+)/.exec(titles[0])![1]) - 1;
    expect(spacers).toEqual([first * 122 - 2, (5000 - first - titles.length) * 122 - 2]);
  });

  it('scrolls a long strip to the tab made active', () => {
    const tabs = many(3000);
    const p = props({ tabs, activePath: tabs[2999].path });
    const { container, rerender } = renderInLang('zh', <TabBar {...p} />);
    rerender(<TabBar {...p} activePath="/d/doc-10.md" />);
    const strip = container.querySelector<HTMLElement>('.tabbar')!;
    expect(strip.scrollLeft).toBe(6 + 9 * 122);
    expect(container.querySelector('.tab.active')?.getAttribute('title')).toBe('/d/doc-10.md');
  });
});
