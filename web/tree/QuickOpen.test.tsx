import { cleanup, fireEvent } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Lang } from '../base/messages';
import { renderInLang } from '../base/testLang';
import type { FileNode } from '../base/types';
import { QuickOpen } from './QuickOpen';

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
    fireEvent.mouseEnter(rows()[2]);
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
});
