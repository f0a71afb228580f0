// The recent items above the side panel's footer: open one again, remove one,
// or clear the list. It holds no state; the footer shows it while its recents
// button is on.

import { useEffect, useRef, type RefObject } from 'react';
import { useI18n } from '../base/i18n';
import { shownName, shownPath } from '../base/shownNames';
import type { RecentItem } from '../base/types';
import './recents.css';

export interface RecentsPopoverProps {
  items: readonly RecentItem[];
  onOpen: (item: RecentItem) => void;
  onRemove: (path: string) => void;
  onClear: () => void;
  onClose: () => void;
  /** The button that shows and hides the popover: its presses are left to it. */
  toggleRef?: RefObject<HTMLElement | null>;
}

const ICON = { fill: 'none', stroke: 'currentColor', 'aria-hidden': true, focusable: false } as const;

function ItemIcon({ isFolder }: { isFolder: boolean }) {
  return (
    <svg className="recents-icon" width={13} height={13} viewBox="0 0 16 16" strokeWidth={1.3} {...ICON}>
      <path
        d={
          isFolder
            ? 'M1.5 4.5 A1 1 0 0 1 2.5 3.5 H6 L7.5 5 H13.5 A1 1 0 0 1 14.5 6 V11.5 A1 1 0 0 1 13.5 12.5 H2.5 A1 1 0 0 1 1.5 11.5 Z'
            : 'M4 1.5 H10 L13 4.5 V14 A0.5 0.5 0 0 1 12.5 14.5 H4 A0.5 0.5 0 0 1 3.5 14 V2 A0.5 0.5 0 0 1 4 1.5 Z M10 1.5 V4.5 H13'
        }
      />
    </svg>
  );
}

/** The name after the last "/" and the folder before it ("" directly under "/"). */
export function splitPath(path: string): { name: string; dir: string } {
  const slash = path.lastIndexOf('/');
  return { name: path.slice(slash + 1), dir: slash > 0 ? path.slice(0, slash) : '' };
}

export function RecentsPopover({ items, onOpen, onRemove, onClear, onClose, toggleRef }: RecentsPopoverProps) {
  const { t } = useI18n();
  const ref = useRef<HTMLDivElement>(null);
  // The listeners read the latest callbacks without being made again.
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close.current();
    };
    const onMouseDown = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target !== null && (ref.current?.contains(target) || toggleRef?.current?.contains(target))) return;
      close.current();
    };
    window.addEventListener('keydown', onKeyDown);
    // Added on the next turn, so the press that showed the popover cannot close it.
    const timer = setTimeout(() => window.addEventListener('mousedown', onMouseDown), 0);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('mousedown', onMouseDown);
    };
  }, [toggleRef]);

  return (
    <div className="recents-popover" ref={ref}>
      <div className="recents-header">
        <span className="recents-title">{t.recents.title}</span>
        {items.length > 0 && (
          <button type="button" className="recents-clear" onClick={onClear}>
            {t.recents.clear}
          </button>
        )}
      </div>
      {items.length === 0 ? (
        <div className="recents-empty">{t.recents.empty}</div>
      ) : (
        <div className="recents-list">
          {items.map((item) => {
            const { name, dir } = splitPath(item.path);
            return (
              <div className="recents-row" key={item.path}>
                <button
                  type="button"
                  className="recents-item"
                  title={shownPath(item.path)}
                  onClick={(event) => {
                    event.stopPropagation();
                    onOpen(item);
                  }}
                >
                  <ItemIcon isFolder={item.isFolder} />
                  <span className="recents-name">{shownName(name)}</span>
                  <span className="recents-dir">{shownPath(dir)}</span>
                </button>
                <button
                  type="button"
                  className="recents-remove"
                  title={t.recents.remove}
                  aria-label={t.recents.remove}
                  onClick={(event) => {
                    event.stopPropagation();
                    onRemove(item.path);
                  }}
                >
                  <svg width={10} height={10} viewBox="0 0 12 12" strokeWidth={1.5} strokeLinecap="round" {...ICON}>
                    <path d="M2.5 2.5 L9.5 9.5 M9.5 2.5 L2.5 9.5" />
                  </svg>
                </button>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
