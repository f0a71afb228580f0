import { queryOf } from './filterTree';

/** A name with the first occurrence of the query marked. */
export function HighlightMatch({ name, query }: { name: string; query: string }) {
  const q = queryOf(query);
  const at = q === '' ? -1 : name.toLowerCase().indexOf(q);
  if (at < 0) return <>{name}</>;
  return (
    <>
      {name.slice(0, at)}
      <mark className="filter-mark">{name.slice(at, at + q.length)}</mark>
      {name.slice(at + q.length)}
    </>
  );
}
