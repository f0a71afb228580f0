// The rows of a long list, drawn only near the view: past a few thousand rows
// drawing every one (a filter that matches most of a large folder, the outline
// of a document of many headings) keeps the page from answering for seconds.
// Rows have one fixed height, so the list keeps its full scroll height with
// two spacers around the drawn rows.

import { useLayoutEffect, useRef, useState, type RefObject } from 'react';
import type { FileNode } from '../base/types';

/** Height of one row, as the style sheet sets it. */
export const ROW_HEIGHT_PX = 28;
/** From this many rows on, only the rows near the view are drawn. */
export const WINDOWED_FROM_ROWS = 2000;
/** Rows drawn beyond each edge of the view, so that scrolling shows no gap. */
const OVERSCAN_ROWS = 40;

export interface FlatRow {
  node: FileNode;
  depth: number;
}

/** The rows shown, in order: each node, then the rows of an expanded folder's children. */
export function flattenRows(nodes: readonly FileNode[], expanded: ReadonlySet<string> | undefined): FlatRow[] {
  const rows: FlatRow[] = [];
  const walk = (list: readonly FileNode[], depth: number) => {
    for (const node of list) {
      rows.push({ node, depth });
      if (node.isDir && (expanded === undefined || expanded.has(node.path))) walk(node.children, depth + 1);
    }
  };
  walk(nodes, 0);
  return rows;
}

/** How a windowed list finds its scrolling ancestor, and how high its rows are. */
export interface RowWindowShape {
  /** Fixed height of one row, in CSS pixels. */
  rowHeight: number;
  /** The scrolling ancestor, found from the list with `closest`; the list's parent when none matches. */
  scroller: string;
}

const TREE_SHAPE: RowWindowShape = { rowHeight: ROW_HEIGHT_PX, scroller: '.sidebar-tree' };

/**
 * The rows [first, last) that lie in or near the view of the list's scrolling
 * ancestor. The list element (`listRef`) is where the first row would begin.
 */
export function useRowWindow(
  count: number,
  active: boolean,
  shape: RowWindowShape = TREE_SHAPE,
): { listRef: RefObject<HTMLDivElement>; first: number; last: number } {
  const { rowHeight, scroller: scrollerSelector } = shape;
  const listRef = useRef<HTMLDivElement>(null);
  const [range, setRange] = useState({ first: 0, last: 2 * OVERSCAN_ROWS });

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!active || !list) return;
    const scroller = list.closest(scrollerSelector) ?? list.parentElement;
    if (!scroller) return;
    const update = () => {
      const above = scroller.getBoundingClientRect().top - list.getBoundingClientRect().top;
      const first = Math.max(0, Math.floor(above / rowHeight) - OVERSCAN_ROWS);
      const last = first + Math.ceil(scroller.clientHeight / rowHeight) + 2 * OVERSCAN_ROWS;
      setRange((old) => (old.first === first && old.last === last ? old : { first, last }));
    };
    update();
    scroller.addEventListener('scroll', update, { passive: true });
    window.addEventListener('resize', update);
    return () => {
      scroller.removeEventListener('scroll', update);
      window.removeEventListener('resize', update);
    };
  }, [active, count, rowHeight, scrollerSelector]);

  return { listRef, first: Math.min(range.first, count), last: Math.min(range.last, count) };
}
