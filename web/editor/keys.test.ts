import { EditorSelection, EditorState, type Transaction } from '@uiw/react-codemirror';
import { describe, expect, it } from 'vitest';
import { selectLinesOnward } from './keys';

/** The selection's ranges as [from, to] after `presses` presses of the line key. */
function afterPresses(doc: string, ranges: ReadonlyArray<readonly [number, number]>, presses: number): number[][] {
  let state = EditorState.create({
    doc,
    selection: EditorSelection.create(ranges.map(([from, to]) => EditorSelection.range(from, to))),
    extensions: EditorState.allowMultipleSelections.of(true),
  });
  for (let i = 0; i < presses; i++) {
    selectLinesOnward({ state, dispatch: (tr: Transaction) => (state = tr.state) });
  }
  return state.selection.ranges.map((range) => [range.anchor, range.head]);
}

describe('the line key in the editor', () => {
  const TEXT = 'a\nbb\nccc\n';
  it.each([
    // text, selection ranges as [anchor, head], presses, ranges after as [anchor, head]
    ['a caret selects its line with its break', TEXT, [[3, 3]], 1, [[2, 5]]],
    ['a second press takes the next line in', TEXT, [[3, 3]], 2, [[2, 9]]],
    ['at the end of the text a press changes nothing', TEXT, [[3, 3]], 3, [[2, 9]]],
    ['the last line without a break ends at the end of the text', 'a\nbb', [[3, 3]], 2, [[2, 4]]],
    ['an empty line is a line', 'a\n\nb', [[2, 2]], 2, [[2, 4]]],
    ['a selection over parts of two lines takes both whole', TEXT, [[4, 1]], 1, [[0, 5]]],
    ['whole lines selected already grow by one', TEXT, [[0, 2]], 1, [[0, 5]]],
    ['each caret takes its own line', TEXT, [[0, 0], [6, 6]], 1, [[0, 2], [5, 9]]],
  ] as const)('%s', (_, doc, ranges, presses, expected) => {
    expect(afterPresses(doc, ranges, presses)).toEqual(expected);
  });
});
