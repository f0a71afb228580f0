// The headings of the shown document in the outline column, with a filter
// field above them. It keeps no state: the root holds the list and the filter.

import type { Ref } from 'react';
import { hasTextSelection } from '../base/chrome';
import { useI18n } from '../base/i18n';
import { queryOf } from '../tree/filterTree';
import { HighlightMatch } from '../tree/HighlightMatch';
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

/** The left indent of a heading's entry: 6 px for h1, 12 px more for each level below. */
export function outlineIndent(level: number): number {
  return 6 + 12 * (level - 1);
}

export function OutlinePanel({ items, onJump, filter = '', filterInputRef, onFilterChange }: OutlinePanelProps) {
  const { t } = useI18n();
  const needle = queryOf(filter);
  const shown = needle === '' ? items : items.filter((item) => item.text.toLowerCase().includes(needle));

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
      {shown.length === 0 ? (
        <div className="tree-empty">{needle === '' ? t.outline.empty : t.outline.noMatch}</div>
      ) : (
        shown.map((item, index) => (
          <div
            key={item.id || `#${index}`}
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
        ))
      )}
    </nav>
  );
}
