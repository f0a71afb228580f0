// The panel edges that can be dragged: the side panel and the outline column
// change width, the open-files list under the outline changes height. The
// arithmetic is kept apart from the pointer handling so it can be checked alone;
// the components that own the handles start the pointer handling and hand the
// new sizes to the controller.

import type { PointerEvent as ReactPointerEvent } from 'react';

export type ResizableColumn = 'sidebar' | 'outline';

export const COLUMN_LIMITS: Readonly<Record<ResizableColumn, readonly [number, number]>> = Object.freeze({
  sidebar: [160, 500],
  outline: [160, 380],
});

/** Height assumed for the outline column when the list has no enclosing column. */
export const FALLBACK_COLUMN_HEIGHT = 600;
export const ROW_SHARE_MIN = 0.3;
export const ROW_SHARE_MAX = 0.7;

/**
 * Every height a drag can give the open-files list in any window: 30 % of the
 * shortest outline column (the window's least height, 500 px, less the 30 px
 * toolbar) to 70 % of one as tall as the tallest screens (4320 px). A stored
 * height is kept within it; the style sheet holds the list to 30 % to 70 % of
 * the column it is shown in.
 */
export const ROW_HEIGHT_LIMITS: Readonly<{ min: number; max: number }> = Object.freeze({
  min: Math.floor(ROW_SHARE_MIN * (500 - 30)),
  max: Math.ceil(ROW_SHARE_MAX * 4320),
});

function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}

/**
 * The width of `column` while its edge is dragged from `startX` to `x`. The side
 * panel's handle is on its right edge, the outline column's on its left, so
 * moving right widens the first and narrows the second.
 */
export function columnWidthAt(column: ResizableColumn, startWidth: number, startX: number, x: number): number {
  const d = x - startX;
  const width = Math.round(column === 'sidebar' ? startWidth + d : startWidth - d);
  const [low, high] = COLUMN_LIMITS[column];
  return clamp(width, low, high);
}

/**
 * The open-files list's height while its top edge is dragged from `startY` to
 * `y`: dragging up makes it taller, between 30 % and 70 % of the column.
 */
export function rowHeightAt(startHeight: number, startY: number, y: number, columnHeight: number): number {
  const height = Math.round(startHeight - (y - startY));
  return clamp(height, ROW_SHARE_MIN * columnHeight, ROW_SHARE_MAX * columnHeight);
}

/**
 * Follows the pointer from a press on a handle until it is released anywhere in
 * the window. The handle carries "active" and the body `bodyClass` meanwhile.
 */
export function followPointer(
  handle: Element | null,
  bodyClass: string,
  onMove: (event: PointerEvent) => void,
): void {
  handle?.classList.add('active');
  document.body.classList.add(bodyClass);
  const stop = () => {
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', stop);
    window.removeEventListener('pointercancel', stop);
    handle?.classList.remove('active');
    document.body.classList.remove(bodyClass);
  };
  window.addEventListener('pointermove', onMove);
  window.addEventListener('pointerup', stop);
  // A cancelled pointer (the window lost it) ends the drag too, so the body
  // never keeps the resize cursor.
  window.addEventListener('pointercancel', stop);
}

/**
 * Follows a press on a column's edge handle: `onWidth` gets each new width of
 * `column`, which was `startWidth` wide at the press.
 */
export function startColumnResize(
  event: ReactPointerEvent<HTMLElement>,
  column: ResizableColumn,
  startWidth: number,
  onWidth: (width: number) => void,
): void {
  event.preventDefault();
  const startX = event.clientX;
  followPointer(event.currentTarget, 'panel-resizing', (move) => {
    onWidth(columnWidthAt(column, startWidth, startX, move.clientX));
  });
}

/**
 * Follows a press on the open-files list's top handle: `onHeight` gets each
 * new height, measured against the outline column the list lies in.
 * `storedHeight` stands in when the list cannot be measured.
 */
export function startRowResize(
  event: ReactPointerEvent<HTMLElement>,
  storedHeight: number,
  onHeight: (height: number) => void,
): void {
  event.preventDefault();
  const handle = event.currentTarget;
  const startY = event.clientY;
  const measured = handle.parentElement?.getBoundingClientRect().height ?? 0;
  const startHeight = measured > 0 ? measured : storedHeight;
  followPointer(handle, 'panel-resizing-row', (move) => {
    const column = handle.closest('.outline-panel');
    const columnHeight = column ? column.getBoundingClientRect().height : FALLBACK_COLUMN_HEIGHT;
    onHeight(rowHeightAt(startHeight, startY, move.clientY, columnHeight));
  });
}
