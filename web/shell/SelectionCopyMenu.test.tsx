import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { useEffect, useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ShellInternals } from '../base/platform';
import { useSelectionCopyMenu } from './SelectionCopyMenu';

let copied: unknown[];
let rowMenus: number;
let nativeMenus: number;

beforeEach(() => {
  copied = [];
  rowMenus = 0;
  nativeMenus = 0;
  const shell: ShellInternals = {
    invoke: (cmd, args = {}) => {
      if (cmd === 'clipboard.write_text') copied.push(args.text);
      return Promise.resolve(null);
    },
    transformCallback: () => 1,
    unregisterCallback: () => {},
    localFileBase: '',
    windowLabel: 'main',
  };
  window.__TOVRIN_INTERNALS__ = shell;
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
  window.getSelection()?.removeAllRanges();
  delete window.__TOVRIN_INTERNALS__;
});

// A root like the application's: the capture handler on the outermost element,
// a document text, and a tree row with a menu of its own.
function Root() {
  const { onContextMenuCapture, menu } = useSelectionCopyMenu();
  // The editor listens on its own element, outside React's events.
  const editor = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = editor.current!;
    const listener = () => (nativeMenus += 1);
    element.addEventListener('contextmenu', listener);
    return () => element.removeEventListener('contextmenu', listener);
  }, []);
  return (
    <div className="app" onContextMenuCapture={onContextMenuCapture}>
      {menu}
      <p className="markdown-body">第一段 some text</p>
      <div
        className="tree-row"
        onContextMenu={(event) => {
          event.preventDefault();
          rowMenus += 1;
        }}
      >
        row
      </div>
      <div className="elsewhere">elsewhere</div>
      <div className="editor" ref={editor}>
        editor
      </div>
    </div>
  );
}

function selectText(container: HTMLElement) {
  const range = document.createRange();
  range.selectNodeContents(container.querySelector('.markdown-body')!);
  window.getSelection()!.addRange(range);
}

function setup(size = { width: 150, height: 32 }) {
  const view = render(<Root />);
  const measure = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect');
  measure.mockImplementation(() => ({ ...size, x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, toJSON: () => ({}) }) as DOMRect);
  return view;
}

const menuOf = (container: HTMLElement) => container.querySelector<HTMLElement>('.tree-context-menu');

describe('the selection copy menu', () => {
  it.each<[string, boolean, string, boolean, number]>([
    ['nothing selected, on the tree row: the row opens its own menu', false, '.tree-row', false, 1],
    ['nothing selected, elsewhere: nothing opens', false, '.elsewhere', false, 0],
    ['text selected, on the tree row: the copy menu wins', true, '.tree-row', true, 0],
    ['text selected, on the text', true, '.markdown-body', true, 0],
  ])('%s', (_name, withSelection, target, opens, rowMenuCount) => {
    const { container } = setup();
    if (withSelection) selectText(container);
    const notPrevented = fireEvent.contextMenu(container.querySelector(target)!, { clientX: 40, clientY: 50 });
    expect(rowMenus).toBe(rowMenuCount);
    expect(!notPrevented).toBe(opens || rowMenuCount > 0);
    const menu = menuOf(container);
    expect(menu !== null).toBe(opens);
    if (menu) {
      expect(menu.style.left).toBe('40px');
      expect(menu.style.top).toBe('50px');
      const items = menu.querySelectorAll('button.tree-context-item');
      expect(Array.from(items, (b) => b.textContent)).toEqual(['复制选中文字']);
    }
  });

  it.each<[boolean, number]>([
    [false, 1],
    [true, 0],
  ])('with a selection %s, a listener of the page on the editor runs %i times', (withSelection, runs) => {
    const { container } = setup();
    if (withSelection) selectText(container);
    fireEvent.contextMenu(container.querySelector('.editor')!, { clientX: 5, clientY: 5 });
    expect(nativeMenus).toBe(runs);
    expect(menuOf(container) !== null).toBe(withSelection);
  });

  it('copies the text that was selected when it opened, then closes', async () => {
    const { container } = setup();
    selectText(container);
    fireEvent.contextMenu(container.querySelector('.markdown-body')!, { clientX: 5, clientY: 5 });
    window.getSelection()!.removeAllRanges();
    await act(async () => {
      fireEvent.click(container.querySelector('.tree-context-item')!);
    });
    expect(copied).toEqual(['第一段 some text']);
    expect(menuOf(container)).toBeNull();
  });

  it('stays 8 px inside the window near its right and bottom edges', () => {
    const { container } = setup({ width: 150, height: 32 });
    selectText(container);
    fireEvent.contextMenu(container.querySelector('.markdown-body')!, { clientX: 1000, clientY: 760 });
    const menu = menuOf(container)!;
    expect(menu.style.left).toBe(`${1024 - 150 - 8}px`);
    expect(menu.style.top).toBe(`${768 - 32 - 8}px`);
  });

  it.each<[string, (c: HTMLElement) => void, boolean]>([
    ['Escape closes it', () => fireEvent.keyDown(document.body, { key: 'Escape' }), false],
    ['another key does not', () => fireEvent.keyDown(document.body, { key: 'a' }), true],
    ['a press outside closes it', (c) => fireEvent.mouseDown(c.querySelector('.elsewhere')!), false],
    ['a press inside the menu does not', (c) => fireEvent.mouseDown(c.querySelector('.tree-context-item')!), true],
  ])('%s', (_name, act, staysOpen) => {
    const { container } = setup();
    selectText(container);
    fireEvent.contextMenu(container.querySelector('.markdown-body')!, { clientX: 5, clientY: 5 });
    vi.advanceTimersByTime(0);
    act(container);
    expect(menuOf(container) !== null).toBe(staysOpen);
  });

  it('ignores presses until the turn after it opened', () => {
    const { container } = setup();
    selectText(container);
    fireEvent.contextMenu(container.querySelector('.markdown-body')!, { clientX: 5, clientY: 5 });
    fireEvent.mouseDown(container.querySelector('.elsewhere')!);
    expect(menuOf(container)).not.toBeNull();
    vi.advanceTimersByTime(0);
    fireEvent.mouseDown(container.querySelector('.elsewhere')!);
    expect(menuOf(container)).toBeNull();
  });

  it('suppresses the context menu of the menu itself and stops listening once closed', () => {
    const { container } = setup();
    selectText(container);
    fireEvent.contextMenu(container.querySelector('.markdown-body')!, { clientX: 5, clientY: 5 });
    window.getSelection()!.removeAllRanges();
    expect(fireEvent.contextMenu(menuOf(container)!)).toBe(false);
    const removed = vi.spyOn(window, 'removeEventListener');
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(menuOf(container)).toBeNull();
    expect(removed.mock.calls.map(([type]) => type).sort()).toEqual(['keydown', 'mousedown']);
  });
});
