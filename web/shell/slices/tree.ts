// The folder tree's state and its pure transitions: the filter text, folders
// expanded and collapsed, the rewriting of paths after a rename, and which
// scan and reload answers are still wanted when they arrive.

import { nameOf } from '../../base/paths';
import type { FolderSlice } from './folder';
import type { Tab, TabsState } from './tabs';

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
  return '「' + nameOf(path) + '」已被删除或移动';
}

/** Whether `path` is `base` itself or lies below it ("/a/bc" is not below "/a/b"). */
export function isAtOrBelow(path: string, base: string): boolean {
  return path === base || path.startsWith(base + '/');
}

/** `path` with its leading `from` replaced by `to`, when it lies at or below `from`. */
export function rebasePath(path: string, from: string, to: string): string {
  return isAtOrBelow(path, from) ? to + path.slice(from.length) : path;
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
 * Every reference at or below `from` moved to `to`: tabs (the renamed item's
 * own tab takes the new name, tabs below a renamed folder keep theirs), the
 * active path, the unsaved copies (with the files they started from), the
 * modified marks and the expanded folders. A part nothing refers to is handed
 * back as it was, and `expandedChanged` tells whether the expanded set must be
 * stored again.
 */
export function renameReferences(
  state: RenameState,
  from: string,
  to: string,
): { state: RenameState; expandedChanged: boolean } {
  const moves = (path: string) => isAtOrBelow(path, from);
  const move = (path: string) => rebasePath(path, from, to);

  const tabs = state.tabs.some((tab) => moves(tab.path))
    ? state.tabs.map((tab): Tab => {
        if (!moves(tab.path)) return tab;
        const path = move(tab.path);
        return tab.path === from ? { ...tab, path, name: nameOf(path) } : { ...tab, path };
      })
    : state.tabs;
  const activePath = state.activePath === null ? null : move(state.activePath);
  const editBuffers = [...state.editBuffers.keys()].some(moves)
    ? new Map([...state.editBuffers].map(([path, text]) => [move(path), text]))
    : state.editBuffers;
  const copyBases = [...state.copyBases.keys()].some(moves)
    ? new Map([...state.copyBases].map(([path, base]) => [move(path), base]))
    : state.copyBases;
  const modifiedPaths = [...state.modifiedPaths].some(moves) ? new Set([...state.modifiedPaths].map(move)) : state.modifiedPaths;
  const expandedChanged = [...state.expandedDirs].some(moves);
  const expandedDirs = expandedChanged ? new Set([...state.expandedDirs].map(move)) : state.expandedDirs;
  return { state: { tabs, activePath, editBuffers, copyBases, modifiedPaths, expandedDirs }, expandedChanged };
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
