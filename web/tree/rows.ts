// The tree's rows, in the order shown. Past a few thousand rows drawing every
// one (a filter that matches most of a large folder) keeps the page from
// answering for seconds, so a long tree, like the outline, draws only the
// rows near the view (base/listWindow.ts).

import type { WindowShape } from '../base/listWindow';
import type { FileNode } from '../base/types';

/** Height of one row, as the style sheet sets it. */
export const ROW_HEIGHT_PX = 28;
/** From this many rows on, only the rows near the view are drawn. */
export const WINDOWED_FROM_ROWS = 2000;
/** Rows drawn beyond each edge of the view, so that scrolling shows no gap. */
export const OVERSCAN_ROWS = 40;
/** How a tree or outline of rows is windowed within the pane that scrolls it. */
export function rowsShape(scroller: string): WindowShape {
  return { from: WINDOWED_FROM_ROWS, overscan: OVERSCAN_ROWS, scroller };
}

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
