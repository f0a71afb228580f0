// Small helpers shared by the window's panels (the shell's chrome and the tree
// panel): copying text, telling whether the user holds a text selection, and
// keeping a popup inside the window.

import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { writeClipboardText } from './platform';

export interface Point {
  x: number;
  y: number;
}

/** Space kept between a popup and the window's right and bottom edges. */
export const POPUP_EDGE_GAP = 8;

/**
 * Puts `text` on the clipboard: through the shell first, then the web clipboard,
 * then a hidden text field and the document's copy command. Resolves to whether
 * one of them worked; never rejects.
 */
export async function copyText(text: string): Promise<boolean> {
  try {
    await writeClipboardText(text);
    return true;
  } catch {
    // the shell could not write it; try the page's own ways
  }
  try {
    const clipboard = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
    if (clipboard && typeof clipboard.writeText === 'function') {
      await clipboard.writeText(text);
      return true;
    }
  } catch {
    // refused (no permission, no focus); fall through to the copy command
  }
  return copyThroughHiddenField(text);
}

function copyThroughHiddenField(text: string): boolean {
  let field: HTMLTextAreaElement | null = null;
  // Selecting the field's text replaces the user's selection and moves the focus;
  // both are put back afterwards so that copying leaves the page as it was.
  const selection = typeof window.getSelection === 'function' ? window.getSelection() : null;
  const ranges: Range[] = [];
  if (selection) for (let i = 0; i < selection.rangeCount; i++) ranges.push(selection.getRangeAt(i).cloneRange());
  const focused = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  try {
    field = document.createElement('textarea');
    field.value = text;
    field.setAttribute('readonly', '');
    field.setAttribute('aria-hidden', 'true');
    field.style.position = 'fixed';
    field.style.top = '0';
    field.style.left = '0';
    field.style.opacity = '0';
    field.style.pointerEvents = 'none';
    document.body.appendChild(field);
    field.focus();
    field.select();
    return document.execCommand('copy') === true;
  } catch {
    return false;
  } finally {
    try {
      field?.remove();
      if (focused && focused !== document.activeElement) focused.focus();
      if (selection && ranges.length > 0) {
        selection.removeAllRanges();
        for (const range of ranges) selection.addRange(range);
      }
    } catch {
      // restoring is a courtesy; the copy's result stands
    }
  }
}

/** True while the window holds a selection of some non-empty text. */
export function hasTextSelection(): boolean {
  const selection = typeof window.getSelection === 'function' ? window.getSelection() : null;
  return selection !== null && !selection.isCollapsed && selection.toString() !== '';
}

export interface PopupPosition<T extends HTMLElement> {
  ref: RefObject<T>;
  openAt: (point: Point) => void;
  close: () => void;
  pos: Point;
  open: boolean;
}

/**
 * Places a popup at a requested point, moved left and up once it has been
 * measured so that its right and bottom edges stay inside the window.
 */
export function usePopupPosition<T extends HTMLElement = HTMLDivElement>(): PopupPosition<T> {
  const ref = useRef<T>(null);
  const [requested, setRequested] = useState<Point | null>(null);
  // The adjusted point remembers the request it was made for, so a new opening
  // never shows the previous opening's place.
  const [adjusted, setAdjusted] = useState<{ for: Point; point: Point } | null>(null);

  useLayoutEffect(() => {
    if (requested === null) {
      setAdjusted(null);
      return;
    }
    const element = ref.current;
    if (!element) {
      setAdjusted({ for: requested, point: requested });
      return;
    }
    const box = element.getBoundingClientRect();
    setAdjusted({
      for: requested,
      point: {
        x: Math.min(requested.x, window.innerWidth - box.width - POPUP_EDGE_GAP),
        y: Math.min(requested.y, window.innerHeight - box.height - POPUP_EDGE_GAP),
      },
    });
  }, [requested]);

  const openAt = useCallback((point: Point) => setRequested({ x: point.x, y: point.y }), []);
  const close = useCallback(() => setRequested(null), []);

  const pos = adjusted !== null && adjusted.for === requested ? adjusted.point : (requested ?? { x: 0, y: 0 });
  return { ref, openAt, close, pos, open: requested !== null };
}
