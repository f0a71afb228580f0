// Reaching a file of the open folder without the tree: showing quick open, and
// stepping the active tab to the next or previous file of the folder.

import type { FileNode } from '../../base/types';
import type { BarsSlice } from './bars';

type Change = Partial<BarsSlice>;

/** Shows quick open; with no files in the open folder there is nothing to pick. */
export function showQuickOpen(state: BarsSlice, fileCount: number): Change {
  return state.quickOpenVisible || fileCount === 0 ? {} : { quickOpenVisible: true };
}

export function hideQuickOpen(state: BarsSlice): Change {
  return state.quickOpenVisible ? { quickOpenVisible: false } : {};
}

/**
 * The file that stepping by `step` from the active document reaches, or null:
 * with no active document, one from outside the folder, or at either end of
 * the list (stepping does not wrap around).
 */
export function stepTarget(files: readonly FileNode[], activePath: string | null, step: 1 | -1): string | null {
  if (activePath === null) return null;
  const index = files.findIndex((file) => file.path === activePath);
  if (index < 0) return null;
  return files[index + step]?.path ?? null;
}
