// The recently opened files and folders as stored in the web view's local
// storage: {"items": [{path, isFolder, ts}, ...]}, newest first.

import { readText, saveJson } from '../base/storage';
import type { RecentItem } from '../base/types';

export const RECENTS_KEY = 'tovrin.recents';
export const MAX_RECENTS = 10;

// An element the popover can draw; hand-edited storage may hold anything.
function isRecentItem(value: unknown): value is RecentItem {
  if (typeof value !== 'object' || value === null) return false;
  const item = value as Partial<RecentItem>;
  return typeof item.path === 'string' && item.path !== '' && typeof item.isFolder === 'boolean';
}

/** The stored list; an empty one when nothing is stored or it is not of the stored shape. */
export function loadRecents(): RecentItem[] {
  const text = readText(RECENTS_KEY);
  if (text === null || text === '') return [];
  try {
    const parsed: unknown = JSON.parse(text);
    const items = typeof parsed === 'object' && parsed !== null ? (parsed as { items?: unknown }).items : undefined;
    if (!Array.isArray(items)) return [];
    return items
      .filter(isRecentItem)
      .map((item) => ({ path: item.path, isFolder: item.isFolder, ts: typeof item.ts === 'number' ? item.ts : 0 }))
      .slice(0, MAX_RECENTS);
  } catch {
    return [];
  }
}

/** Stores the list; a failed write is ignored. */
export function saveRecents(items: readonly RecentItem[]): void {
  saveJson(RECENTS_KEY, { items });
}
