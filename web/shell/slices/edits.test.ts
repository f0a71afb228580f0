import { describe, expect, it } from 'vitest';
import {
  contentReloaded,
  editorChanged,
  editorFontSize,
  planSave,
  saved,
  setMode,
} from './edits';
import { copyDiffers, lineSeparatorOf } from '../../base/lineEnds';
import { closeNeedsQuestion, initialTabs, newTab, unsavedCopyCount, type TabsState } from './tabs';

// One loaded, active tab of `path` holding `content`, with an optional copy.
function stateWith(path: string, content: string, copy?: string, marked = false): TabsState {
  const tab = { ...newTab(path, 1), content, pending: false };
  return {
    ...initialTabs(),
    tabs: [tab],
    activePath: path,
    editBuffers: new Map(copy === undefined ? [] : [[path, copy]]),
    modifiedPaths: new Set(marked ? [path] : []),
  };
}

const marked = (state: TabsState, path = '/w/a.md') => state.modifiedPaths.has(path);

describe('the mode of the active tab', () => {
  it.each([
    ['a Markdown file', '/w/a.md', 'edit'],
    ['a code file', '/w/x.py', 'edit'],
    ['a picture', '/w/p.png', 'view'],
    ['a PDF', '/w/d.pdf', 'view'],
    ['an office document', '/w/r.docx', 'view'],
  ])('switching %s to edit leaves it in %s', (_case, path, mode) => {
    expect(setMode(stateWith(path, ''), 'edit').tabs[0].mode).toBe(mode);
  });

  it('a switch keeps the copy and the mark, and with no active tab changes nothing', () => {
    const state = stateWith('/w/a.md', 'a', 'ab', true);
    const next = setMode(setMode(state, 'edit'), 'view');
    expect(next.editBuffers).toBe(state.editBuffers);
    expect(next.modifiedPaths).toBe(state.modifiedPaths);
    const none = { ...state, activePath: null };
    expect(setMode(none, 'edit')).toBe(none);
  });
});

describe('a change reported by the editor', () => {
  it.each([
    ['typing marks the document', 'a\nb', undefined, 'a\nbc', true],
    ['typing back to the saved text removes the mark', 'a\nb', 'a\nbc', 'a\nb', false],
    ['"\\r\\n" content typed back removes the mark', 'a\r\nb\r\n', 'a\nbc\n', 'a\nb\n', false],
    ['a lone "\\r" is a line end too', 'a\rb', undefined, 'a\nb', false],
    ['a changed line end is a change', 'a\r\nb', undefined, 'a\n\nb', true],
  ])('%s', (_case, content, before, text, mark) => {
    const next = editorChanged(stateWith('/w/a.md', content, before, before !== undefined), text);
    expect(next.editBuffers.get('/w/a.md')).toBe(text);
    expect(marked(next)).toBe(mark);
  });

  it('a change held back by the editor goes to its own document, also after another tab became active', () => {
    const state = { ...stateWith('/w/a.md', 'a'), activePath: '/w/b.md' };
    const next = editorChanged(state, 'ab', '/w/a.md');
    expect(next.editBuffers.get('/w/a.md')).toBe('ab');
    expect(next.editBuffers.has('/w/b.md')).toBe(false);
    expect(marked(next)).toBe(true);
  });

  it('a change with no active path changes nothing; one whose tab is gone only keeps the copy', () => {
    const state = stateWith('/w/a.md', 'a');
    const none = { ...state, activePath: null };
    expect(editorChanged(none, 'x')).toBe(none);
    const gone = editorChanged({ ...state, tabs: [] }, 'x');
    expect(gone.editBuffers.get('/w/a.md')).toBe('x');
    expect(gone.modifiedPaths).toBe(state.modifiedPaths);
  });

  it('closing asks, and close all counts, only for copies that differ after line ends are made alike', () => {
    const same = stateWith('/w/a.md', 'a\r\nb', 'a\nb');
    const other = stateWith('/w/a.md', 'a\r\nb', 'a\nbc', true);
    expect([closeNeedsQuestion(same, '/w/a.md'), unsavedCopyCount(same)]).toEqual([false, 0]);
    expect([closeNeedsQuestion(other, '/w/a.md'), unsavedCopyCount(other)]).toEqual([true, 1]);
  });
});

describe('line ends', () => {
  it.each([
    ['no line end', 'abc', '\n'],
    ['"\\n"', 'a\nb', '\n'],
    ['"\\r\\n"', 'a\r\nb\r\n', '\r\n'],
    ['a lone "\\r"', 'a\rb', '\r'],
    ['mixed, "\\n" first', 'a\nb\r\nc', '\n'],
    ['mixed, "\\r\\n" first', 'a\r\nb\nc\rd', '\r\n'],
    ['a final "\\r"', 'a\r', '\r'],
  ])('a document with %s is written with its first separator', (_case, content, separator) => {
    expect(lineSeparatorOf(content)).toBe(separator);
  });

  it.each([
    ['"\\n" stays "\\n"', 'a\nb', 'a\nbc\n', 'a\nbc\n'],
    ['"\\r\\n" is kept', 'a\r\nb', 'a\nbc\n', 'a\r\nbc\r\n'],
    ['a lone "\\r" is kept', 'a\rb', 'a\nbc', 'a\rbc'],
    ['a mixed file takes its first', 'a\r\nb\nc', 'a\nb\nc\nd', 'a\r\nb\r\nc\r\nd'],
  ])('a save writes the copy with the document own line ends: %s', (_case, content, copy, written) => {
    expect(planSave(stateWith('/w/a.md', content, copy, true))?.text).toBe(written);
  });

  it.each([
    ['a', 'a', false],
    ['a\r\nb', 'a\nb', false],
    ['a\rb', 'a\nb', false],
    ['a\r\nb', 'a\r\nb', true],
  ])('the copy %j against the content %j differs: %s', (content, copy, differs) => {
    expect(copyDiffers(copy, content)).toBe(differs);
  });
});

describe('saving the active document', () => {
  it('there is nothing to save without an active tab or without a copy', () => {
    const state = stateWith('/w/a.md', 'a', 'b', true);
    expect(planSave({ ...state, activePath: null })).toBeNull();
    expect(planSave({ ...state, tabs: [] })).toBeNull();
    expect(planSave(stateWith('/w/a.md', 'a'))).toBeNull();
  });

  it('a copy equal to the content is still written', () => {
    expect(planSave(stateWith('/w/a.md', 'a', 'a'))).toEqual({ path: '/w/a.md', copy: 'a', text: 'a' });
  });

  it('a finished save drops the copy and the mark and makes the written text the content', () => {
    const state = stateWith('/w/a.md', 'a\r\nb', 'a\nbc', true);
    const next = saved(state, planSave(state)!);
    expect(next.tabs[0].content).toBe('a\r\nbc');
    expect(next.editBuffers.has('/w/a.md')).toBe(false);
    expect(marked(next)).toBe(false);
  });

  it.each([
    ['text typed meanwhile stays as the copy, marked against the written text', ['abcd'], 'abcd', true],
    ['text typed and taken back meanwhile leaves no copy', ['abcd', 'abc'], undefined, false],
  ])('a save answered after more typing: %s', (_case, typed, copy, mark) => {
    const state = stateWith('/w/a.md', 'a', 'abc', true);
    const plan = planSave(state)!;
    const next = saved(typed.reduce((s, text) => editorChanged(s, text), state), plan);
    expect(next.tabs[0].content).toBe('abc');
    expect(next.editBuffers.get('/w/a.md')).toBe(copy);
    expect(marked(next)).toBe(mark);
  });
});

describe('a reload after a change on disk', () => {
  it.each([
    ['no copy: the new content is shown', undefined, false, undefined],
    ['an unmarked copy goes, so the change is shown and not overwritten later', 'old', false, undefined],
    ['a marked copy keeps priority, with its mark', 'mine', true, 'mine'],
  ])('%s', (_case, copy, mark, kept) => {
    const next = contentReloaded(stateWith('/w/a.md', 'old', copy, mark), '/w/a.md', 'new');
    expect(next.tabs[0].content).toBe('new');
    expect(next.editBuffers.get('/w/a.md')).toBe(kept);
    expect(marked(next)).toBe(mark);
  });

  it('a reload for a path with no tab changes nothing', () => {
    const state = stateWith('/w/a.md', 'old', 'old');
    expect(contentReloaded(state, '/w/b.md', 'new')).toBe(state);
  });
});

describe('the editor font size', () => {
  it.each([
    [15, 1, 15],
    [15, 1.1, 17],
    [15, 0.5, 8],
    [12, 1.25, 15],
    [24, 3, 72],
  ])('%d px at zoom %d is %d px, a half rounding up', (size, zoom, px) => {
    expect(editorFontSize(size, zoom)).toBe(px);
  });
});
