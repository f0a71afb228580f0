import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';
import { renderInLang } from '../base/testLang';
import type { FileNode } from '../base/types';
import { FileTree, type FileTreeProps } from './FileTree';
import { filterTree, queryOf } from './filterTree';
import { HighlightMatch } from './HighlightMatch';
import { stemRange } from './RenameField';
import { UNMEASURED_VIEW } from '../base/listWindow';
import { flattenRows, OVERSCAN_ROWS, ROW_HEIGHT_PX, WINDOWED_FROM_ROWS } from './rows';

const file = (path: string): FileNode => ({ name: path.slice(path.lastIndexOf('/') + 1), path, isDir: false, children: [] });
const dir = (path: string, children: FileNode[]): FileNode => ({ ...file(path), isDir: true, children });

// /w: area/{notes.txt, sub/deep.md}, docs/{docs-old.md, x.md}, README.md
const TREE: FileNode[] = [
  dir('/w/area', [file('/w/area/notes.txt'), dir('/w/area/sub', [file('/w/area/sub/deep.md')])]),
  dir('/w/docs', [file('/w/docs/docs-old.md'), file('/w/docs/x.md')]),
  file('/w/README.md'),
];

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__TOVRIN_INTERNALS__;
});

function draw(props: Partial<FileTreeProps> = {}) {
  const calls: string[] = [];
  const all: FileTreeProps = {
    nodes: TREE,
    expandedDirs: new Set(),
    onFilterChange: (text) => calls.push(`filter ${text}`),
    onToggleDir: (path) => calls.push(`toggle ${path}`),
    onOpenFile: (path) => calls.push(`open ${path}`),
    onDeleteFile: (path) => calls.push(`delete ${path}`),
    onRenameFile: (path, name) => calls.push(`rename ${path} ${name}`),
    ...props,
  };
  const view = renderInLang('en', <FileTree {...all} />);
  const rows = () => [...view.container.querySelectorAll('.tree-row')];
  const rowOf = (name: string) =>
    rows().find((row) => (row.querySelector('.tree-name')?.textContent ?? row.querySelector('input')?.defaultValue) === name)!;
  return { view, calls, rows, rowOf, names: () => rows().map((row) => row.querySelector('.tree-name')?.textContent) };
}

describe('filtering and marking', () => {
  // [typed filter, names of the rows shown, marked parts]
  it.each<[string, string[], string[]]>([
    ['', ['area', 'docs', 'README.md'], []],
    ['   ', ['area', 'docs', 'README.md'], []],
    [' Rea ', ['area', 'notes.txt', 'sub', 'deep.md', 'README.md'], ['rea', 'REA']],
    ['docs', ['docs', 'docs-old.md', 'x.md'], ['docs', 'docs']],
    ['old', ['docs', 'docs-old.md'], ['old']],
    ['DEEP', ['area', 'sub', 'deep.md'], ['deep']],
    ['zzz', [], []],
  ])('the filter %j shows %j', (filter, shown, marked) => {
    const { view, names } = draw({ filter });
    expect(names()).toEqual(shown);
    expect([...view.container.querySelectorAll('mark.filter-mark')].map((m) => m.textContent)).toEqual(marked);
  });

  it('keeps the input as it was and only the first occurrence is marked', () => {
    const before = JSON.stringify(TREE);
    expect(filterTree(TREE, 'old')[0].children).toHaveLength(1);
    expect(JSON.stringify(TREE)).toBe(before);
    expect(queryOf('  MiX ')).toBe('mix');
  });

  // Letters whose lower case is longer (İ lower-cases to i and a combining
  // dot) must not shift the mark onto the letters after the match.
  // [name, typed filter, drawn]
  it.each([
    ['banana', ' AN ', 'b<mark class="filter-mark">an</mark>ana'],
    ['İstanbul.md', 'stan', 'İ<mark class="filter-mark">stan</mark>bul.md'],
    ['İstanbul.md', 'İST', '<mark class="filter-mark">İst</mark>anbul.md'],
    ['İİ İ-notes.md', 'notes', 'İİ İ-<mark class="filter-mark">notes</mark>.md'],
    ['İstanbul.md', 'x', 'İstanbul.md'],
  ])('marks %j for the filter %j as %j', (name, filter, want) => {
    const { container } = renderInLang('en', <HighlightMatch name={name} query={filter} />);
    expect(container.innerHTML).toBe(want);
  });

  // A name's direction controls are drawn as visible marks and a right-to-left
  // name is set apart, while the mark of the filter stays on the letters that
  // matched. [name, typed filter, the name as drawn, tooltip]
  it.each([
    ['evil\u202Egpj.md', 'gpj', 'evil[U+202E]<mark class="filter-mark">gpj</mark>.md', '/w/evil[U+202E]gpj.md'],
    ['evil\u202Egpj.md', 'L\u202EG', 'evi<mark class="filter-mark">l[U+202E]g</mark>pj.md', '/w/evil[U+202E]gpj.md'],
    ['a\u2066b\u2069c\u200F.md', 'c', 'a[U+2066]b[U+2069]<mark class="filter-mark">c</mark>[U+200F].md', '/w/a[U+2066]b[U+2069]c[U+200F].md'],
    ['שלום.md', 'md', '\u2068שלום.<mark class="filter-mark">md</mark>\u2069', '/w/\u2068שלום.md\u2069'],
    ['evil\u202Egpj.md', '', 'evil[U+202E]gpj.md', '/w/evil[U+202E]gpj.md'],
  ])('a row named %j under the filter %j draws %j', (name, filter, drawn, tooltip) => {
    const { view } = draw({ nodes: [file('/w/' + name)], filter });
    const shown = view.container.querySelector<HTMLElement>('.tree-name')!;
    expect([shown.innerHTML, shown.title]).toEqual([drawn, tooltip]);
  });

  it('while filtering shows every folder open, and a click still toggles the remembered set', () => {
    const { rows, rowOf, calls } = draw({ filter: 'rea' });
    const arrows = rows().map((row) => (row.querySelector('.tree-arrow') as SVGElement | null)?.style.transform ?? null);
    expect(arrows).toEqual(['rotate(90deg)', null, 'rotate(90deg)', null, null]);
    fireEvent.click(rowOf('area'));
    expect(calls).toEqual(['toggle /w/area']);
    expect(rowOf('notes.txt')).toBeDefined();
  });
});

describe('rows', () => {
  it('indent by depth, turn the arrow of an open folder, and mark only the active file', () => {
    const { rows, rowOf } = draw({ expandedDirs: new Set(['/w/area']), currentFile: '/w/area/notes.txt' });
    const paddings = rows().map((row) => (row as HTMLElement).style.paddingLeft);
    expect(paddings).toEqual(['8px', '22px', '22px', '8px', '8px']);
    expect((rowOf('area').querySelector('.tree-arrow') as SVGElement).style.transform).toBe('rotate(90deg)');
    expect((rowOf('sub').querySelector('.tree-arrow') as SVGElement).style.transform).toBe('');
    expect(rowOf('notes.txt').querySelector('.tree-arrow-placeholder')).not.toBeNull();
    expect(rows().filter((row) => row.classList.contains('active')).map((r) => r.textContent)).toEqual(['notes.txt']);
    expect(rowOf('area').querySelector('.tree-name')?.getAttribute('title')).toBe('/w/area');
  });

  it('a folder row is never active, even at the current path', () => {
    const { rowOf } = draw({ currentFile: '/w/docs' });
    expect(rowOf('docs').classList.contains('active')).toBe(false);
  });

  it('a primary click activates a folder or a file, but not another button nor the click that ends a text selection', () => {
    const { rowOf, calls } = draw();
    fireEvent.click(rowOf('docs'));
    fireEvent.click(rowOf('README.md'));
    fireEvent.click(rowOf('README.md'), { button: 2 });
    const text = rowOf('README.md').querySelector('.tree-name')!.firstChild!;
    const range = document.createRange();
    range.setStart(text, 0);
    range.setEnd(text, 3);
    window.getSelection()!.addRange(range);
    fireEvent.click(rowOf('README.md'));
    window.getSelection()!.removeAllRanges();
    expect(calls).toEqual(['toggle /w/docs', 'open /w/README.md']);
  });

  // A double click on the blank part of a row selects no word, so only the
  // click count tells its second click apart.
  // [row, click counts of the presses, calls]
  it.each<[string, number[], string[]]>([
    ['docs', [1], ['toggle /w/docs']],
    ['docs', [1, 2], ['toggle /w/docs']],
    ['docs', [1, 2, 3], ['toggle /w/docs']],
    ['docs', [1, 1], ['toggle /w/docs', 'toggle /w/docs']],
    ['README.md', [1, 2], ['open /w/README.md']],
  ])('presses on %s with click counts %j call %j', (name, counts, want) => {
    const { rowOf, calls } = draw();
    for (const detail of counts) fireEvent.click(rowOf(name), { detail });
    expect(calls).toEqual(want);
  });
});

describe('the row menu', () => {
  const entries = () => [...document.querySelectorAll('.tree-context-menu .tree-context-item')].map((b) => b.textContent);

  it.each([
    ['a folder', 'docs', ['Show in File Manager', 'Copy Path', 'Rename…']],
    ['a file', 'README.md', ['Show in File Manager', 'Copy Path', 'Rename…', 'Move to Trash']],
  ])('offers its entries in order on %s', (_case, name, want) => {
    const { rowOf } = draw();
    fireEvent.contextMenu(rowOf(name), { clientX: 20, clientY: 30 });
    expect(entries()).toEqual(want);
    expect(document.querySelectorAll('.tree-context-sep')).toHaveLength(1);
  });

  it('leaves out rename and the trash when the root offers neither', () => {
    const { rowOf } = draw({ onRenameFile: undefined, onDeleteFile: undefined });
    fireEvent.contextMenu(rowOf('README.md'));
    expect(entries()).toEqual(['Show in File Manager', 'Copy Path']);
  });

  it('performs the chosen entry and closes: reveal, copy, trash', async () => {
    const { rowOf, calls } = draw();
    for (const label of ['Show in File Manager', 'Copy Path', 'Move to Trash']) {
      fireEvent.contextMenu(rowOf('README.md'));
      fireEvent.click(screen.getByText(label));
      expect(document.querySelector('.tree-context-menu')).toBeNull();
    }
    await act(async () => {});
    expect(shell.log).toEqual(['reveal_in_finder /w/README.md', 'clipboard.write_text']);
    expect(calls).toEqual(['delete /w/README.md']);
  });

  it('closes on Escape and on a press outside it, but not on the press that opened it', () => {
    vi.useFakeTimers();
    const { rowOf } = draw();
    fireEvent.contextMenu(rowOf('docs'));
    fireEvent.mouseDown(document.body);
    expect(document.querySelector('.tree-context-menu')).not.toBeNull();
    act(() => vi.advanceTimersByTime(0));
    fireEvent.mouseDown(document.querySelector('.tree-context-item')!);
    expect(document.querySelector('.tree-context-menu')).not.toBeNull();
    fireEvent.mouseDown(document.body);
    expect(document.querySelector('.tree-context-menu')).toBeNull();
    fireEvent.contextMenu(rowOf('docs'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(document.querySelector('.tree-context-menu')).toBeNull();
  });

  it('stays 8 px inside the window near its bottom-right corner', () => {
    vi.stubGlobal('innerWidth', 800);
    vi.stubGlobal('innerHeight', 600);
    const box = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ width: 140, height: 120 } as DOMRect);
    const { rowOf } = draw();
    fireEvent.contextMenu(rowOf('README.md'), { clientX: 790, clientY: 590 });
    const menu = document.querySelector('.tree-context-menu') as HTMLElement;
    expect([menu.style.left, menu.style.top]).toEqual(['652px', '472px']);
    box.mockRestore();
    vi.unstubAllGlobals();
  });
});

describe('renaming in place', () => {
  it.each([
    ['notes.md', 'notes'],
    ['.env', '.env'],
    ['Makefile', 'Makefile'],
    ['archive.tar.gz', 'archive.tar'],
  ])('selects the stem of %s: %s', (name, selected) => {
    const [start, end] = stemRange(name);
    expect(name.slice(start, end)).toBe(selected);
  });

  function startRename(name: string, props: Partial<FileTreeProps> = {}) {
    const drawn = draw(props);
    fireEvent.contextMenu(drawn.rowOf(name));
    fireEvent.click(screen.getByText('Rename…'));
    const field = drawn.view.container.querySelector('.tree-rename-input') as HTMLInputElement;
    return { ...drawn, field };
  }

  it('a row named with a direction control starts its field from the exact name', () => {
    const { field } = startRename('evil[U+202E]gpj.md', { nodes: [file('/w/evil\u202Egpj.md')] });
    expect(field.value).toBe('evil\u202Egpj.md');
  });

  it('a folder gets the same field, focused, with its whole name selected', () => {
    const { field } = startRename('docs');
    expect(document.activeElement).toBe(field);
    expect([field.value, field.selectionStart, field.selectionEnd, field.getAttribute('spellcheck')]).toEqual(['docs', 0, 4, 'false']);
  });

  // [how it ends, typed text, the call made]
  it.each<[string, string, string[]]>([
    ['Enter', '  plan.md  ', ['rename /w/README.md plan.md']],
    ['blur', 'plan.md', ['rename /w/README.md plan.md']],
    ['Enter', '   ', []],
    ['Escape', 'plan.md', []],
  ])('ending with %s after typing %j calls %j, once', (how, text, want) => {
    const { field, calls, view } = startRename('README.md');
    fireEvent.change(field, { target: { value: text } });
    if (how === 'blur') fireEvent.blur(field);
    else fireEvent.keyDown(field, { key: how });
    expect(view.container.querySelector('.tree-rename-input')).toBeNull();
    expect(calls).toEqual(want);
  });

  it('a right-click on a row ends the rename without a call', () => {
    const { rowOf, calls, view } = startRename('README.md');
    fireEvent.contextMenu(rowOf('docs'));
    expect(view.container.querySelector('.tree-rename-input')).toBeNull();
    expect(calls).toEqual([]);
  });
});

describe('empty states', () => {
  // [nodes, filter, open-folder callback given, what shows]
  it.each<[string, FileNode[], string, boolean, string]>([
    ['a filter with no folder open', [], 'x', true, 'No matching files'],
    ['a filter matching nothing', TREE, 'zzz', false, 'No matching files'],
    ['no folder open', [], '', true, 'Open Folder|or drop a folder into the window'],
    ['an open folder with nothing listed', [], '', false, 'No files to show in this folder'],
  ])('%s', (_case, nodes, filter, openFolder, want) => {
    const onOpenFolder = vi.fn();
    const { view } = draw({ nodes, filter, onOpenFolder: openFolder ? onOpenFolder : undefined });
    const shown = [...view.container.querySelectorAll('.tree-empty, .tree-empty-btn, .tree-empty-hint')].map((e) => e.textContent);
    expect(shown.join('|')).toBe(want);
    const button = view.container.querySelector('.tree-empty-btn');
    if (button) fireEvent.click(button);
    expect(onOpenFolder).toHaveBeenCalledTimes(button ? 1 : 0);
  });

  it('the filter box reports every edit and is there only with its callback', () => {
    const { view, calls } = draw({ filter: 'a' });
    const box = view.container.querySelector('.tree-filter') as HTMLInputElement;
    expect([box.value, box.placeholder]).toEqual(['a', 'Search files…']);
    fireEvent.change(box, { target: { value: 'ab' } });
    expect(calls).toEqual(['filter ab']);
    cleanup();
    expect(draw({ onFilterChange: undefined }).view.container.querySelector('.tree-filter')).toBeNull();
  });
});

describe('a long tree', () => {
  const many = (count: number) => Array.from({ length: count }, (_, i) => file(`/big/f${String(i).padStart(5, '0')}.md`));

  it('flattens folders in order, children after their open folder', () => {
    expect(flattenRows(TREE, new Set(['/w/area'])).map((row) => `${row.depth}:${row.node.name}`)).toEqual([
      '0:area',
      '1:notes.txt',
      '1:sub',
      '0:docs',
      '0:README.md',
    ]);
    expect(flattenRows(TREE, undefined)).toHaveLength(8);
  });

  it('draws only the rows near the view, keeping the whole height, and follows the scrolling', () => {
    const nodes = many(WINDOWED_FROM_ROWS + 1000);
    const view = renderInLang('en', (
      <div className="sidebar-tree">
        <FileTree nodes={nodes} />
      </div>
    ));
    const scroller = view.container.querySelector('.sidebar-tree') as HTMLElement;
    const list = view.container.querySelector('.tree-rows') as HTMLElement;
    const spacers = () => [list.firstElementChild, list.lastElementChild].map((e) => (e as HTMLElement).style.height);
    const names = () => [...list.querySelectorAll('.tree-name')].map((e) => e.textContent);
    // Before the view is measured, the rows of a view of the assumed length.
    const first = Math.ceil(UNMEASURED_VIEW / ROW_HEIGHT_PX) + OVERSCAN_ROWS;
    expect(names()).toHaveLength(first);
    expect(spacers()).toEqual(['0px', `${(nodes.length - first) * ROW_HEIGHT_PX}px`]);

    // Scrolled down by 1,000 rows in a view 10 rows high.
    Object.defineProperty(scroller, 'clientHeight', { configurable: true, value: 10 * ROW_HEIGHT_PX });
    vi.spyOn(list, 'getBoundingClientRect').mockReturnValue({ top: -1000 * ROW_HEIGHT_PX } as DOMRect);
    fireEvent.scroll(scroller);
    expect(names()[0]).toBe('f00960.md');
    expect(names()).toHaveLength(90);
    expect(spacers()).toEqual([`${960 * ROW_HEIGHT_PX}px`, `${(nodes.length - 1050) * ROW_HEIGHT_PX}px`]);
  });
});
