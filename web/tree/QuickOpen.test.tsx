import { cleanup, fireEvent } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Lang } from '../base/messages';
import { renderInLang } from '../base/testLang';
import type { FileNode } from '../base/types';
import { QuickOpen } from './QuickOpen';
import { pointerMoved } from './quickOpen';

const file = (path: string): FileNode => ({ name: path.slice(path.lastIndexOf('/') + 1), path, isDir: false, children: [] });
const FILES = ['/w/c.md', '/w/a.md', '/w/sub/b.md'].map(file);

// jsdom lays nothing out and has no scrolling; the calls show what is brought into view.
const scrolled: Element[] = [];
beforeEach(() => {
  scrolled.length = 0;
  Element.prototype.scrollIntoView = function (this: Element) {
    scrolled.push(this);
  };
});
afterEach(cleanup);

function open(files: FileNode[] = FILES, lang: Lang = 'en') {
  const onClose = vi.fn();
  const onOpen = vi.fn();
  renderInLang(lang, <QuickOpen files={files} onClose={onClose} onOpen={onOpen} />);
  const input = document.querySelector<HTMLInputElement>('.quickopen-backdrop > .quickopen > input.quickopen-input')!;
  const rows = () => Array.from(document.querySelectorAll('.quickopen-list > .quickopen-item'));
  const active = () => document.querySelector('.quickopen-item.active .quickopen-name')?.textContent;
  const press = (key: string) => fireEvent.keyDown(input, { key });
  return { onClose, onOpen, input, rows, active, press };
}

describe('QuickOpen', () => {
  it.each<[Lang, string, string]>([
    ['en', 'Type a file name, Enter to open, Esc to close', 'No matching files'],
    ['zh', '输入文件名搜索，回车打开，Esc 关闭', '没有匹配的文件'],
  ])('in %s focuses an empty query, lists the files by name and says when nothing matches', (lang, placeholder, noMatch) => {
    const { input, rows, active } = open(FILES, lang);
    expect(document.activeElement).toBe(input);
    expect(input.value).toBe('');
    expect(input.placeholder).toBe(placeholder);
    expect(input.getAttribute('spellcheck')).toBe('false');
    expect(rows().map((row) => [row.querySelector('.quickopen-name')!.textContent, row.querySelector('.quickopen-path')!.textContent, row.getAttribute('title')])).toEqual([
      ['a.md', '/w/a.md', '/w/a.md'],
      ['b.md', '/w/sub/b.md', '/w/sub/b.md'],
      ['c.md', '/w/c.md', '/w/c.md'],
    ]);
    expect(active()).toBe('a.md');
    fireEvent.change(input, { target: { value: 'zzz' } });
    expect(rows()).toHaveLength(0);
    expect(document.querySelector('.quickopen-list > .tree-empty')?.textContent).toBe(noMatch);
  });

  it('moves the selection with the arrows within the list, brings it into view and opens it with Enter', () => {
    const { press, active, onOpen, rows } = open();
    press('ArrowUp');
    expect(active()).toBe('a.md');
    press('ArrowDown');
    press('ArrowDown');
    expect(active()).toBe('c.md');
    expect(scrolled.at(-1)).toBe(rows()[2]);
    press('ArrowDown');
    expect(active()).toBe('c.md');
    press('ArrowUp');
    expect(active()).toBe('b.md');
    expect(scrolled.at(-1)).toBe(rows()[1]);
    press('Enter');
    expect(onOpen).toHaveBeenCalledExactlyOnceWith('/w/sub/b.md');
  });

  it('goes back to the first result when the query changes', () => {
    const { input, press, active } = open();
    press('ArrowDown');
    fireEvent.change(input, { target: { value: '.md' } });
    expect(active()).toBe('a.md');
  });

  it('cancels the default of the keys it handles and leaves others alone', () => {
    const { input, onClose } = open();
    const cancelled = (key: string) => !fireEvent.keyDown(input, { key });
    expect(['ArrowDown', 'ArrowUp', 'Enter', 'Escape'].map(cancelled)).toEqual([true, true, true, true]);
    expect(onClose).toHaveBeenCalledOnce();
    expect(['a', 'Tab', 'Home'].map(cancelled)).toEqual([false, false, false]);
  });

  it('does nothing on Enter or the arrows with no results', () => {
    const { input, press, onOpen } = open();
    fireEvent.change(input, { target: { value: 'zzz' } });
    press('ArrowDown');
    press('Enter');
    expect(onOpen).not.toHaveBeenCalled();
  });

  it('selects a row under the pointer, opens a clicked one, and closes on a press on the backdrop only', () => {
    const { rows, active, onOpen, onClose, input } = open();
    fireEvent.mouseMove(rows()[2], { clientX: 50, clientY: 80, movementY: 6 });
    expect(active()).toBe('c.md');
    expect(scrolled).toEqual([]);
    fireEvent.click(rows()[1]);
    expect(onOpen).toHaveBeenCalledExactlyOnceWith('/w/sub/b.md');
    fireEvent.mouseDown(input);
    fireEvent.mouseDown(document.querySelector('.quickopen')!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector('.quickopen-backdrop')!);
    expect(onClose).toHaveBeenCalledOnce();
  });

  // A pointer at rest over the list, the rows scrolling beneath it with each
  // key: the page is told of the pointer again at the same place, over a new
  // row each time, and the keyboard's selection must hold.
  it('keeps the keyboard\'s selection while rows pass under a resting pointer; real movement selects', () => {
    const files = Array.from({ length: 60 }, (_, i) => file(`/w/f${String(i).padStart(2, '0')}.md`));
    const { rows, active, press, onOpen } = open(files);
    // What the web view sends for the pointer over a row: it is over it, then it moves there.
    const pointerOver = (row: Element, at: { clientX: number; clientY: number }) => {
      fireEvent.mouseOver(row, at);
      fireEvent.mouseMove(row, at);
    };
    const rest = { clientX: 120, clientY: 160 };
    pointerOver(rows()[3], rest);
    for (let i = 1; i <= 25; i++) {
      press('ArrowDown');
      pointerOver(rows()[Math.min(3 + i, 49)], rest);
    }
    expect(active()).toBe('f25.md');
    press('Enter');
    expect(onOpen).toHaveBeenCalledExactlyOnceWith('/w/f25.md');
    pointerOver(rows()[10], { clientX: 120, clientY: 161 });
    expect(active()).toBe('f10.md');
  });
});

describe('pointerMoved', () => {
  // [case, last seen, event, moved]
  it.each<[string, { x: number; y: number } | null, { clientX: number; clientY: number; movementX?: number; movementY?: number }, boolean]>([
    ['the first event, at rest', null, { clientX: 5, clientY: 9 }, false],
    ['the first event, with movement', null, { clientX: 5, clientY: 9, movementX: 0, movementY: 3 }, true],
    ['again at the same place', { x: 5, y: 9 }, { clientX: 5, clientY: 9, movementX: 0, movementY: 0 }, false],
    ['elsewhere, no movement told', { x: 5, y: 9 }, { clientX: 5, clientY: 10 }, true],
    ['at the same place, movement told', { x: 5, y: 9 }, { clientX: 5, clientY: 9, movementX: -2 }, true],
  ])('%s: %j then %j moved: %s', (_case, last, event, want) => {
    expect(pointerMoved(last, event)).toBe(want);
  });
});
