// A right click over selected text opens a one-entry menu that copies it. The
// root installs the handler in the capture phase on its outermost element, so a
// selection wins over the menus and handlers of the panels below.

import { useCallback, useEffect, useRef, type MouseEvent as ReactMouseEvent, type ReactElement } from 'react';
import { copyText, usePopupPosition } from '../base/chrome';

/** The menu entry's text: the same in both languages. */
export const COPY_SELECTION_LABEL = '复制选中文字';

export interface SelectionCopyMenu {
  onContextMenuCapture: (event: ReactMouseEvent) => void;
  menu: ReactElement | null;
}

export function useSelectionCopyMenu(): SelectionCopyMenu {
  const { ref, openAt, close, pos, open } = usePopupPosition<HTMLDivElement>();
  const keptText = useRef('');

  const onContextMenuCapture = useCallback(
    (event: ReactMouseEvent) => {
      const text = window.getSelection()?.toString() ?? '';
      if (text === '') return;
      event.preventDefault();
      event.stopPropagation();
      event.nativeEvent.stopImmediatePropagation();
      keptText.current = text;
      openAt({ x: event.clientX, y: event.clientY });
    },
    [openAt],
  );

  useEffect(() => {
    if (!open) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    const onMouseDown = (event: MouseEvent) => {
      const target = event.target;
      if (target instanceof Element && target.closest('.tree-context-menu')) return;
      close();
    };
    window.addEventListener('keydown', onKeyDown);
    // Added on the next turn, so the press that opened the menu does not close it.
    const timer = window.setTimeout(() => window.addEventListener('mousedown', onMouseDown), 0);
    return () => {
      window.clearTimeout(timer);
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('mousedown', onMouseDown);
    };
  }, [open, close]);

  const menu = open ? (
    <div
      ref={ref}
      className="tree-context-menu"
      role="menu"
      style={{ left: pos.x, top: pos.y }}
      onContextMenu={(event) => event.preventDefault()}
    >
      <button
        type="button"
        className="tree-context-item"
        role="menuitem"
        onClick={() => {
          void copyText(keptText.current);
          close();
        }}
      >
        {COPY_SELECTION_LABEL}
      </button>
    </div>
  ) : null;

  return { onContextMenuCapture, menu };
}
