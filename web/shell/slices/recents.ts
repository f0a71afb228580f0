// The recently opened files and folders, newest first.

import type { RecentItem } from '../../base/types';

export interface RecentsSlice {
  recents: RecentItem[];
}

export function initialRecents(): RecentsSlice {
  // The stored recent items are read here once they are kept.
  return { recents: [] };
}

/**
 * Puts a path at the top of the recent items. The recent items are not kept
 * yet, so the list stays as it is; the callers already hand their paths here.
 */
export function rememberRecent(state: RecentsSlice, _path: string, _isFolder: boolean): RecentsSlice {
  return state;
}

/** Takes a path out of the recent items (none are kept yet). */
export function removeRecent(state: RecentsSlice, _path: string): RecentsSlice {
  return state;
}

/** Empties the recent items (none are kept yet). */
export function clearRecents(state: RecentsSlice): RecentsSlice {
  return state;
}
