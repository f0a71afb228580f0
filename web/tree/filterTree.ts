// The tree panel's filter: which rows stay for a query, and how the query is
// read from what the user typed.

import type { FileNode } from '../base/types';

/** The query of a filter box's text: trimmed and lower-cased; "" means no filter. */
export function queryOf(filter: string): string {
  return filter.trim().toLowerCase();
}

/**
 * The nodes that stay for `query` (already trimmed and lower-cased), in their
 * order: a file whose name contains it; a folder whose name contains it, with
 * all its children; a folder with matches below it, with only those. The
 * input is left as it is.
 */
export function filterTree(nodes: readonly FileNode[], query: string): FileNode[] {
  const kept: FileNode[] = [];
  for (const node of nodes) {
    if (node.name.toLowerCase().includes(query)) {
      kept.push(node);
    } else if (node.isDir) {
      const children = filterTree(node.children, query);
      if (children.length > 0) kept.push({ ...node, children });
    }
  }
  return kept;
}
