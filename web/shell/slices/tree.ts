// The folder tree's state and its pure transitions: the filter text, folders
// expanded and collapsed, the rewriting of paths after a rename, and which
// scan and reload answers are still wanted when they arrive.

import { isAtOrBelow, nameOf, rebasePath } from '../../base/paths';
import { shownName } from '../../base/shownNames';
import type { FolderSlice } from './folder';
import { renameTabs, type TabsState } from './tabs';

export { isAtOrBelow, rebasePath };

export interface TreeSlice {
  /** The filter box's text as typed; kept while the panel is hidden. */
  treeFilter: string;
}

export function initialTree(): TreeSlice {
  return { treeFilter: '' };
}

/**
 * The banner's text when the active text document can no longer be read
 * again: the same words in both interface languages.
 */
export function goneMessage(path: string): string {
  return '「' + shownName(nameOf(path)) + '」已被删除或移动';
}

/** The path a rename of `path` to `name` gives: the same folder, the new last name. */
export function renamedPath(path: string, name: string): string {
  return path.slice(0, path.lastIndexOf('/')) + '/' + name;
}

/** The expanded set with `path` switched: removed when present, else added. */
export function toggleExpanded(expanded: ReadonlySet<string>, path: string): Set<string> {
  const next = new Set(expanded);
  if (next.has(path)) next.delete(path);
  else next.add(path);
  return next;
}

type RenameState = Pick<TabsState, 'tabs' | 'activePath' | 'editBuffers' | 'copyBases' | 'modifiedPaths'> &
  Pick<FolderSlice, 'expandedDirs'>;

/**
 * Every reference at or below `from` moved to `to`: the tabs and what they
 * hold (`renameTabs`) and the expanded folders. A part nothing refers to is
 * handed back as it was, and `expandedChanged` tells whether the expanded set
 * must be stored again.
 */
export function renameReferences(
  state: RenameState,
  from: string,
  to: string,
): { state: RenameState; expandedChanged: boolean } {
  const expandedChanged = [...state.expandedDirs].some((path) => isAtOrBelow(path, from));
  const expandedDirs = expandedChanged
    ? new Set([...state.expandedDirs].map((path) => rebasePath(path, from, to)))
    : state.expandedDirs;
  return { state: { ...renameTabs(state, from, to), expandedDirs }, expandedChanged };
}

/**
 * Numbered requests by key (a folder's scans, a document's reloads): only the
 * answer to the latest request of a key is still wanted when it arrives.
 */
export interface Tickets {
  next: number;
  latest: ReadonlyMap<string, number>;
}

export function noTickets(): Tickets {
  return { next: 1, latest: new Map() };
}

/** A new request for `key`: it becomes the latest of that key. */
export function issueTicket(tickets: Tickets, key: string): { tickets: Tickets; id: number } {
  const id = tickets.next;
  return { tickets: { next: id + 1, latest: new Map(tickets.latest).set(key, id) }, id };
}

export function isLatestTicket(tickets: Tickets, key: string, id: number): boolean {
  return tickets.latest.get(key) === id;
}

/**
 * Whether a scan answer of `root` (request `id`) is applied: only when `root`
 * is the folder being opened, else the open one, and the answer belongs to
 * the latest scan of it. So of overlapping openings the one asked for last
 * stays, and a rescan of the folder being left cannot replace the new list.
 */
export function scanIsWanted(tickets: Tickets, target: string | null, root: string, id: number): boolean {
  return root === target && isLatestTicket(tickets, root, id);
}
