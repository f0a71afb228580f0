// The recently opened files and folders, newest first, one item per path.

import type { RecentItem } from '../../base/types';
import { loadRecents, MAX_RECENTS } from '../recents';

export interface RecentsSlice {
  recents: RecentItem[];
}

export function initialRecents(): RecentsSlice {
  return { recents: loadRecents() };
}

/** Puts `path` at the top with the time `now`, dropping its older item and any beyond the limit. */
export function addRecent(state: RecentsSlice, path: string, isFolder: boolean, now: number): RecentsSlice {
  const rest = state.recents.filter((item) => item.path !== path);
  return { recents: [{ path, isFolder, ts: now }, ...rest].slice(0, MAX_RECENTS) };
}

/** Takes the item of `path` out of the list; the same list when there is none. */
export function removeRecent(state: RecentsSlice, path: string): RecentsSlice {
  return state.recents.some((item) => item.path === path)
    ? { recents: state.recents.filter((item) => item.path !== path) }
    : state;
}

export function clearRecents(): RecentsSlice {
  return { recents: [] };
}
