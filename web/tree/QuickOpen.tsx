// Quick open: a dialog over the window in which the user types part of a file
// name and opens one of the best-scoring files of the open folder. It is made
// anew each time it is shown, so every showing starts with an empty query.

import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { useI18n } from '../base/i18n';
import { shownName, shownPath } from '../base/shownNames';
import type { FileNode } from '../base/types';
import { pointerMoved, quickOpenResults, type PointerAt } from './quickOpen';
import './quickOpen.css';

export interface QuickOpenProps {
  files: readonly FileNode[];
  onClose: () => void;
  onOpen: (path: string) => void;
}

export function QuickOpen({ files, onClose, onOpen }: QuickOpenProps) {
  const { t } = useI18n();
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  // Where the pointer was last seen: only its own movement selects a row.
  const pointer = useRef<PointerAt | null>(null);
  const results = useMemo(() => quickOpenResults(files, query), [files, query]);

  useEffect(() => inputRef.current?.focus(), []);

  // A selection moved by a key is brought into view; one the pointer made is
  // in view already, and scrolling under the pointer would select another row.
  const moveTo = (index: number) => {
    setSelected(index);
    listRef.current?.children[index]?.scrollIntoView({ block: 'nearest' });
  };

  const onKeyDown = (event: KeyboardEvent) => {
    switch (event.key) {
      case 'Escape':
        event.preventDefault();
        onClose();
        return;
      case 'ArrowDown':
        event.preventDefault();
        moveTo(Math.max(0, Math.min(selected + 1, results.length - 1)));
        return;
      case 'ArrowUp':
        event.preventDefault();
        moveTo(Math.max(selected - 1, 0));
        return;
      case 'Enter':
        event.preventDefault();
        if (results[selected] !== undefined) onOpen(results[selected].path);
        return;
    }
  };

  const onBackdropMouseDown = (event: MouseEvent) => {
    if (event.target === event.currentTarget) onClose();
  };
  // A row looks at the pointer before this, on the way up: it compares with
  // where the pointer was before.
  const onBackdropMouseMove = (event: MouseEvent) => {
    pointer.current = { x: event.clientX, y: event.clientY };
  };
  const onRowMouseMove = (event: MouseEvent, index: number) => {
    if (index !== selected && pointerMoved(pointer.current, event.nativeEvent)) setSelected(index);
  };

  return (
    <div className="quickopen-backdrop" onMouseDown={onBackdropMouseDown} onMouseMove={onBackdropMouseMove}>
      <div className="quickopen" onKeyDown={onKeyDown}>
        <input
          ref={inputRef}
          className="quickopen-input"
          placeholder={t.quickOpen.placeholder}
          spellCheck={false}
          value={query}
          onChange={(event) => {
            setQuery(event.target.value);
            setSelected(0);
          }}
        />
        <div className="quickopen-list" ref={listRef}>
          {results.length === 0 ? (
            <div className="tree-empty">{t.quickOpen.noMatch}</div>
          ) : (
            results.map((file, index) => (
              <div
                key={file.path}
                className={index === selected ? 'quickopen-item active' : 'quickopen-item'}
                title={shownPath(file.path)}
                onMouseMove={(event) => onRowMouseMove(event, index)}
                onClick={() => onOpen(file.path)}
              >
                <span className="quickopen-name">{shownName(file.name)}</span>
                <span className="quickopen-path">
                  <span dir="ltr">{shownPath(file.path)}</span>
                </span>
              </div>
            ))
          )}
        </div>
      </div>
    </div>
  );
}
