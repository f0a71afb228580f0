import { firstMatch } from '../base/caseless';
import { queryOf } from './filterTree';

/** The pieces of a text cut at offsets of the text itself, as they are shown. */
export type ShownPieces = (text: string, cuts: readonly number[]) => string[];

/** The text itself, cut at the offsets. */
function asWritten(text: string, cuts: readonly number[]): string[] {
  const pieces: string[] = [];
  let from = 0;
  for (const cut of cuts) {
    pieces.push(text.slice(from, cut));
    from = cut;
  }
  pieces.push(text.slice(from));
  return pieces;
}

/**
 * A name with the first occurrence of the query marked. The match is found in
 * the text itself; `shown` turns the pieces before, in and after it into what
 * is drawn (a file name's visible controls), so the mark stays on the letters
 * that matched.
 */
export function HighlightMatch({ name, query, shown = asWritten }: { name: string; query: string; shown?: ShownPieces }) {
  const q = queryOf(query);
  const match = q === '' ? null : firstMatch(name, q);
  if (match === null) return <>{shown(name, []).join('')}</>;
  const [before, matched, after] = shown(name, match);
  return (
    <>
      {before}
      <mark className="filter-mark">{matched}</mark>
      {after}
    </>
  );
}
