import { cleanup, fireEvent } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Lang } from '../base/messages';
import { PANEL_TAB_HEIGHT, PanelTabs, type PanelTabsProps } from './PanelTabs';
import { WINDOW_FROM } from '../base/listWindow';
import type { TabStripEntry } from './TabBar';
import { renderInLang } from '../base/testLang';

const TABS: TabStripEntry[] = [
  { path: '/d/a.md', name: 'a.md', modified: true },
  { path: '/d/b.md', name: 'b.md', modified: false },
];

afterEach(() => {
  cleanup();
  window.getSelection()?.removeAllRanges();
});

function props(overrides: Partial<PanelTabsProps> = {}): PanelTabsProps {
  return {
    tabs: TABS,
    activePath: '/d/b.md',
    onSelect: vi.fn(),
    onClose: vi.fn(),
    onCloseAll: vi.fn(),
    height: 220,
    onResizeStart: vi.fn(),
    ...overrides,
  };
}

function entry(container: HTMLElement, path: string) {
  return container.querySelector<HTMLElement>(`.panel-tab[title="${path}"]`)!;
}

describe('PanelTabs texts', () => {
  it.each<[Lang, string, string, string, string, string]>([
    ['zh', '打开的文件', '关闭全部', '暂无打开的文件', '未保存的修改', '关闭'],
    ['en', 'Open Files', 'Close All', 'No open files', 'Unsaved changes', 'Close'],
  ])('in %s', (lang, title, closeAll, empty, modified, close) => {
    const full = renderInLang(lang, <PanelTabs {...props()} />).container;
    expect(full.querySelector('.panel-tabs-title')!.textContent).toBe(title);
    expect(full.querySelector('.panel-tabs-close-all')!.textContent).toBe(closeAll);
    expect(full.querySelector('.panel-tabs-empty')).toBeNull();
    expect(Array.from(full.querySelectorAll<HTMLElement>('.panel-tab-modified'), (m) => [m.textContent, m.title])).toEqual([
      ['●', modified],
    ]);
    expect(Array.from(full.querySelectorAll<HTMLElement>('.panel-tab-close'), (b) => b.title)).toEqual([close, close]);
    cleanup();

    const none = renderInLang(lang, <PanelTabs {...props({ tabs: [], activePath: null })} />).container;
    expect(none.querySelector('.panel-tabs-title')!.textContent).toBe(title);
    expect(none.querySelector('.panel-tabs-empty')!.textContent).toBe(empty);
    expect(none.querySelector('.panel-tabs-close-all')).toBeNull();
    expect(none.querySelector('.panel-tab')).toBeNull();
  });
});

describe('PanelTabs drawing', () => {
  it('lists the entries in order with the active one marked, at the given height', () => {
    const { container } = renderInLang('zh', <PanelTabs {...props({ height: 260 })} />);
    expect((container.querySelector('.panel-tabs') as HTMLElement).style.height).toBe('260px');
    const rows = Array.from(container.querySelectorAll<HTMLElement>('.panel-tab'));
    expect(rows.map((r) => [r.className, r.title, r.querySelector('.panel-tab-name')!.textContent])).toEqual([
      ['panel-tab', '/d/a.md', 'a.md'],
      ['panel-tab active', '/d/b.md', 'b.md'],
    ]);
  });
});

describe('PanelTabs events', () => {
  function selectSomeText(container: HTMLElement) {
    const range = document.createRange();
    range.selectNodeContents(container.querySelector('.panel-tab-name')!);
    window.getSelection()!.addRange(range);
  }

  type Case = [string, (c: HTMLElement) => void, string[], string[], number];
  it.each<Case>([
    ['a click selects', (c) => fireEvent.click(entry(c, '/d/a.md')), ['/d/a.md'], [], 0],
    [
      'a click that ends a text selection does not',
      (c) => {
        selectSomeText(c);
        fireEvent.click(entry(c, '/d/a.md'));
      },
      [],
      [],
      0,
    ],
    ['the close button closes without selecting', (c) => fireEvent.click(entry(c, '/d/a.md').querySelector('.panel-tab-close')!), [], ['/d/a.md'], 0],
    ['close all', (c) => fireEvent.click(c.querySelector('.panel-tabs-close-all')!), [], [], 1],
    ['a double click does not close', (c) => fireEvent.doubleClick(entry(c, '/d/a.md')), [], [], 0],
    ['a middle press does not close', (c) => fireEvent.mouseDown(entry(c, '/d/a.md'), { button: 1 }), [], [], 0],
  ])('%s', (_name, act, selected, closed, closedAll) => {
    const p = props();
    const { container } = renderInLang('zh', <PanelTabs {...p} />);
    act(container);
    expect(vi.mocked(p.onSelect).mock.calls.map(([path]) => path)).toEqual(selected);
    expect(vi.mocked(p.onClose).mock.calls.map(([path]) => path)).toEqual(closed);
    expect(p.onCloseAll).toHaveBeenCalledTimes(closedAll);
  });

  it('a press on the top handle starts the height drag with the press', () => {
    const p = props();
    const { container } = renderInLang('zh', <PanelTabs {...p} />);
    fireEvent.pointerDown(container.querySelector('.panel-tabs > .resize-handle-h')!, { clientY: 300 });
    expect(p.onResizeStart).toHaveBeenCalledOnce();
    expect(vi.mocked(p.onResizeStart).mock.calls[0][0].type).toBe('pointerdown');
  });

});

describe('PanelTabs following the active entry', () => {
  const VIEW = 146;
  const many = (count: number): TabStripEntry[] =>
    Array.from({ length: count }, (_, i) => ({ path: `/d/doc-${i + 1}.md`, name: `doc-${i + 1}.md`, modified: false }));
  const drawn = (container: HTMLElement) => Array.from(container.querySelectorAll<HTMLElement>('.panel-tab'), (el) => el.title);
  const list = (container: HTMLElement) => container.querySelector<HTMLElement>('.panel-tabs-list')!;

  // The list's view; the element's own layout gives none here.
  beforeEach(() => {
    Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => VIEW });
  });
  afterEach(() => {
    Reflect.deleteProperty(HTMLElement.prototype, 'clientHeight');
  });

  it.each<[string, number, boolean]>([
    ['80 entries, all drawn', 80, false],
    ['a list under the bound, all drawn', WINDOW_FROM - 1, false],
    ['a list at the bound, only the entries near its view drawn', WINDOW_FROM, true],
    ['20,000 entries, only the entries near its view drawn', 20_000, true],
  ])('%s: the active last entry is scrolled into view', (_name, count, windowed) => {
    const tabs = many(count);
    const active = tabs[count - 1].path;
    const { container } = renderInLang('zh', <PanelTabs {...props({ tabs, activePath: active })} />);
    expect(list(container).scrollTop).toBe(count * PANEL_TAB_HEIGHT - VIEW);
    expect(container.querySelector('.panel-tab.active')?.getAttribute('title')).toBe(active);
    const titles = drawn(container);
    if (windowed) {
      expect(titles.length).toBeLessThan(40);
      expect(titles).toEqual(tabs.slice(count - titles.length).map((tab) => tab.path));
    } else {
      expect(titles).toEqual(tabs.map((tab) => tab.path));
    }
  });

  it('moves the list the least when the active entry changes, and not when other entries close', () => {
    const tabs = many(300);
    const p = props({ tabs, activePath: tabs[299].path });
    const { container, rerender } = renderInLang('zh', <PanelTabs {...p} />);
    rerender(<PanelTabs {...p} activePath="/d/doc-1.md" />);
    expect(list(container).scrollTop).toBe(0);
    rerender(<PanelTabs {...p} activePath="/d/doc-10.md" />);
    expect(list(container).scrollTop).toBe(10 * PANEL_TAB_HEIGHT - VIEW);
    expect(drawn(container)).toContain('/d/doc-10.md');

    // The user scrolls down the list and closes an entry there.
    list(container).scrollTop = 200 * PANEL_TAB_HEIGHT;
    fireEvent.scroll(list(container));
    expect(drawn(container)).toContain('/d/doc-201.md');
    rerender(<PanelTabs {...p} tabs={tabs.filter((tab) => tab.path !== '/d/doc-202.md')} activePath="/d/doc-10.md" />);
    expect(list(container).scrollTop).toBe(200 * PANEL_TAB_HEIGHT);
    expect(drawn(container)).not.toContain('/d/doc-202.md');
  });
});
