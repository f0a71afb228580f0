import { describe, expect, it } from 'vitest';
import {
  changedOnDisk,
  contentReloaded,
  copyOfWritten,
  editorChanged,
  editorFontSize,
  planSave,
  saved,
  setMode,
  type SavePlan,
} from './edits';
import { copyDiffers, lineSeparatorOf } from '../../base/lineEnds';
import { closeNeedsQuestion, initialTabs, newTab, unsavedCopyCount, type Tab, type TabsState } from './tabs';

// One loaded, active tab of `path` holding `content`, with an optional copy;
// the file was read with identity "read".
function stateWith(path: string, content: string, copy?: string, marked = false, tab: Partial<Tab> = {}): TabsState {
  return {
    ...initialTabs(),
    tabs: [{ ...newTab(path, 1), content, pending: false, identity: 'read', ...tab }],
    activePath: path,
    editBuffers: new Map(copy === undefined ? [] : [[path, copy]]),
    copyBases: new Map(copy === undefined ? [] : [[path, 'read']]),
    modifiedPaths: new Set(marked ? [path] : []),
  };
}

const marked = (state: TabsState, path = '/w/a.md') => state.modifiedPaths.has(path);

// The plan of a save that is due (not refused).
function plan(state: TabsState): SavePlan {
  const planned = planSave(state);
  if (planned === null || 'refused' in planned) throw new Error('no save is due');
  return planned;
}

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
    expect(plan(stateWith('/w/a.md', content, copy, true)).text).toBe(written);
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

describe('the text of a save cut short', () => {
  it.each([
    ['"\\n" line ends', 'a\nb\n', 'a\nb\n'],
    ['"\\r\\n" line ends', 'a\r\nb\r\n', 'a\nb\n'],
    ['lone "\\r" line ends', 'a\rb', 'a\nb'],
    ['a byte-order mark', '\uFEFFa\r\n', 'a\n'],
    ['a byte-order mark further in, which is text', 'a\uFEFF', 'a\uFEFF'],
  ])('with %s becomes the copy the editor would hold', (_case, written, copy) => {
    expect(copyOfWritten(written)).toBe(copy);
    // Saved again in a document of the same line ends and mark, it is the bytes written.
    const tab = { content: written.replace(/^\uFEFF/, ''), bom: written.startsWith('\uFEFF') };
    expect(plan(stateWith('/w/a.md', tab.content, copy, true, { bom: tab.bom })).written).toBe(written);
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
    expect(planSave(stateWith('/w/a.md', 'a', 'a'))).toEqual({ path: '/w/a.md', copy: 'a', text: 'a', written: 'a', expected: 'read' });
  });

  it.each([
    ['only the start of its file is loaded: refused', { cut: true }, { refused: { code: 'saveCut' } }],
    ['its bytes are not UTF-8: refused', { notUtf8: true }, { refused: { code: 'saveNotUtf8' } }],
    ['both: refused as cut', { cut: true, notUtf8: true }, { refused: { code: 'saveCut' } }],
    ['the file began with a BOM: it is written back, the content stays without it', { bom: true }, { text: 'ab\n', written: '\uFEFFab\n' }],
    ['a plain UTF-8 file: written as the text', {}, { text: 'ab\n', written: 'ab\n' }],
  ])('a save of a marked copy when %s', (_case, tab, want) => {
    expect(planSave(stateWith('/w/a.md', 'a\n', 'ab\n', true, tab))).toMatchObject(want);
  });

  it('a finished save drops the copy and the mark and makes the written text the content, from the file as written', () => {
    const state = stateWith('/w/a.md', 'a\r\nb', 'a\nbc', true, { bom: true });
    const next = saved(state, plan(state), 'written');
    expect(next.tabs[0]).toMatchObject({ content: 'a\r\nbc', identity: 'written', bom: true });
    expect(next.editBuffers.has('/w/a.md')).toBe(false);
    expect(next.copyBases.has('/w/a.md')).toBe(false);
    expect(marked(next)).toBe(false);
  });

  it.each([
    ['text typed meanwhile stays as the copy, marked against the written text', ['abcd'], 'abcd', true],
    ['text typed and taken back meanwhile leaves no copy', ['abcd', 'abc'], undefined, false],
  ])('a save answered after more typing: %s', (_case, typed, copy, mark) => {
    const state = stateWith('/w/a.md', 'a', 'abc', true);
    const planned = plan(state);
    const next = saved(typed.reduce((s, text) => editorChanged(s, text), state), planned, 'written');
    expect(next.tabs[0].content).toBe('abc');
    expect(next.editBuffers.get('/w/a.md')).toBe(copy);
    expect(marked(next)).toBe(mark);
    // What stays is a copy of the text written: the next save may write over that file unasked.
    if (copy !== undefined) expect(plan(next).expected).toBe('written');
  });

  it('tells a refusal for a change on disk from other failures', () => {
    expect([{ code: 'fileChanged' }, { code: 'writeFailed' }, 'fileChanged', null].map(changedOnDisk)).toEqual([
      true,
      false,
      false,
      false,
    ]);
  });
});

describe('the file a copy may be written over unasked', () => {
  // Steps on the state of a file read as "v1" with no copy yet.
  type Step = (state: TabsState) => TabsState;
  const type = (text: string): Step => (state) => editorChanged(state, text);
  const reload = (content: string, identity: string): Step => (state) =>
    contentReloaded(
      { ...state, tabs: state.tabs.map((tab) => ({ ...tab, content, identity })) },
      '/w/a.md',
      content,
    );
  const save = (identity: string): Step => (state) => saved(state, plan(state), identity);

  it.each([
    ['a new copy: the file it was read from', [type('a!')], 'v1'],
    ['a copy edited further: still that file', [type('a!'), type('a!!')], 'v1'],
    ['a marked copy after the file changed and was read again: still the file it started from, so the save asks', [type('a!'), reload('b', 'v2')], 'v1'],
    ['an unmarked copy is dropped on such a reload; the next copy starts from the new file', [type('a'), reload('b', 'v2'), type('b!')], 'v2'],
    ['a copy typed back to the reloaded content: that file (nothing of it would be lost)', [type('a!'), reload('b', 'v2'), type('b')], 'v2'],
    ['after a save by the program: the file as it wrote it, so the next save does not ask', [type('a!'), save('w1'), type('a!?')], 'w1'],
    ['after a save and its own change read back: still the file as written', [type('a!'), save('w1'), reload('a!', 'w1'), type('a!?')], 'w1'],
  ])('%s', (_case, steps, expected) => {
    const start = stateWith('/w/a.md', 'a', undefined, false, { identity: 'v1' });
    expect(plan(steps.reduce((state, step) => step(state), start)).expected).toBe(expected);
  });

  it('a copy whose file is not known is saved only after asking', () => {
    // Reported after its tab had gone (replaced in place), then opened again.
    const gone = editorChanged({ ...stateWith('/w/a.md', 'a'), tabs: [] }, 'a!', '/w/a.md');
    const reopened = { ...gone, tabs: stateWith('/w/a.md', 'a', undefined, false, { identity: 'v1' }).tabs };
    expect(plan(reopened).expected).toBe('');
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
