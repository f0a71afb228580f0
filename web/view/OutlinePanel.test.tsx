import { cleanup, fireEvent } from '@testing-library/react';
import { UNMEASURED_VIEW } from '../base/listWindow';
import { OVERSCAN_ROWS, WINDOWED_FROM_ROWS } from '../tree/rows';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Lang } from '../base/messages';
import { renderInLang } from '../base/testLang';
import { OUTLINE_ROW_PX, OutlinePanel } from './OutlinePanel';
import type { OutlineItem } from './types';

afterEach(() => {
  cleanup();
  window.getSelection()?.removeAllRanges();
});

const ITEMS: OutlineItem[] = [
  { id: 'intro', text: 'Introduction', level: 1 },
  { id: 'h-1', text: 'Setting up', level: 2 },
  { id: 'more', text: 'More on the INTRO', level: 3 },
  { id: 'deep', text: 'Deepest', level: 6 },
  { id: 'h-4', text: '', level: 2 },
];

function show(items: readonly OutlineItem[], filter = '', lang: Lang = 'en') {
  const onJump = vi.fn();
  const onFilterChange = vi.fn();
  renderInLang(lang, <OutlinePanel items={items} onJump={onJump} filter={filter} onFilterChange={onFilterChange} />);
  const entries = [...document.querySelectorAll<HTMLElement>('nav.outline > .outline-item')];
  const empty = document.querySelector('nav.outline > .tree-empty')?.textContent ?? null;
  return { onJump, onFilterChange, entries, empty };
}

describe('OutlinePanel', () => {
  it('lists every heading indented by its level, an empty one as untitled', () => {
    const { entries } = show(ITEMS);
    expect(entries.map((entry) => [entry.textContent, entry.style.paddingLeft, entry.title])).toEqual([
      ['Introduction', '6px', 'Introduction'],
      ['Setting up', '18px', 'Setting up'],
      ['More on the INTRO', '30px', 'More on the INTRO'],
      ['Deepest', '66px', 'Deepest'],
      ['(Untitled)', '18px', ''],
    ]);
  });

  it('shows only the headings that contain the filter, in any case, with the first match marked', () => {
    const { entries } = show(ITEMS, '  Intro ');
    expect(entries.map((entry) => entry.innerHTML)).toEqual([
      '<mark class="filter-mark">Intro</mark>duction',
      'More on the <mark class="filter-mark">INTRO</mark>',
    ]);
  });

  it('marks the matched letters of a heading whose lower case is longer', () => {
    const { entries } = show([{ id: 'i', text: 'İstanbul notes', level: 1 }], 'stan');
    expect(entries.map((entry) => entry.innerHTML)).toEqual(['İ<mark class="filter-mark">stan</mark>bul notes']);
  });

  it.each<[string, OutlineItem[], string, Lang, string]>([
    ['a filter without a match', ITEMS, 'zzz', 'en', 'No matching headings'],
    ['a filter without a match', ITEMS, 'zzz', 'zh', '没有匹配的标题'],
    ['a document without headings', [], '', 'en', 'No outline'],
    ['a document without headings', [], '', 'zh', '暂无大纲'],
  ])('with %s says so (%s)', (_case, items, filter, lang, text) => {
    const { entries, empty } = show(items, filter, lang);
    expect(entries).toHaveLength(0);
    expect(empty).toBe(text);
  });

  it('shows untitled in Chinese too', () => {
    expect(show([{ id: 'x', text: '', level: 1 }], '', 'zh').entries[0].textContent).toBe('(无标题)');
  });

  it('hands the filter field\'s text to the root', () => {
    const { onFilterChange } = show(ITEMS, 'in');
    const field = document.querySelector<HTMLInputElement>('nav.outline > input.tree-filter')!;
    expect(field.value).toBe('in');
    expect(field.placeholder).toBe('Search outline…');
    expect(field.getAttribute('spellcheck')).toBe('false');
    fireEvent.change(field, { target: { value: 'int' } });
    expect(onFilterChange).toHaveBeenCalledWith('int');
  });

  it('has no filter field without a way to change the filter', () => {
    renderInLang('en', <OutlinePanel items={ITEMS} onJump={() => {}} />);
    expect(document.querySelector('.tree-filter')).toBeNull();
  });

  it('jumps to a clicked heading, but not while text is selected', () => {
    const { entries, onJump } = show(ITEMS);
    const range = document.createRange();
    range.selectNodeContents(entries[1]);
    window.getSelection()!.addRange(range);
    fireEvent.click(entries[1]);
    expect(onJump).not.toHaveBeenCalled();
    window.getSelection()!.removeAllRanges();
    fireEvent.click(entries[2]);
    expect(onJump).toHaveBeenCalledWith('more');
  });

  // Before the view is measured, the entries of a view of the assumed length.
  const UNMEASURED_ROWS = Math.ceil(UNMEASURED_VIEW / OUTLINE_ROW_PX) + OVERSCAN_ROWS;
  const many = (count: number): OutlineItem[] =>
    Array.from({ length: count }, (_, i) => ({ id: `h${i}`, text: `Heading ${i}`, level: 2 }));

  it('draws only the entries near the view of a long outline, keeping its whole height, and follows the scrolling', () => {
    const items = many(WINDOWED_FROM_ROWS + 1000);
    const onJump = vi.fn();
    renderInLang(
      'en',
      <div className="outline-top">
        <OutlinePanel items={items} onJump={onJump} onFilterChange={() => {}} />
      </div>,
    );
    const scroller = document.querySelector('.outline-top') as HTMLElement;
    const nav = document.querySelector('nav.outline') as HTMLElement;
    const spacers = () => [...nav.querySelectorAll<HTMLElement>(':scope > .outline-spacer')].map((e) => e.style.height);
    const names = () => [...nav.querySelectorAll(':scope > .outline-item')].map((e) => e.textContent);
    expect(names()).toHaveLength(UNMEASURED_ROWS);
    expect(spacers()).toEqual(['0px', `${(items.length - UNMEASURED_ROWS) * OUTLINE_ROW_PX}px`]);

    // Scrolled down by 1,000 entries in a view 10 entries high.
    Object.defineProperty(scroller, 'clientHeight', { configurable: true, value: 10 * OUTLINE_ROW_PX });
    const top = nav.querySelector<HTMLElement>('.outline-spacer')!;
    vi.spyOn(top, 'getBoundingClientRect').mockReturnValue({ top: -1000 * OUTLINE_ROW_PX } as DOMRect);
    fireEvent.scroll(scroller);
    expect(names()[0]).toBe('Heading 960');
    expect(names()).toHaveLength(90);
    expect(spacers()).toEqual([`${960 * OUTLINE_ROW_PX}px`, `${(items.length - 1050) * OUTLINE_ROW_PX}px`]);
    fireEvent.click(nav.querySelectorAll(':scope > .outline-item')[45]);
    expect(onJump).toHaveBeenCalledWith('h1005');
  });

  it.each([
    ['just under', WINDOWED_FROM_ROWS - 1, WINDOWED_FROM_ROWS - 1],
    ['at', WINDOWED_FROM_ROWS, UNMEASURED_ROWS],
    ['just over', WINDOWED_FROM_ROWS + 1, UNMEASURED_ROWS],
  ])('%s the bound, an outline of %i entries draws %i of them', (_name, count, drawn) => {
    const { entries } = show(many(count));
    expect(entries).toHaveLength(drawn);
    const spacers = [...document.querySelectorAll<HTMLElement>('nav.outline > .outline-spacer')].map((e) => e.style.height);
    expect(spacers).toEqual(drawn === count ? [] : ['0px', `${(count - drawn) * OUTLINE_ROW_PX}px`]);
  });

  it('filters the whole of a long outline, and draws every match once they are few', () => {
    const { entries } = show(many(WINDOWED_FROM_ROWS + 1000), 'heading 299');
    const matches = ['Heading 299', ...Array.from({ length: 10 }, (_, i) => `Heading 299${i}`)];
    expect(entries.map((entry) => entry.textContent)).toEqual(matches);
    expect(document.querySelector('.outline-spacer')).toBeNull();
  });
});
