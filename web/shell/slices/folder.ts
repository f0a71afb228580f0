// The open folder and the workspace record of the last run.

import type { FileNode } from '../../base/types';
import type { WorkspaceState } from '../workspace';
import { newTab, unloadedTab, type Tab, type TabsState } from './tabs';
import type { Step } from './effects';

export interface FolderSlice {
  treeRoot: string | null;
  nodes: FileNode[];
  expandedDirs: ReadonlySet<string>;
}

export function initialFolder(): FolderSlice {
  return { treeRoot: null, nodes: [], expandedDirs: new Set() };
}

/** The folder `path` opened with the scan's `nodes` and its remembered expanded folders. */
export function folderOpened(path: string, nodes: unknown, expandedDirs: ReadonlySet<string> = new Set()): FolderSlice {
  return {
    treeRoot: path,
    nodes: Array.isArray(nodes) ? (nodes as FileNode[]) : [],
    expandedDirs,
  };
}

/** The record that brings this workspace back at the next start. */
export function workspaceRecord(state: FolderSlice & Pick<TabsState, 'tabs' | 'activePath'>): WorkspaceState {
  return { folder: state.treeRoot, tabs: state.tabs.map((tab) => tab.path), activeFile: state.activePath };
}

/**
 * The restored tab that becomes active: the record's active one, else the last
 * one; never one held back while another can be; null when all are.
 */
export function restoredActivePath(record: WorkspaceState, heldBack: ReadonlySet<string>): string | null {
  if (record.activeFile !== null && record.tabs.includes(record.activeFile) && !heldBack.has(record.activeFile)) {
    return record.activeFile;
  }
  for (let i = record.tabs.length - 1; i >= 0; i--) if (!heldBack.has(record.tabs[i])) return record.tabs[i];
  return null;
}

/**
 * Brings back the tabs of the last run, in front of the tabs opened meanwhile
 * (a drop, a handed-over file), which stay open. The active tab is the
 * record's, else the last restored one; it alone is read now. The others hold
 * nothing until they are shown, like dropped tabs, so that a record of
 * thousands of tabs costs the start neither their reads nor their memory.
 *
 * The paths `heldBack` (documents being shown when the page's process last
 * ended abnormally) are restored but never read until the user shows them:
 * none of them is made active while another restored tab can be, and when all
 * are held back no tab is active (but a tab opened meanwhile that was).
 * Without `readActive` (handed-over documents are about to be shown) no
 * restored tab is made active or read.
 */
export function restoreTabs(
  state: Pick<TabsState, 'tabs' | 'activePath'>,
  record: WorkspaceState,
  now: number,
  heldBack: ReadonlySet<string> = new Set(),
  readActive = true,
): Step<Pick<TabsState, 'tabs' | 'activePath'>> {
  if (record.tabs.length === 0) return { state, effects: [] };
  const restoredPaths = new Set(record.tabs);
  const kept = state.tabs.filter((tab) => !restoredPaths.has(tab.path));
  const activePath = restoredActivePath(record, heldBack);
  const restored: Tab[] = record.tabs.map((path) =>
    path === activePath && readActive ? newTab(path, now) : unloadedTab(path, now),
  );
  if (activePath === null || !readActive) {
    // No restored tab is shown: a tab opened meanwhile stays active.
    const stays = kept.some((tab) => tab.path === state.activePath) ? state.activePath : null;
    return { state: { tabs: [...restored, ...kept], activePath: stays }, effects: [] };
  }
  return {
    state: { tabs: [...restored, ...kept], activePath },
    effects: [
      { type: 'watch', path: activePath },
      { type: 'load', path: activePath },
    ],
  };
}
