// The search bar over the document: marks every match of its text in the
// shown document and steps through them. It exists only while open: closing
// it drops the query and the highlights.

import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useI18n } from '../base/i18n';
import { KEY_BINDINGS, matchesBinding } from '../base/keys';
import {
  clearSearchHighlights,
  countText,
  SEARCH_DELAY_MS,
  searchNeedle,
  startSearch,
  type SearchRun,
  type SearchState,
} from './contentSearch';
import { onContentReplaced } from './pendingText';

export interface ContentSearchProps {
  /** Changes whenever the document or its text changes (the path, ":" and the text shown). */
  contentKey: string;
  onClose: () => void;
}

/** Where the last search stands, with the query it searched for. */
interface Shown extends SearchState {
  query: string;
}

const NOTHING: Shown = { index: 0, total: 0, query: '' };

export function ContentSearch({ contentKey, onClose }: ContentSearchProps) {
  const { t } = useI18n();
  const inputRef = useRef<HTMLInputElement>(null);
  const [query, setQuery] = useState('');
  // The count stays that of the last search until the next one has run.
  const [shown, setShown] = useState<Shown>(NOTHING);
  // Bumped when the view puts new content in place: a render that arrives
  // after the document changed is searched again.
  const [replaced, setReplaced] = useState(0);
  const search = useRef<SearchRun | null>(null);

  useEffect(() => {
    inputRef.current?.focus();
    const stopListening = onContentReplaced(() => setReplaced((n) => n + 1));
    return () => {
      stopListening();
      search.current?.stop();
      search.current = null;
      clearSearchHighlights();
    };
  }, []);

  // Each change of the query or the document restarts the wait.
  useEffect(() => {
    const timer = setTimeout(() => {
      search.current?.stop();
      search.current = startSearch(searchNeedle(query), {
        onChange: (state) => setShown({ ...state, query }),
      });
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [query, contentKey, replaced]);

  const step = (by: 1 | -1) => search.current?.step(by);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
    } else if (matchesBinding(KEY_BINDINGS.previousMatch, event)) {
      event.preventDefault();
      step(-1);
    } else if (matchesBinding(KEY_BINDINGS.nextMatch, event)) {
      event.preventDefault();
      step(1);
    }
  };

  return (
    <div className="content-search">
      <input
        ref={inputRef}
        className="content-search-input"
        placeholder={t.contentSearch.placeholder}
        spellCheck={false}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <span className="content-search-count">{countText(shown, shown.query, t.contentSearch.noResult)}</span>
      <button type="button" className="content-search-btn" title={t.contentSearch.prev} onClick={() => step(-1)}>
        ↑
      </button>
      <button type="button" className="content-search-btn" title={t.contentSearch.next} onClick={() => step(1)}>
        ↓
      </button>
      <button type="button" className="content-search-btn" title={t.contentSearch.close} onClick={onClose}>
        ×
      </button>
    </div>
  );
}
