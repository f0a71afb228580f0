// The application root's state and operations. The state lives in one small
// store outside React, and every operation reads it at the moment it acts (also
// after awaiting a dialog or a command), never a copy captured when the
// operation was made. The operations are made once per root, so components get
// callbacks that keep their identity.

import type { PointerEvent as ReactPointerEvent } from 'react';
import {
  checkIsDir,
  confirmDialog,
  pickFile,
  pickFolder,
  scanTree,
  setWindowAlpha,
  takePendingOpenFiles,
  watchPath,
} from '../base/bridge';
import { readContent } from '../viewers/content';
import { recordOf } from '../viewers/registry';
import { messagesFor, type Lang } from '../base/messages';
import { EVENT } from '../base/names';
import { registerShortcuts } from './actions';
import { listen, FILE_DROP_EVENT, type FileDropPayload } from '../base/platform';
import { loadPrefs, systemTheme, type Layout, type Prefs, type Skin, type ThemeMode } from './prefs';
import { columnWidthAt, followPointer, rowHeightAt, FALLBACK_COLUMN_HEIGHT, type ResizableColumn } from './resize';
import * as tabOps from './tabs';
import type { Tab, TabsState, TabsStep } from './tabs';
import type { FileNode, RecentItem } from '../base/types';
import { loadWorkspaceState, saveWorkspaceState } from './workspace';
import { clampZoom } from '../base/zoom';
import type { GoToLineTarget, OutlineItem } from '../view/types';

export type { GoToLineTarget, OutlineItem } from '../view/types';
export { registerShortcuts } from './actions';

/** What the error banner shows; `id` is new for every error, even a repeated one. */
export interface BannerState {
  error: unknown;
  id: number;
}

export interface AppState extends Prefs, TabsState {
  treeRoot: string | null;
  nodes: FileNode[];
  expandedDirs: ReadonlySet<string>;
  tabs: readonly Tab[];
  activePath: string | null;
  banner: BannerState | null;
  systemDark: boolean;
  recents: RecentItem[];
  quickOpenVisible: boolean;
  settingsVisible: boolean;
  goToLineVisible: boolean;
  searchVisible: boolean;
  gotoLine: GoToLineTarget | null;
  imageVersion: number;
  outlineItems: OutlineItem[];
  treeFilter: string;
  outlineFilter: string;
}

/** Time the error banner stays after its last error. */
export const BANNER_TIMEOUT_MS = 8000;

export const OPEN_FILE_SIGNAL = EVENT.openFileSignal;

type Listener = () => void;

/** A value that can be read and replaced, telling its subscribers of each change. */
export class Store<S extends object> {
  private state: S;
  private readonly listeners = new Set<Listener>();

  constructor(initial: S) {
    this.state = initial;
  }

  readonly get = (): S => this.state;

  readonly subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Lays `patch` over the state; returns the state before it. */
  set(patch: Partial<S>): S {
    const before = this.state;
    this.state = { ...before, ...patch };
    for (const listener of [...this.listeners]) listener();
    return before;
  }
}

function sameOutline(a: readonly OutlineItem[], b: readonly OutlineItem[]): boolean {
  return (
    a === b ||
    (a.length === b.length &&
      a.every((item, i) => item.id === b[i].id && item.text === b[i].text && item.level === b[i].level))
  );
}

/** The state at the first render: preferences, system appearance, everything else empty. */
export function initialAppState(): AppState {
  return {
    ...loadPrefs(),
    treeRoot: null,
    nodes: [],
    expandedDirs: new Set(),
    tabs: [],
    activePath: null,
    editBuffers: new Map(),
    modifiedPaths: new Set(),
    closedTabs: [],
    banner: null,
    systemDark: systemTheme() === 'dark',
    // The stored recent items are read here once they exist.
    recents: [],
    quickOpenVisible: false,
    settingsVisible: false,
    goToLineVisible: false,
    searchVisible: false,
    gotoLine: null,
    imageVersion: 0,
    outlineItems: [],
    treeFilter: '',
    outlineFilter: '',
  };
}

/**
 * Puts a path at the top of the recent items. The recent items are not kept
 * yet; the callers already hand their paths here.
 */
export function rememberRecent(_path: string, _isFolder: boolean): void {}

/** Listens for a shell event until the returned function is called. */
function listenUntilStopped<T>(event: string, handler: (payload: T) => void): () => void {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  listen<T>(event, (message) => {
    if (!stopped) handler(message.payload);
  }).then(
    (stop) => {
      if (stopped) stop();
      else unlisten = stop;
    },
    () => {
      // No shell (or it refused): the page runs without this event.
    },
  );
  return () => {
    stopped = true;
    unlisten?.();
  };
}

export interface AppControllerOptions {
  /** The clock for the tabs' use times and the times of go-to-line requests. */
  now?: () => number;
}

export type AppController = ReturnType<typeof createAppController>;

export function createAppController(options: AppControllerOptions = {}) {
  const now = options.now ?? (() => Date.now());
  const store = new Store<AppState>(initialAppState());
  const get = store.get;

  // Not drawn: the paths whose openTab is running.
  const openingPaths = new Set<string>();
  // The record of the last run is read by the restore before anything writes it.
  let workspaceRead = false;
  let bannerTimer: ReturnType<typeof setTimeout> | null = null;
  let bannerSeq = 0;
  let startedOnce = false;

  function writeWorkspace(): void {
    const state = get();
    saveWorkspaceState({ folder: state.treeRoot, tabs: state.tabs.map((tab) => tab.path), activeFile: state.activePath });
  }

  // Every change of the tab list or the active path rewrites the workspace
  // record at once, from the state just made, so no change can be missed.
  // Another active document (or none) takes the outline of the one before with
  // it: a view that is not there (loading card, empty state) reports nothing.
  function set(patch: Partial<AppState>): void {
    const current = get();
    if (
      patch.activePath !== undefined &&
      patch.activePath !== current.activePath &&
      patch.outlineItems === undefined &&
      current.outlineItems.length > 0
    ) {
      patch = { ...patch, outlineItems: [] };
    }
    const before = store.set(patch);
    const after = get();
    if (workspaceRead && (after.tabs !== before.tabs || after.activePath !== before.activePath)) writeWorkspace();
  }

  function tabsState(): TabsState {
    const { tabs, activePath, editBuffers, modifiedPaths, closedTabs } = get();
    return { tabs, activePath, editBuffers, modifiedPaths, closedTabs };
  }

  function watch(path: string): void {
    watchPath(path).catch(() => {
      // The active document simply is not watched.
    });
  }

  function apply(step: TabsStep): void {
    set(step.state);
    if (step.watch !== null) watch(step.watch);
    if (step.load !== null) void loadTabContent(step.load);
  }

  async function ask(message: string, title: string): Promise<boolean> {
    try {
      return await confirmDialog(message, title);
    } catch {
      // A question that cannot be asked counts as No: nothing is thrown away.
      return false;
    }
  }

  // ------------------------------------------------------------ error banner

  function showError(error: unknown): void {
    if (bannerTimer !== null) clearTimeout(bannerTimer);
    bannerSeq += 1;
    set({ banner: { error, id: bannerSeq } });
    bannerTimer = setTimeout(() => {
      bannerTimer = null;
      set({ banner: null });
    }, BANNER_TIMEOUT_MS);
  }

  function closeBanner(): void {
    if (bannerTimer !== null) clearTimeout(bannerTimer);
    bannerTimer = null;
    set({ banner: null });
  }

  // -------------------------------------------------------------------- tabs

  /** Fills the content of the tab of `path`; a failed read shows the error and removes the tab. */
  async function loadTabContent(path: string): Promise<void> {
    let content: string;
    try {
      content = await readContent(path, () => get().lang);
    } catch (error) {
      showError(error);
      apply(tabOps.removeTab(tabsState(), path));
      return;
    }
    set({ tabs: tabOps.storeContent(get().tabs, path, content) });
  }

  function openTab(path: string, replaceCurrent: boolean): void {
    apply(tabOps.openTab(tabsState(), path, replaceCurrent, now()));
  }

  /** Opens `path` in a tab, ignoring a request for a path that is being opened. */
  async function openTabOnce(path: string, opts: { replaceCurrent?: boolean } = {}): Promise<void> {
    if (openingPaths.has(path)) return;
    openingPaths.add(path);
    try {
      openTab(path, opts.replaceCurrent ?? false);
    } finally {
      openingPaths.delete(path);
    }
  }

  function selectTab(path: string): void {
    apply(tabOps.selectTab(tabsState(), path, now()));
  }

  async function closeTab(path: string): Promise<void> {
    if (tabOps.closeNeedsQuestion(tabsState(), path)) {
      const t = messagesFor(get().lang);
      if (!(await ask(t.dialog.closeTabMessage, t.dialog.closeTabTitle))) return;
    }
    apply(tabOps.closeTab(tabsState(), path));
  }

  async function closeAllTabs(): Promise<void> {
    // The count is taken again after each answer: should more copies have become
    // unsaved while the question was open, they are asked about too.
    let agreed = 0;
    for (;;) {
      const state = tabsState();
      if (state.tabs.length === 0) return;
      const count = tabOps.unsavedCopyCount(state);
      if (count <= agreed) break;
      const t = messagesFor(get().lang);
      if (!(await ask(t.dialog.closeAllMessage(count), t.dialog.closeAllTitle))) return;
      agreed = count;
    }
    set(tabOps.closeAllTabs(tabsState()));
  }

  function reopenClosedTab(): void {
    const { state, path } = tabOps.reopenClosedTab(tabsState());
    set({ closedTabs: state.closedTabs });
    if (path !== null) void openTabOnce(path);
  }

  function cycleTab(step: 1 | -1): void {
    apply(tabOps.cycleTab(tabsState(), step));
  }

  /** Switches the active tab between view and edit; pictures, media and office documents stay in view. */
  function setMode(mode: 'view' | 'edit'): void {
    const { activePath, tabs } = get();
    if (activePath === null) return;
    if (!recordOf(activePath).editable) return;
    if (!tabs.some((tab) => tab.path === activePath && tab.mode !== mode)) return;
    set({ tabs: tabs.map((tab) => (tab.path === activePath ? { ...tab, mode } : tab)) });
  }

  /** Saves the active document's unsaved copy; there is nothing to save until the editor makes copies. */
  function saveActive(): void {}

  /** Keeps the view's scroll offset in the tab that is active now, for its next view. */
  function saveTabScroll(offset: number): void {
    if (!Number.isFinite(offset)) return;
    const scrollTop = Math.max(0, offset);
    const { activePath, tabs } = get();
    if (activePath === null || !tabs.some((tab) => tab.path === activePath && tab.scrollTop !== scrollTop)) return;
    set({ tabs: tabs.map((tab) => (tab.path === activePath ? { ...tab, scrollTop } : tab)) });
  }

  /** Keeps the headings the view reports for the active document; the same list again changes nothing. */
  function setOutlineItems(items: OutlineItem[]): void {
    if (sameOutline(get().outlineItems, items)) return;
    set({ outlineItems: items });
  }

  /**
   * Sets the zoom the active document follows: its tab's own zoom for
   * pictures, media and boards, else the global zoom (also with no tab).
   */
  function zoomTo(value: number): void {
    if (Number.isNaN(value)) return;
    const { activePath, tabs, zoom } = get();
    const bounds = activePath === null ? null : recordOf(activePath).zoom;
    const family = bounds?.family ?? null;
    const next = bounds !== null && family !== null ? clampZoom(value, bounds.min, bounds.max) : clampZoom(value);
    if (activePath !== null && family !== null) {
      if (!tabs.some((tab) => tab.path === activePath && tab.imageZoom !== next)) return;
      set({ tabs: tabs.map((tab) => (tab.path === activePath ? { ...tab, imageZoom: next } : tab)) });
    } else if (zoom !== next) {
      set({ zoom: next });
    }
  }

  // ---------------------------------------------------- folders and opening

  /** Opens a folder in the tree; a failed scan shows its error and changes nothing. */
  async function openFolder(path: string, showSidebar = false, remember = true): Promise<void> {
    let nodes: FileNode[];
    try {
      nodes = await scanTree(path);
    } catch (error) {
      showError(error);
      return;
    }
    set({
      treeRoot: path,
      nodes: Array.isArray(nodes) ? nodes : [],
      // The remembered expanded folders of this root come back here once they are kept.
      expandedDirs: new Set(),
      ...(showSidebar ? { sidebarVisible: true } : {}),
    });
    if (remember) rememberRecent(path, true);
    writeWorkspace();
  }

  /** A folder opens in the tree with the side panel shown; anything else opens as a tab. */
  async function openPath(path: string): Promise<void> {
    let isDir = false;
    try {
      isDir = (await checkIsDir(path)) === true;
    } catch {
      // Not examinable: the tab's read reports what is wrong with it.
    }
    if (isDir) {
      await openFolder(path, true, true);
      return;
    }
    rememberRecent(path, false);
    await openTabOnce(path);
  }

  function openRecent(item: RecentItem): void {
    if (item.isFolder) void openFolder(item.path, true, true);
    else void openTabOnce(item.path);
  }

  function removeRecent(_path: string): void {}

  function clearRecents(): void {}

  async function openFileDialog(): Promise<void> {
    let path: string | null;
    try {
      path = await pickFile(messagesFor(get().lang).fileDialog.openFile);
    } catch (error) {
      showError(error);
      return;
    }
    if (path) await openPath(path);
  }

  async function openFolderDialog(): Promise<void> {
    let path: string | null;
    try {
      path = await pickFolder(messagesFor(get().lang).fileDialog.openFolder);
    } catch (error) {
      showError(error);
      return;
    }
    if (path) await openFolder(path);
  }

  // ---------------------------------------------- restore and handed-over files

  /** Opens the paths the system handed over, one after another. */
  async function openPendingFiles(): Promise<void> {
    let paths: unknown;
    try {
      paths = await takePendingOpenFiles();
    } catch {
      return;
    }
    if (!Array.isArray(paths)) return;
    for (const path of paths) {
      if (typeof path === 'string' && path !== '') await openTabOnce(path);
    }
  }

  /** Brings back the last run's folder and tabs, then opens the handed-over files. */
  async function restoreWorkspaceState(): Promise<void> {
    const record = loadWorkspaceState();
    workspaceRead = true;
    if (record.folder !== null) await openFolder(record.folder, false, false);
    if (record.tabs.length > 0) {
      const time = now();
      const restored = record.tabs.map((path) => tabOps.newTab(path, time));
      // Tabs opened while the folder was being scanned (a drop, a handed-over
      // file) stay open after the restored ones instead of being thrown away.
      const kept = get().tabs.filter((tab) => !record.tabs.includes(tab.path));
      const activePath =
        record.activeFile !== null && record.tabs.includes(record.activeFile)
          ? record.activeFile
          : record.tabs[record.tabs.length - 1];
      set({ tabs: [...restored, ...kept], activePath });
      watch(activePath);
      for (const tab of restored) void loadTabContent(tab.path);
    }
    await openPendingFiles();
  }

  function onFileDrop(payload: FileDropPayload | null | undefined): void {
    if (!payload || payload.type !== 'drop' || !Array.isArray(payload.paths)) return;
    const first = payload.paths[0];
    if (typeof first === 'string' && first !== '') void openPath(first);
  }

  /**
   * The start-up steps after the first render that run once for the page: the
   * window opacity and the restore. The listeners are started on every call and
   * stopped by the returned function, so a component that is mounted twice (as
   * React's strict mode does) keeps exactly one of each.
   */
  function start(): () => void {
    const first = !startedOnce;
    startedOnce = true;
    if (first) {
      setWindowAlpha(get().windowAlpha).catch(() => {
        // Opacity is a nicety; the window stays as it is.
      });
    }
    const stopDrops = listenUntilStopped<FileDropPayload>(FILE_DROP_EVENT, onFileDrop);
    const stopShortcuts = registerShortcuts(controller);
    if (first) void restoreWorkspaceState();
    const stopSignal = listenUntilStopped<unknown>(OPEN_FILE_SIGNAL, () => void openPendingFiles());
    return () => {
      stopDrops();
      stopShortcuts();
      stopSignal();
    };
  }

  // -------------------------------------------------------- panels and prefs

  function setLang(lang: Lang): void {
    set({ lang });
  }

  function setTheme(theme: ThemeMode): void {
    set({ theme });
  }

  function setSkin(skin: Skin): void {
    set({ skin });
  }

  function changeLayout(fields: Partial<Layout>): void {
    set({ layout: { ...get().layout, ...fields } });
  }

  function setSystemDark(systemDark: boolean): void {
    if (get().systemDark !== systemDark) set({ systemDark });
  }

  function toggleSidebar(): void {
    set({ sidebarVisible: !get().sidebarVisible });
  }

  function showSidebar(): void {
    set({ sidebarVisible: true });
  }

  function toggleOutline(): void {
    set({ outlineVisible: !get().outlineVisible });
  }

  function openSettings(): void {
    set({ settingsVisible: true });
  }

  /** Shows the go-to-line bar, only over a code or plain-text document: nothing else has numbered lines. */
  function showGoToLine(): void {
    const { activePath, goToLineVisible } = get();
    if (goToLineVisible || activePath === null) return;
    if (recordOf(activePath).numberedLines) set({ goToLineVisible: true });
  }

  /** Asks the view for `line`; every request is new, so the same line can be asked for again. */
  function goToLine(line: number): void {
    if (!Number.isInteger(line) || line < 1) return;
    set({ gotoLine: { line, ts: now() } });
  }

  function closeGoToLine(): void {
    if (get().goToLineVisible) set({ goToLineVisible: false });
  }

  function startColumnResize(event: ReactPointerEvent<HTMLElement>, column: ResizableColumn): void {
    event.preventDefault();
    const field = column === 'sidebar' ? 'sidebarWidth' : 'outlineWidth';
    const startX = event.clientX;
    const startWidth = get()[field];
    followPointer(event.currentTarget, 'panel-resizing', (move) => {
      const width = columnWidthAt(column, startWidth, startX, move.clientX);
      if (get()[field] === width) return;
      set(column === 'sidebar' ? { sidebarWidth: width } : { outlineWidth: width });
    });
  }

  function startRowResize(event: ReactPointerEvent<HTMLElement>): void {
    event.preventDefault();
    const handle = event.currentTarget;
    const startY = event.clientY;
    const list = handle.parentElement;
    const measured = list?.getBoundingClientRect().height ?? 0;
    const startHeight = measured > 0 ? measured : get().outlineTabsHeight;
    followPointer(handle, 'panel-resizing-row', (move) => {
      const column = handle.closest('.outline-panel');
      const columnHeight = column ? column.getBoundingClientRect().height : FALLBACK_COLUMN_HEIGHT;
      const height = rowHeightAt(startHeight, startY, move.clientY, columnHeight);
      if (get().outlineTabsHeight !== height) set({ outlineTabsHeight: height });
    });
  }

  const controller = {
    store,
    start,
    showError,
    closeBanner,
    loadTabContent,
    openTabOnce,
    selectTab,
    closeTab,
    closeAllTabs,
    reopenClosedTab,
    cycleTab,
    setMode,
    saveActive,
    saveTabScroll,
    setOutlineItems,
    zoomTo,
    openFolder,
    openPath,
    openRecent,
    removeRecent,
    clearRecents,
    openFileDialog,
    openFolderDialog,
    openPendingFiles,
    restoreWorkspaceState,
    setLang,
    setTheme,
    setSkin,
    changeLayout,
    setSystemDark,
    toggleSidebar,
    showSidebar,
    toggleOutline,
    openSettings,
    showGoToLine,
    goToLine,
    closeGoToLine,
    startColumnResize,
    startRowResize,
  };
  return controller;
}
