// The editor's keys beside the library's defaults: Control+L selects lines
// there, and Control+Shift+] / [ are left to the window, which switches tabs
// with them everywhere.

import { foldKeymap } from '@codemirror/language';
import { EditorSelection, keymap, type KeyBinding, type SelectionRange, type StateCommand, type Text } from '@uiw/react-codemirror';

/**
 * The range of whole lines that `range` lies on, ending after the last line's
 * break (or at the end of the text); a range that is already exactly such
 * lines grows by the line after them.
 */
function wholeLines(doc: Text, range: SelectionRange): SelectionRange {
  const from = doc.lineAt(range.from).from;
  // A range ending at the start of a line does not take that line in.
  const last = doc.lineAt(!range.empty && range.to > from && doc.lineAt(range.to).from === range.to ? range.to - 1 : range.to);
  const to = Math.min(last.to + 1, doc.length);
  if (range.from !== from || range.to !== to || to === doc.length) return EditorSelection.range(from, to);
  return EditorSelection.range(from, Math.min(doc.lineAt(to).to + 1, doc.length));
}

/** Selects the lines of each selection, and on each further press one line more. */
export const selectLinesOnward: StateCommand = ({ state, dispatch }) => {
  const selection = EditorSelection.create(
    state.selection.ranges.map((range) => wholeLines(state.doc, range)),
    state.selection.mainIndex,
  );
  dispatch(state.update({ selection, scrollIntoView: true, userEvent: 'select' }));
  return true;
};

/** The keys the window keeps for switching tabs, even in the editor. */
const TAB_SWITCH_KEYS = new Set(['Ctrl-Shift-[', 'Ctrl-Shift-]']);

/**
 * The editor's key bindings that replace the setup's fold keys (give the
 * setup `foldKeymap: false`): folding and unfolding all stay, folding at the
 * cursor stays on the gutter.
 */
export const editorKeys = keymap.of([
  { key: 'Ctrl-l', run: selectLinesOnward, preventDefault: true },
  ...foldKeymap.filter((binding: KeyBinding) => binding.key === undefined || !TAB_SWITCH_KEYS.has(binding.key)),
]);
