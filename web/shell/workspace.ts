// The workspace of the last run (open folder, tab paths, active tab), kept in
// local storage so that the next start brings it back.

import { loadJson, saveJson } from '../base/storage';

export const WORKSPACE_KEY = 'tovrin.recent';

export interface WorkspaceState {
  folder: string | null;
  tabs: string[];
  activeFile: string | null;
}

const DEFAULT_WORKSPACE: Readonly<WorkspaceState> = Object.freeze({ folder: null, tabs: [], activeFile: null });

function nonEmptyText(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

/**
 * The stored record, laid over the defaults. A damaged or foreign value never
 * stops the start: a folder or active file that is not a non-empty text reads as
 * null, a tab list that is not a list reads as empty, entries that are not
 * non-empty texts are skipped and a path listed twice is kept once.
 */
export function loadWorkspaceState(): WorkspaceState {
  const stored = loadJson<Record<string, unknown>>(WORKSPACE_KEY, { ...DEFAULT_WORKSPACE });
  // A set keeps the pass linear: a record of tens of thousands of tabs is read
  // in milliseconds, where looking each path up in the list took minutes.
  const tabs = new Set<string>();
  if (Array.isArray(stored.tabs)) {
    for (const entry of stored.tabs) {
      const path = nonEmptyText(entry);
      if (path !== null) tabs.add(path);
    }
  }
  return { folder: nonEmptyText(stored.folder), tabs: [...tabs], activeFile: nonEmptyText(stored.activeFile) };
}

/** Writes the record, fields in the order folder, tabs, activeFile; a failed write is ignored. */
export function saveWorkspaceState(record: WorkspaceState): void {
  saveJson(WORKSPACE_KEY, { folder: record.folder, tabs: [...record.tabs], activeFile: record.activeFile });
}
