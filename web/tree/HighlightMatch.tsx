import { firstMatch } from '../base/caseless';
import { queryOf } from './filterTree';

/** A name with the first occurrence of the query marked. */
export function HighlightMatch({ name, query }: { name: string; query: string }) {
  const q = queryOf(query);
  const match = q === '' ? null : firstMatch(name, q);
  if (match === null) return <>{name}</>;
  const [start, end] = match;
  return (
    <>
      {name.slice(0, start)}
      <mark className="filter-mark">{name.slice(start, end)}</mark>
      {name.slice(end)}
    </>
  );
}
