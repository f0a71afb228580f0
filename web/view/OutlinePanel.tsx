// The headings of the shown document in the outline column, with a filter
// field above them. It keeps no state: the root holds the list and the filter.
// A long outline (a document of thousands of headings) draws only the entries
// near the view: drawing a hundred thousand held the page for minutes.

import { memo, useMemo, useRef, type Ref } from 'react';
import { hasTextSelection } from '../base/chrome';
import { useI18n } from '../base/i18n';
import { useListWindow } from '../base/listWindow';
import { queryOf } from '../tree/filterTree';
import { HighlightMatch } from '../tree/HighlightMatch';
import { rowsShape } from '../tree/rows';
import '../tree/tree.css';
import './outline.css';
import type { OutlineItem } from './types';

export interface OutlinePanelProps {
  items: readonly OutlineItem[];
  /** Scrolls the heading with this id to the top of the document. */
  onJump: (id: string) => void;
  filter?: string;
  filterInputRef?: Ref<HTMLInputElement>;
  /** Without it there is no filter field. */
  onFilterChange?: (text: string) => void;
}

/** Height of one entry, as outline.css sets it. */
export const OUTLINE_ROW_PX = 27;

const OUTLINE_ROWS = rowsShape('.outline-top');

/** The left indent of a heading's entry: 6 px for h1, 12 px more for each level below. */
export function outlineIndent(level: number): number {
  return 6 + 12 * (level - 1);
}

export const OutlinePanel = memo(function OutlinePanel({
  items,
  onJump,
  filter = '',
  filterInputRef,
  onFilterChange,
}: OutlinePanelProps) {
  const { t } = useI18n();
  const needle = queryOf(filter);
  const shown = useMemo(
    () => (needle === '' ? items : items.filter((item) => item.text.toLowerCase().includes(needle))),
    [items, needle],
  );
  const listRef = useRef<HTMLDivElement>(null);
  const track = { count: shown.length, pitch: OUTLINE_ROW_PX, lead: 0 };
  const { span, windowed } = useListWindow(listRef, 'y', track, OUTLINE_ROWS);
  const { first: from, end: to } = span;

  return (
    <nav className="outline">
      {onFilterChange && (
        <input
          ref={filterInputRef}
          className="tree-filter"
          placeholder={t.outline.searchPlaceholder}
          spellCheck={false}
          value={filter}
          onChange={(event) => onFilterChange(event.target.value)}
        />
      )}
      {shown.length === 0 && <div className="tree-empty">{needle === '' ? t.outline.empty : t.outline.noMatch}</div>}
      {windowed && <div ref={listRef} className="outline-spacer" style={{ height: from * OUTLINE_ROW_PX }} />}
      {shown.slice(from, to).map((item, offset) => (
        <div
          key={item.id || `#${from + offset}`}
          className="outline-item"
          style={{ paddingLeft: outlineIndent(item.level) }}
          title={item.text}
          // A click that ends a text selection only selects.
          onClick={() => {
            if (!hasTextSelection() && item.id) onJump(item.id);
          }}
        >
          {needle === '' ? item.text || t.outline.untitled : <HighlightMatch name={item.text} query={filter} />}
        </div>
      ))}
      {windowed && <div className="outline-spacer" style={{ height: (shown.length - to) * OUTLINE_ROW_PX }} />}
    </nav>
  );
});
