// Each key has one owner while the focus is in the editor: the editor's own
// key bindings, or the window's shortcuts, never both. The table says which
// and why; the checks run against the real editor and its real bindings.
import { act, cleanup, render } from '@testing-library/react';
import { EditorView, keymap, type KeyBinding } from '@uiw/react-codemirror';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import Editor from '../../editor/Editor';
import type { AppController } from '../operations';
import { fakeApp } from '../../testing/fakeApp';
import { ACTIONS, registerShortcuts } from './index';

beforeAll(() => {
  // jsdom measures no text; the editor asks for it while it draws its selection.
  Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
});

let stop: (() => void) | undefined;
afterEach(() => {
  stop?.();
  stop = undefined;
  cleanup();
});


type Owner = 'editor' | 'window' | 'nobody';

// Control (standing for Command) with a key, Shift up or down: who acts when
// the focus is in the editor, and why.
const OWNERS: ReadonlyArray<[key: string, shift: boolean, owner: Owner, why: string]> = [
  [']', false, 'editor', 'indents the line; stepping to the next file would leave the document being edited'],
  ['[', false, 'editor', 'unindents the line, for the same reason'],
  [']', true, 'window', 'switches to the next tab, as everywhere else'],
  ['[', true, 'window', 'switches to the tab before'],
  ['f', false, 'editor', "opens the editor's own search, which finds in the text being edited"],
  ['L', true, 'editor', 'selects every occurrence of the selection'],
  ['l', false, 'editor', "selects the line, one more on each press; the go-to-line bar moves the view only"],
  ['s', false, 'window', 'saves: the editor has no binding of its own'],
  ['e', false, 'window', 'switches to view mode'],
  ['w', false, 'window', 'closes the tab'],
  ['o', false, 'window', 'opens a file'],
  ['O', true, 'window', 'opens a folder'],
  ['p', false, 'window', 'quick open'],
  ['T', true, 'window', 'reopens the last closed tab'],
  [',', false, 'window', 'settings'],
  ['=', false, 'window', 'zooms in'],
  ['-', false, 'window', 'zooms out'],
  ['0', false, 'window', 'resets the zoom'],
];

/** Whether the editor has a key binding for Control with `key`, and Shift when `shift` (as on Linux, where Mod is Control). */
function editorBinds(view: EditorView, key: string, shift: boolean): boolean {
  const wanted = `ctrl+${shift ? 'shift+' : ''}${key.toLowerCase()}`;
  const named = (binding: KeyBinding, name: string | undefined, shifted: boolean) => {
    if (name === undefined) return false;
    const parts = name.split(/-(?!$)/);
    const base = parts.pop()!.toLowerCase();
    const modifiers = new Set(parts.map((part) => (part === 'Mod' ? 'ctrl' : part.toLowerCase())));
    if (shifted) modifiers.add('shift');
    return [...modifiers].sort().concat(base).join('+') === wanted && binding.run !== undefined;
  };
  return view.state
    .facet(keymap)
    .flat()
    .some((binding) => {
      const name = binding.linux ?? binding.key;
      return named(binding, name, false) || (binding.shift !== undefined && named(binding, name, true));
    });
}

function editorView(): EditorView {
  return EditorView.findFromDOM(document.querySelector('.cm-editor') as HTMLElement)!;
}

describe('a key pressed in the editor', () => {
  it.each(OWNERS)('Control+%s (Shift %s) belongs to the %s: %s', (key, shift, owner) => {
    render(<Editor value={'# A\n\n  text\n\n## B\n\nmore\n'} filePath="/w/a.ts" theme="light" fontSize={15} onChange={() => {}} />);
    const view = editorView();
    expect(editorBinds(view, key, shift)).toBe(owner === 'editor');

    const app = fakeApp('/w/a.ts', 'edit', [{}, {}]);
    stop = registerShortcuts(app as unknown as AppController);
    const code = key === ']' ? 'BracketRight' : key === '[' ? 'BracketLeft' : undefined;
    // With Shift the bracket keys report their shifted characters.
    const value = shift && code ? (key === ']' ? '}' : '{') : key;
    act(() => {
      view.contentDOM.dispatchEvent(
        new KeyboardEvent('keydown', { key: value, code, ctrlKey: true, shiftKey: shift, bubbles: true, cancelable: true }),
      );
    });
    const windowActed = Object.values(app).some((value) => vi.isMockFunction(value) && value.mock.calls.length > 0);
    expect(windowActed).toBe(owner === 'window');
  });

  it('covers every window shortcut', () => {
    const listed = new Set(OWNERS.map(([key, shift]) => `${key.toLowerCase()}${shift}`));
    for (const action of ACTIONS) {
      const binding = action.shortcut!;
      const shifts = binding.shift === 'any' ? [false, true] : [binding.shift === 'down'];
      // One of the key values of each Shift state is enough.
      const covered = shifts.some((shift) => binding.keys.some((key) => listed.has(`${key.toLowerCase()}${shift}`)));
      expect(covered, action.name).toBe(true);
    }
  });
});
