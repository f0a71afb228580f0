// The tab list and its transitions, as pure functions of the current state. The
// root runs each transition on the state it holds at that moment and then does
// the side effects the result names (watch the new active path, load a tab).

import type { DocumentText } from '../../base/bridge';
import { isAtOrBelow, nameOf, rebasePath } from '../../base/paths';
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
  /**
   * Some of the file's bytes are not UTF-8, so the content is not its text.
   * Such a tab is never edited: saving it would replace each of those bytes.
   */
  notUtf8: boolean;
  /** The file begins with a UTF-8 byte-order mark; the content leaves it out, a save writes it back. */
  bom: boolean;
  /** The content is text shown as plain text, whatever kind the name says (a legacy Word document that is text). */
  asPlainText: boolean;
  /** The file's identity when the content was read, or written by a save; null when not known. */
  identity: string | null;
  /**
   * The file holds part of a save of its unsaved copy that was cut short (the
   * program ended while writing it in place): the copy is that save's whole
   * text, and is written over the file even where the content could not be
   * edited (the file may be cut in the middle of a character).
   */
  interruptedSave?: true;
  imageZoom: number;
  /** Milliseconds since the epoch of the last opening or selection. */
  lastUsed: number;
  /**
   * The line (from 1) at the top when the mode last switched: where the view
   * or the editor taking over starts. The view's own offset replaces it once
   * saved.
   */
  readingLine?: number;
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
  /**
   * The identity of the file each copy was started from (as `editBuffers`, by
   * path): a save writes a copy only over that file, unasked. Null, or no
   * entry, when not known; an entry without a copy means nothing.
   */
  copyBases: ReadonlyMap<string, string | null>;
  modifiedPaths: ReadonlySet<string>;
  /** Paths of closed tabs, newest first. */
  closedTabs: readonly string[];
}

export function initialTabs(): TabsState {
  return { tabs: [], activePath: null, editBuffers: new Map(), copyBases: new Map(), modifiedPaths: new Set(), closedTabs: [] };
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
    notUtf8: false,
    bom: false,
    asPlainText: false,
    identity: null,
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

/** A tab that holds nothing yet and is read when it is first shown, as a dropped tab is. */
export function unloadedTab(path: string, now: number): Tab {
  return { ...newTab(path, now), pending: false };
}

/**
 * Opens many paths at once (the documents the system hands over): every path
 * without a tab gets one at the end of the strip, in order, each once; the
 * last path becomes active and is the only one read. The others hold nothing
 * until they are shown, like dropped tabs, so that thousands of paths cost
 * neither their reads nor their memory. One path opens as `openTab` opens it.
 */
export function openTabs(state: TabsState, paths: readonly string[], now: number): TabsStep {
  if (paths.length === 0) return { state, watch: null, load: null };
  const active = paths[paths.length - 1];
  const known = new Set(state.tabs.map((tab) => tab.path));
  const added: Tab[] = [];
  for (const path of paths) {
    if (known.has(path)) continue;
    known.add(path);
    added.push(path === active ? newTab(path, now) : unloadedTab(path, now));
  }
  const all = added.length === 0 ? (state.tabs as Tab[]) : [...state.tabs, ...added];
  const evicted = evictTabContents(touch(all, active, now), active, state.editBuffers);
  const { tabs, load } = reloadIfDropped(evicted, active);
  const fresh = added.length > 0 && added[added.length - 1].path === active;
  return { state: { ...state, tabs, activePath: active }, watch: active, load: fresh ? active : load };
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
  const copyBases = new Map(state.copyBases);
  copyBases.delete(path);
  const modifiedPaths = new Set(state.modifiedPaths);
  modifiedPaths.delete(path);
  const cleared: TabsState = { ...state, editBuffers, copyBases, modifiedPaths };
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
    copyBases: new Map(),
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

/** Why the tab cannot be edited: only the start of its file is loaded, or the file is not UTF-8. */
export function editRefusal(tab: Pick<Tab, 'cut' | 'notUtf8'>): 'cut' | 'notUtf8' | null {
  if (tab.cut) return 'cut';
  return tab.notUtf8 ? 'notUtf8' : null;
}

/**
 * Gives every tab of `path` its loaded content and what was learnt of the file
 * with it; a tab that cannot be edited with it leaves edit mode. A tab closed
 * meanwhile is not brought back.
 */
export function storeContent(tabs: readonly Tab[], path: string, loaded: DocumentText): Tab[] {
  if (!tabs.some((tab) => tab.path === path)) return tabs as Tab[];
  const { text: content, cut, notUtf8, bom, identity } = loaded;
  const asPlainText = loaded.asPlainText === true;
  const editable = editRefusal(loaded) === null;
  return tabs.map((tab) =>
    tab.path === path
      ? { ...tab, content, cut, notUtf8, bom, asPlainText, identity, pending: false, arriving: false, mode: editable ? tab.mode : 'view' }
      : tab,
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

/**
 * Puts the tab of `path` in `mode`, to start at `readingLine` (the line at the
 * top of what showed it, when known); a tab that cannot be edited
 * (`editRefusal`) stays in view mode.
 */
export function setTabMode(tabs: readonly Tab[], path: string | null, mode: Tab['mode'], readingLine: number | null = null): Tab[] {
  return updateTab(tabs, path, (tab) => tab.mode === mode || (mode === 'edit' && editRefusal(tab) !== null), {
    mode,
    readingLine: readingLine ?? undefined,
  });
}

/** Keeps `scrollTop` as the tab's offset for its next view. */
export function setTabScroll(tabs: readonly Tab[], path: string | null, scrollTop: number): Tab[] {
  return updateTab(tabs, path, (tab) => tab.scrollTop === scrollTop && tab.readingLine === undefined, {
    scrollTop,
    readingLine: undefined,
  });
}

/** Sets the tab's own zoom (pictures, media, boards). */
export function setTabZoom(tabs: readonly Tab[], path: string | null, imageZoom: number): Tab[] {
  return updateTab(tabs, path, (tab) => tab.imageZoom === imageZoom, { imageZoom });
}

/** What a rename rewrites of the tab state. */
export type RenamedTabs = Pick<TabsState, 'tabs' | 'activePath' | 'editBuffers' | 'copyBases' | 'modifiedPaths'>;

// The paths that tabs and unsaved copies at or below `from` take when `from`
// is renamed to `to`.
function pathsTaken(state: Pick<TabsState, 'tabs' | 'editBuffers'>, from: string, to: string): Set<string> {
  const taken = new Set<string>();
  for (const path of [...state.tabs.map((tab) => tab.path), ...state.editBuffers.keys()]) {
    if (isAtOrBelow(path, from)) taken.add(rebasePath(path, from, to));
  }
  return taken;
}

/**
 * The tabs and unsaved copies that a rename of `from` to `to` pushes out: those
 * that stay where they are, on a path that a moved tab or copy takes. Their
 * files were gone from disk (a rename never replaces an existing item), and
 * one path has one tab.
 */
export function displacedByRename(state: Pick<TabsState, 'tabs' | 'editBuffers'>, from: string, to: string): string[] {
  const taken = pathsTaken(state, from, to);
  const stays = (path: string) => taken.has(path) && !isAtOrBelow(path, from);
  return [...new Set([...state.tabs.map((tab) => tab.path), ...state.editBuffers.keys()].filter(stays))];
}

/** Whether the tabs and copies a rename pushes out hold unsaved changes, which would be lost. */
export function renameDropsUnsaved(state: TabsState, from: string, to: string): boolean {
  const displaced = new Set(displacedByRename(state, from, to));
  if (displaced.size === 0) return false;
  const editBuffers = new Map([...state.editBuffers].filter(([path]) => displaced.has(path)));
  return unsavedCopyCount({ ...state, editBuffers }) > 0;
}

/**
 * Every tab, unsaved copy (with the file it started from) and modified mark at
 * or below `from` moved to `to`: the renamed item's own tab takes the new name,
 * tabs below a renamed folder keep theirs, and the order stays. What was open
 * on a path a moved one takes (`displacedByRename`) goes, so that one path has
 * one tab; a tab that moved onto the active path is the active one then. A
 * part nothing refers to is handed back as it was.
 */
export function renameTabs(state: RenamedTabs, from: string, to: string): RenamedTabs {
  const moves = (path: string) => isAtOrBelow(path, from);
  const move = (path: string) => rebasePath(path, from, to);
  const displaced = new Set(displacedByRename(state, from, to));
  const touched = (path: string) => moves(path) || displaced.has(path);
  const rekey = <V>(map: ReadonlyMap<string, V>): ReadonlyMap<string, V> => {
    if (![...map.keys()].some(touched)) return map;
    return new Map([...map].filter(([path]) => !displaced.has(path)).map(([path, value]): [string, V] => [move(path), value]));
  };

  const tabs = state.tabs.some((tab) => touched(tab.path))
    ? state.tabs
        .filter((tab) => !displaced.has(tab.path))
        .map((tab): Tab => {
          if (!moves(tab.path)) return tab;
          const path = move(tab.path);
          return tab.path === from ? { ...tab, path, name: nameOf(path) } : { ...tab, path };
        })
    : state.tabs;
  const activePath = state.activePath === null ? null : move(state.activePath);
  const modifiedPaths = [...state.modifiedPaths].some(touched)
    ? new Set([...state.modifiedPaths].filter((path) => !displaced.has(path)).map(move))
    : state.modifiedPaths;
  return {
    tabs,
    activePath,
    editBuffers: rekey(state.editBuffers),
    copyBases: rekey(state.copyBases),
    modifiedPaths,
  };
}

/**
 * The loads under way, each with the path of the tab it fills. A rename moves
 * them with their tabs, so that a load finishing after its file was renamed
 * fills the renamed tab.
 */
export type LoadsUnderWay = ReadonlyMap<number, string>;

export function renameLoads(loads: LoadsUnderWay, from: string, to: string): LoadsUnderWay {
  if (![...loads.values()].some((path) => isAtOrBelow(path, from))) return loads;
  return new Map([...loads].map(([id, path]) => [id, rebasePath(path, from, to)]));
}
