import { cleanup, fireEvent } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Lang } from '../base/messages';
import { PanelTabs, type PanelTabsProps } from './PanelTabs';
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

  it('does not scroll to the active entry by itself', () => {
    const scrollIntoView = vi.fn();
    Element.prototype.scrollIntoView = scrollIntoView;
    try {
      const p = props();
      const { rerender } = renderInLang('zh', <PanelTabs {...p} />);
      rerender(<PanelTabs {...p} activePath="/d/a.md" />);
      expect(scrollIntoView).not.toHaveBeenCalled();
    } finally {
      delete (Element.prototype as Partial<Element>).scrollIntoView;
    }
  });
});
