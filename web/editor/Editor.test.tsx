import { act, cleanup, render } from '@testing-library/react';
import { EditorView } from '@uiw/react-codemirror';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { flushPendingEdits } from '../base/pendingEdits';
import { topLineShown } from '../base/readingLine';
import Editor, { DEFERRED_REPORT_LENGTH, REPORT_DELAY_MS } from './Editor';

beforeAll(() => {
  // jsdom measures no text; the editor asks for it while it draws its selection.
  Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function view(): EditorView {
  return EditorView.findFromDOM(document.querySelector('.cm-editor') as HTMLElement)!;
}

// A change as the user makes it: text put in at the end.
function type(text: string): void {
  act(() => {
    const end = view().state.doc.length;
    view().dispatch({ changes: { from: end, insert: text }, userEvent: 'input.type' });
  });
}

function editor(value: string, onChange: (text: string) => void) {
  return <Editor value={value} filePath="/w/a.md" theme="light" fontSize={17} onChange={onChange} />;
}

describe('the editor', () => {
  it('reports each change with the whole text, and a text from outside replaces its own without a report', () => {
    const onChange = vi.fn();
    const { rerender } = render(editor('a\nb', onChange));
    expect((document.querySelector('.editor-wrap') as HTMLElement).style.fontSize).toBe('17px');
    type('c');
    expect(onChange).toHaveBeenLastCalledWith('a\nbc', '/w/a.md');
    rerender(editor('a\nbc', onChange));
    rerender(editor('new', onChange));
    expect(view().state.doc.toString()).toBe('new');
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('keeps its text, selection and all, when the text from outside differs only in line ends', () => {
    const { rerender } = render(editor('a\nb', vi.fn()));
    act(() => view().dispatch({ selection: { anchor: 1 } }));
    rerender(editor('a\r\nb', vi.fn()));
    expect(view().state.doc.toString()).toBe('a\nb');
    expect(view().state.selection.main.head).toBe(1);
  });

  it.each([
    // the text from outside, where the caret is then
    ['a line put in above the caret', 'new\none\ntwo \u{1F600}\nthree\nfour', 'th|ree'],
    ['a line put in below it', 'one\ntwo \u{1F600}\nthree\nfour\nfive', 'th|ree'],
    ['a line above it changed', 'one\nTWO!\nthree\nfour', 'th|ree'],
    ['its own line changed after it', 'one\ntwo \u{1F600}\nthree and more\nfour', 'th|ree and more'],
    ['a character of two halves above it changed for another', 'one\ntwo \u{1F601}\nthree\nfour', 'th|ree'],
  ])('keeps the caret with its text when a text from outside has %s', (_, text, caret) => {
    const before = 'one\ntwo \u{1F600}\nthree\nfour';
    const { rerender } = render(editor(before, vi.fn()));
    act(() => view().dispatch({ selection: { anchor: before.indexOf('three') + 2 } }));
    rerender(editor(text, vi.fn()));
    const state = view().state;
    const head = state.selection.main.head;
    const line = state.doc.lineAt(head);
    expect(state.doc.toString()).toBe(text);
    expect(line.text.slice(0, head - line.from) + '|' + line.text.slice(head - line.from)).toBe(caret);
  });

  it('reports a long text once for a burst of keys, a moment later, and at once when asked or when it goes away', async () => {
    const onChange = vi.fn();
    const long = 'x'.repeat(DEFERRED_REPORT_LENGTH);
    const { unmount } = render(editor(long, onChange));
    type('1');
    type('2');
    expect(onChange).not.toHaveBeenCalled();
    await act(() => new Promise((resolve) => setTimeout(resolve, REPORT_DELAY_MS + 50)));
    expect(onChange.mock.calls).toEqual([[`${long}12`, '/w/a.md']]);
    type('3');
    flushPendingEdits();
    expect(onChange).toHaveBeenLastCalledWith(`${long}123`, '/w/a.md');
    type('4');
    unmount();
    expect(onChange.mock.calls.map(([text]) => text.slice(-4))).toEqual(['xx12', 'x123', '1234']);
    flushPendingEdits();
    expect(onChange).toHaveBeenCalledTimes(3);
  });

  it('takes the focus when it is made, so that typing goes straight in, and says which line is at its top while it lives', () => {
    const { unmount } = render(editor('a\nb', vi.fn()));
    expect(view().hasFocus).toBe(true);
    expect(document.activeElement).toBe(view().contentDOM);
    expect(topLineShown()).toBe(1);
    unmount();
    expect(topLineShown()).toBeNull();
  });
});
