// The tab list and its transitions, as pure functions of the current state. The
// root runs each transition on the state it holds at that moment and then does
// the side effects the result names (watch the new active path, load a tab).

import { nameOf } from '../../base/paths';
import { recordOf } from '../../viewers/registry';
import { copyDiffers } from '../../base/lineEnds';

/** One open document. The list's order is the strip's order; paths are unique. */
export interface Tab {
  path: string;
  name: string;
  /** Text (or converted HTML) of the document; "" for media kinds; null while not loaded. */
  content: string | null;
  /** A load of the content is under way. */
  pending: boolean;
  /**
   * While pending: the first pages of its document have been converted and
   * are shown while the rest comes (an office document).
   */
  arriving: boolean;
  scrollTop: number;
  mode: 'view' | 'edit';
  /**
   * The content is only the start of a longer file. Such a tab is never
   * edited: saving it would write the start alone over the whole file.
   */
  cut: boolean;
  imageZoom: number;
  /** Milliseconds since the epoch of the last opening or selection. */
  lastUsed: number;
}

/** Tabs holding content beyond this count lose it, least recently used first. */
export const MAX_LOADED_TABS = 8;
/** Depth of the stack of closed tabs that can be reopened. */
export const MAX_CLOSED_TABS = 20;

/** The part of the root's state the tab transitions read and write. */
export interface TabsState {
  tabs: readonly Tab[];
  activePath: string | null;
  /** Unsaved editor copies by path; they may outlive their tab (replaced in place). */
  editBuffers: ReadonlyMap<string, string>;
  modifiedPaths: ReadonlySet<string>;
  /** Paths of closed tabs, newest first. */
  closedTabs: readonly string[];
}

export function initialTabs(): TabsState {
  return { tabs: [], activePath: null, editBuffers: new Map(), modifiedPaths: new Set(), closedTabs: [] };
}

/** A transition's result: the new state and what the root must do for it. */
export interface TabsStep {
  state: TabsState;
  /** Call watch_path for this path (the newly active one). */
  watch: string | null;
  /** Start loading the content of this path's tab. */
  load: string | null;
}

export { nameOf };

/** A tab as it is when opened or restored: loading, at the top, in view mode. */
export function newTab(path: string, now: number): Tab {
  return {
    path,
    name: nameOf(path),
    content: null,
    pending: true,
    arriving: false,
    scrollTop: 0,
    mode: 'view',
    cut: false,
    imageZoom: 1,
    lastUsed: now,
  };
}

function isDropped(tab: Tab): boolean {
  return tab.content === null && !tab.pending;
}

/**
 * Drops the content of the least recently used loaded tabs so that at most
 * `limit` hold content. Tabs of kinds whose content does not count (media) and
 * tabs still loading never count; the active tab and tabs with an unsaved copy
 * count but are never dropped, so more than `limit` may stay loaded. Returns
 * the list itself when nothing changes.
 */
export function evictTabContents(
  tabs: readonly Tab[],
  activePath: string | null,
  editBuffers: ReadonlyMap<string, string>,
  limit: number = MAX_LOADED_TABS,
): Tab[] {
  const loaded = tabs
    .map((tab, index) => ({ tab, index }))
    .filter(({ tab }) => tab.content !== null && recordOf(tab.path).countsForEviction);
  const excess = loaded.length - limit;
  if (excess <= 0) return tabs as Tab[];
  const victims = loaded
    .filter(({ tab }) => tab.path !== activePath && !editBuffers.has(tab.path))
    .sort((a, b) => a.tab.lastUsed - b.tab.lastUsed || a.index - b.index)
    .slice(0, excess);
  if (victims.length === 0) return tabs as Tab[];
  const dropped = new Set(victims.map(({ index }) => index));
  return tabs.map((tab, index) => (dropped.has(index) ? { ...tab, content: null } : tab));
}

// Marks a dropped tab as loading again; the result tells whether a load is due.
function reloadIfDropped(tabs: readonly Tab[], path: string): { tabs: Tab[]; load: string | null } {
  const index = tabs.findIndex((tab) => tab.path === path);
  if (index < 0 || !isDropped(tabs[index])) return { tabs: tabs as Tab[], load: null };
  const next = tabs.slice();
  next[index] = { ...tabs[index], pending: true };
  return { tabs: next, load: path };
}

function touch(tabs: readonly Tab[], path: string, now: number): Tab[] {
  return tabs.map((tab) => (tab.path === path ? { ...tab, lastUsed: now } : tab));
}

/**
 * Opens `path`: an open tab is activated (replaceCurrent has no effect then);
 * otherwise a new loading tab is appended, or takes the active tab's place when
 * `replaceCurrent` is set. The replaced tab leaves without a question and is not
 * remembered as closed; its unsaved copy and mark stay under its path.
 */
export function openTab(state: TabsState, path: string, replaceCurrent: boolean, now: number): TabsStep {
  if (state.tabs.some((tab) => tab.path === path)) {
    const evicted = evictTabContents(touch(state.tabs, path, now), path, state.editBuffers);
    const { tabs, load } = reloadIfDropped(evicted, path);
    return { state: { ...state, tabs, activePath: path }, watch: path, load };
  }
  const tab = newTab(path, now);
  const activeIndex = state.activePath === null ? -1 : state.tabs.findIndex((t) => t.path === state.activePath);
  let tabs: Tab[];
  if (replaceCurrent && activeIndex >= 0) {
    tabs = state.tabs.slice();
    tabs[activeIndex] = tab;
  } else {
    tabs = [...state.tabs, tab];
  }
  tabs = evictTabContents(tabs, path, state.editBuffers);
  return { state: { ...state, tabs, activePath: path }, watch: path, load: path };
}

/** Activates the tab of `path` (also when it is already active); unknown paths change nothing. */
export function selectTab(state: TabsState, path: string, now: number): TabsStep {
  if (!state.tabs.some((tab) => tab.path === path)) return { state, watch: null, load: null };
  const evicted = evictTabContents(touch(state.tabs, path, now), path, state.editBuffers);
  const { tabs, load } = reloadIfDropped(evicted, path);
  return { state: { ...state, tabs, activePath: path }, watch: path, load };
}

// The tab that takes over when the tab at `index` leaves a list that now holds
// `tabs`: the one now at that index, else the last, else none.
function neighbourAfterRemoval(tabs: readonly Tab[], index: number): string | null {
  if (tabs.length === 0) return null;
  return tabs[Math.min(index, tabs.length - 1)].path;
}

/**
 * Takes the tab of `path` out of the list. When it was active, its neighbour
 * becomes active (without a new use time and without eviction) and is loaded
 * again if its content had been dropped.
 */
export function removeTab(state: TabsState, path: string): TabsStep {
  const index = state.tabs.findIndex((tab) => tab.path === path);
  if (index < 0) return { state, watch: null, load: null };
  const rest = state.tabs.filter((_, i) => i !== index);
  if (state.activePath !== path) return { state: { ...state, tabs: rest }, watch: null, load: null };
  const next = neighbourAfterRemoval(rest, index);
  if (next === null) return { state: { ...state, tabs: rest, activePath: null }, watch: null, load: null };
  const { tabs, load } = reloadIfDropped(rest, next);
  return { state: { ...state, tabs, activePath: next }, watch: next, load };
}

/** Whether closing the tab of `path` must ask first: its unsaved copy differs from its content. */
export function closeNeedsQuestion(state: TabsState, path: string): boolean {
  const copy = state.editBuffers.get(path);
  if (copy === undefined) return false;
  const tab = state.tabs.find((t) => t.path === path);
  return tab !== undefined && copyDiffers(copy, tab.content);
}

function pushClosed(closedTabs: readonly string[], paths: readonly string[]): string[] {
  return [...paths, ...closedTabs].slice(0, MAX_CLOSED_TABS);
}

/**
 * Closes the tab of `path` (after any question): drops its unsaved copy and mark,
 * removes the tab with the neighbour rule and remembers it as closed. A path with
 * no tab only loses its copy and mark.
 */
export function closeTab(state: TabsState, path: string): TabsStep {
  const editBuffers = new Map(state.editBuffers);
  editBuffers.delete(path);
  const modifiedPaths = new Set(state.modifiedPaths);
  modifiedPaths.delete(path);
  const cleared: TabsState = { ...state, editBuffers, modifiedPaths };
  if (!state.tabs.some((tab) => tab.path === path)) return { state: cleared, watch: null, load: null };
  const step = removeTab(cleared, path);
  return { ...step, state: { ...step.state, closedTabs: pushClosed(state.closedTabs, [path]) } };
}

/**
 * How many unsaved copies closing every tab would throw away: each copy that
 * differs from its loaded tab's content, and each copy marked modified whose tab
 * is gone (replaced in place) or not loaded, so that no edit is dropped unasked.
 */
export function unsavedCopyCount(state: TabsState): number {
  let count = 0;
  for (const [path, copy] of state.editBuffers) {
    const tab = state.tabs.find((t) => t.path === path);
    if (tab !== undefined && tab.content !== null) {
      if (copyDiffers(copy, tab.content)) count++;
    } else if (state.modifiedPaths.has(path)) {
      count++;
    }
  }
  return count;
}

/** Closes every tab: all paths go on the closed stack, the last tab of the strip on top. */
export function closeAllTabs(state: TabsState): TabsState {
  if (state.tabs.length === 0) return state;
  const paths = state.tabs.map((tab) => tab.path).reverse();
  return {
    ...state,
    tabs: [],
    activePath: null,
    editBuffers: new Map(),
    modifiedPaths: new Set(),
    closedTabs: pushClosed(state.closedTabs, paths),
  };
}

/** Takes the newest closed path off the stack; the root then opens it. */
export function reopenClosedTab(state: TabsState): { state: TabsState; path: string | null } {
  if (state.closedTabs.length === 0) return { state, path: null };
  const [path, ...rest] = state.closedTabs;
  return { state: { ...state, closedTabs: rest }, path };
}

/** Activates the tab `step` places away from the active one, wrapping at both ends. */
export function cycleTab(state: TabsState, step: 1 | -1): TabsStep {
  const n = state.tabs.length;
  if (n < 2) return { state, watch: null, load: null };
  const i = state.activePath === null ? -1 : state.tabs.findIndex((tab) => tab.path === state.activePath);
  const path = state.tabs[(((i + step) % n) + n) % n].path;
  const { tabs, load } = reloadIfDropped(state.tabs, path);
  return { state: { ...state, tabs, activePath: path }, watch: path, load };
}

/**
 * Gives every tab of `path` its loaded content, `cut` when that is only the
 * start of the file (the tab then leaves edit mode); a tab closed meanwhile is
 * not brought back.
 */
export function storeContent(tabs: readonly Tab[], path: string, content: string, cut = false): Tab[] {
  if (!tabs.some((tab) => tab.path === path)) return tabs as Tab[];
  return tabs.map((tab) =>
    tab.path === path ? { ...tab, content, cut, pending: false, arriving: false, mode: cut ? 'view' : tab.mode } : tab,
  );
}

/** Shows the pages of the loading tab of `path` that have come so far, while the rest comes. */
export function showArriving(tabs: readonly Tab[], path: string): Tab[] {
  return updateTab(tabs, path, (tab) => !tab.pending || tab.arriving, { arriving: true });
}

// Replaces the tab of `path` with `change` applied; the list itself when there
// is no such tab or the change alters nothing.
function updateTab(tabs: readonly Tab[], path: string | null, unchanged: (tab: Tab) => boolean, change: Partial<Tab>): Tab[] {
  if (path === null || !tabs.some((tab) => tab.path === path && !unchanged(tab))) return tabs as Tab[];
  return tabs.map((tab) => (tab.path === path ? { ...tab, ...change } : tab));
}

/** Puts the tab of `path` in `mode`; a tab holding only the start of its file stays in view mode. */
export function setTabMode(tabs: readonly Tab[], path: string | null, mode: Tab['mode']): Tab[] {
  return updateTab(tabs, path, (tab) => tab.mode === mode || (mode === 'edit' && tab.cut), { mode });
}

/** Keeps `scrollTop` as the tab's offset for its next view. */
export function setTabScroll(tabs: readonly Tab[], path: string | null, scrollTop: number): Tab[] {
  return updateTab(tabs, path, (tab) => tab.scrollTop === scrollTop, { scrollTop });
}

/** Sets the tab's own zoom (pictures, media, boards). */
export function setTabZoom(tabs: readonly Tab[], path: string | null, imageZoom: number): Tab[] {
  return updateTab(tabs, path, (tab) => tab.imageZoom === imageZoom, { imageZoom });
}
