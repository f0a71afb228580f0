// The open folder and what it holds: opening a folder into the tree (of
// overlapping openings the one asked for last stays), rescanning it,
// expanding and collapsing folders, opening a path that may be a folder or a
// file, and the recent items.

import { checkIsDir, scanTreeListing } from '../../base/bridge';
import type { FileNode, RecentItem } from '../../base/types';
import { readListing } from '../../tree/listing';
import { loadExpandedDirs, saveExpandedDirs } from '../expanded';
import { saveRecents } from '../recents';
import * as folder from '../slices/folder';
import * as prefs from '../slices/preferences';
import * as recents from '../slices/recents';
import * as tree from '../slices/tree';
import { showError, writeWorkspace, type FlowContext } from './context';
import { openTabOnce } from './tabs';

// Every change of the recent items is stored at once; each starts from the
// list the one before left, also within one turn.
function changeRecents(ctx: FlowContext, next: recents.RecentsSlice): void {
  if (next.recents === ctx.get().recents) return;
  ctx.set(next);
  saveRecents(next.recents);
}

export function addRecent(ctx: FlowContext, path: string, isFolder: boolean): void {
  changeRecents(ctx, recents.addRecent(ctx.get(), path, isFolder, ctx.now()));
}

export function removeRecent(ctx: FlowContext, path: string): void {
  changeRecents(ctx, recents.removeRecent(ctx.get(), path));
}

export function clearRecents(ctx: FlowContext): void {
  changeRecents(ctx, recents.clearRecents());
}

type ScanAnswer = { nodes: FileNode[] } | { error: unknown };

/**
 * Whether the scan `id` of `root` is still wanted: `root` is the folder being
 * opened, else the open one, and no later scan of it was asked for.
 */
function scanWanted(ctx: FlowContext, root: string, id: number): boolean {
  const target = ctx.held.openingFolder?.root ?? ctx.get().treeRoot;
  return tree.scanIsWanted(ctx.held.scans, target, root, id);
}

function doneOpening(ctx: FlowContext, id: number): void {
  if (ctx.held.openingFolder?.id === id) ctx.held.openingFolder = null;
}

/**
 * Scans `root` (request `id`) and reads the answer a piece at a time; resolves
 * to it, or to null when a later request has made it stale. With `showFirst`,
 * the root's own entries are handed to it as soon as they are read, when they
 * are wanted then; from that moment the folder is the open one, and the rest
 * is read while it stays open and no later scan of it was asked for.
 */
async function scanAnswer(
  ctx: FlowContext,
  root: string,
  id: number,
  showFirst?: (nodes: FileNode[]) => void,
): Promise<ScanAnswer | null> {
  // What became of the root's own entries; set as the reading goes on.
  let first = 'pending' as 'pending' | 'shown' | 'dropped';
  const stillShown = () => ctx.get().treeRoot === root && tree.isLatestTicket(ctx.held.scans, root, id);
  let answer: ScanAnswer | null;
  try {
    const nodes = await readListing(await scanTreeListing(root), root, {
      onFirstLevel:
        showFirst &&
        ((nodes) => {
          if (!scanWanted(ctx, root, id)) {
            first = 'dropped';
            return;
          }
          doneOpening(ctx, id);
          first = 'shown';
          showFirst(nodes);
        }),
      wanted: () => (first === 'pending' ? true : first === 'shown' && stillShown()),
    });
    answer = nodes === null ? null : { nodes };
  } catch (error) {
    // A command's rejection as it came; a listing that could not be read, by its text.
    answer = { error: error instanceof Error ? error.message : error };
  }
  const wanted = first === 'shown' ? stillShown() : first === 'pending' && scanWanted(ctx, root, id);
  doneOpening(ctx, id);
  return wanted ? answer : null;
}

function issueScan(ctx: FlowContext, root: string): number {
  const issued = tree.issueTicket(ctx.held.scans, root);
  ctx.held.scans = issued.tickets;
  return issued.id;
}

/**
 * Opens a folder in the tree; a failed scan shows its error and changes
 * nothing. Of overlapping openings the one asked for last stays, whatever
 * order the scans answer in. The folder is open, with its own entries drawn,
 * as soon as they are read; the folders below them fill in when the rest is.
 */
export async function openFolder(ctx: FlowContext, path: string, showSidebar = false, remember = true): Promise<void> {
  const id = issueScan(ctx, path);
  ctx.held.openingFolder = { root: path, id };
  const answer = await scanAnswer(ctx, path, id, (firstLevel) => {
    ctx.set({
      ...folder.folderOpened(path, firstLevel, loadExpandedDirs(path)),
      ...(showSidebar ? prefs.showSidebar() : {}),
    });
    if (remember) addRecent(ctx, path, true);
    writeWorkspace(ctx);
  });
  if (answer === null) return;
  if ('error' in answer) {
    showError(ctx, answer.error);
    return;
  }
  ctx.set({ nodes: answer.nodes });
}

/** Scans the open folder again; a failure keeps the old list. */
export async function refreshTree(ctx: FlowContext): Promise<void> {
  const root = ctx.get().treeRoot;
  if (root === null) return;
  const answer = await scanAnswer(ctx, root, issueScan(ctx, root));
  if (answer !== null && 'nodes' in answer) ctx.set({ nodes: answer.nodes });
}

export function toggleDir(ctx: FlowContext, path: string): void {
  const { expandedDirs, treeRoot } = ctx.get();
  const next = tree.toggleExpanded(expandedDirs, path);
  if (treeRoot !== null) saveExpandedDirs(treeRoot, next);
  ctx.set({ expandedDirs: next });
}

export function setTreeFilter(ctx: FlowContext, text: string): void {
  ctx.set({ treeFilter: text });
}

/** A folder opens in the tree with the side panel shown; anything else opens as a tab. */
export async function openPath(ctx: FlowContext, path: string): Promise<void> {
  let isDir = false;
  try {
    isDir = (await checkIsDir(path)) === true;
  } catch {
    // Not examinable: the tab's read reports what is wrong with it.
  }
  if (isDir) {
    await openFolder(ctx, path, true, true);
    return;
  }
  addRecent(ctx, path, false);
  await openTabOnce(ctx, path);
}

export function openRecent(ctx: FlowContext, item: RecentItem): void {
  if (item.isFolder) void openFolder(ctx, item.path, true, true);
  else void openTabOnce(ctx, item.path);
}
