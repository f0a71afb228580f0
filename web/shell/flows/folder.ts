// The open folder and what it holds: opening a folder into the tree (of
// overlapping openings the one asked for last stays), rescanning it,
// expanding and collapsing folders, opening a path that may be a folder or a
// file, and the recent items.

import { checkIsDir, scanTree } from '../../base/bridge';
import type { RecentItem } from '../../base/types';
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

/** Starts a scan of `root`; resolves to its answer, or to null when a later request has made it stale. */
async function scanWanted(
  ctx: FlowContext,
  root: string,
  id: number,
): Promise<{ nodes: unknown } | { error: unknown } | null> {
  let answer: { nodes: unknown } | { error: unknown };
  try {
    answer = { nodes: await scanTree(root) };
  } catch (error) {
    answer = { error };
  }
  const { held } = ctx;
  const target = held.openingFolder?.root ?? ctx.get().treeRoot;
  if (held.openingFolder?.id === id) held.openingFolder = null;
  return tree.scanIsWanted(held.scans, target, root, id) ? answer : null;
}

function issueScan(ctx: FlowContext, root: string): number {
  const issued = tree.issueTicket(ctx.held.scans, root);
  ctx.held.scans = issued.tickets;
  return issued.id;
}

/**
 * Opens a folder in the tree; a failed scan shows its error and changes
 * nothing. Of overlapping openings the one asked for last stays, whatever
 * order the scans answer in.
 */
export async function openFolder(ctx: FlowContext, path: string, showSidebar = false, remember = true): Promise<void> {
  const id = issueScan(ctx, path);
  ctx.held.openingFolder = { root: path, id };
  const answer = await scanWanted(ctx, path, id);
  if (answer === null) return;
  if ('error' in answer) {
    showError(ctx, answer.error);
    return;
  }
  ctx.set({
    ...folder.folderOpened(path, answer.nodes, loadExpandedDirs(path)),
    ...(showSidebar ? prefs.showSidebar() : {}),
  });
  if (remember) addRecent(ctx, path, true);
  writeWorkspace(ctx);
}

/** Scans the open folder again; a failure keeps the old list. */
export async function refreshTree(ctx: FlowContext): Promise<void> {
  const root = ctx.get().treeRoot;
  if (root === null) return;
  const answer = await scanWanted(ctx, root, issueScan(ctx, root));
  if (answer !== null && 'nodes' in answer) ctx.set({ nodes: folder.folderOpened(root, answer.nodes).nodes });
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
