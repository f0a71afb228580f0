// The expanded folders remembered for each root folder opened in the tree.
// The stored object lists its roots from the least to the most recently saved.

import { readText, saveJson } from '../base/storage';

export const EXPANDED_KEY = 'tovrin.expanded';
export const MAX_EXPANDED_ROOTS = 10;

function storedRoots(): Record<string, unknown> {
  const text = readText(EXPANDED_KEY);
  if (text === null || text === '') return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) ? { ...parsed } : {};
  } catch {
    return {};
  }
}

/** The stored expanded folders of `root`; an empty set when none (or unreadable). */
export function loadExpandedDirs(root: string): Set<string> {
  const roots = storedRoots();
  const list = Object.prototype.hasOwnProperty.call(roots, root) ? roots[root] : undefined;
  return new Set(Array.isArray(list) ? list.filter((item): item is string => typeof item === 'string') : []);
}

/** Stores `root`'s set as its most recent entry, dropping the oldest root beyond the limit. */
export function saveExpandedDirs(root: string, dirs: ReadonlySet<string>): void {
  const roots = storedRoots();
  delete roots[root];
  roots[root] = [...dirs];
  const keys = Object.keys(roots);
  if (keys.length > MAX_EXPANDED_ROOTS) delete roots[keys[0]];
  saveJson(EXPANDED_KEY, roots);
}
