// The application root's operations. The state lives in one store (store.ts)
// and changes only through the slices' pure transitions (slices/); this
// controller runs the effects they name (commands through the bridge, dialogs,
// storage, timers) and holds the flows that wait on the outside (ask, then
// close; scan, then show; restore). Every operation reads the state at the
// moment it acts (also after awaiting a dialog or a command), never a copy
// captured when the operation was made. The operations are made once per
// root, so components get callbacks that keep their identity.

import {
  checkIsDir,
  confirmDialog,
  deleteFileToTrash,
  pickFile,
  pickFolder,
  renameFile,
  scanTree,
  setWindowAlpha,
  takePendingOpenFiles,
  watchPath,
  type DocumentText,
  writeFile,
} from '../base/bridge';
import { messagesFor, type Lang } from '../base/messages';
import { EVENT } from '../base/names';
import { flushPendingEdits } from '../base/pendingEdits';
import { answerClose, listen, listenUntilStopped, type FileDropPayload } from '../base/platform';
import type { FileNode, RecentItem } from '../base/types';
import { nameOf } from '../base/paths';
import type { OutlineItem } from '../view/types';
import { readContent } from '../viewers/content';
import { flattenFiles, quickOpenResults } from '../tree/quickOpen';
import { recordOf } from '../viewers/registry';
import { registerShortcuts } from './actions';
import type { Layout, Skin, ThemeMode } from './prefs';
import type { ResizableColumn } from './resize';
import * as banner from './slices/banner';
import * as bars from './slices/bars';
import * as edits from './slices/edits';
import type { Effect, Step } from './slices/effects';
import * as folder from './slices/folder';
import * as prefs from './slices/preferences';
import * as quickOpen from './slices/quickOpen';
import * as recents from './slices/recents';
import { saveRecents } from './recents';
import * as tabOps from './slices/tabs';
import type { TabsState, TabsStep } from './slices/tabs';
import * as tree from './slices/tree';
import * as zoomModel from './slices/zoom';
import { loadExpandedDirs, saveExpandedDirs } from './expanded';
import { initialAppState, Store, type AppState } from './store';
import { loadWorkspaceState, saveWorkspaceState } from './workspace';

export type { GoToLineTarget, OutlineItem } from '../view/types';
export { registerShortcuts } from './actions';
export { BANNER_TIMEOUT_MS } from './slices/banner';
export type { AppState } from './store';

export interface AppControllerOptions {
  /** The clock for the tabs' use times and the times of go-to-line requests. */
  now?: () => number;
}

export type AppController = ReturnType<typeof createAppController>;

const QUICK_OPEN_WARM_MS = 300;

export function createAppController(options: AppControllerOptions = {}) {
  const now = options.now ?? (() => Date.now());
  const store = new Store<AppState>(initialAppState());
  const get = store.get;

  // Not drawn: the paths whose openTab is running.
  const openingPaths = new Set<string>();
  // The record of the last run is read by the restore before anything writes it.
  let workspaceRead = false;
  let bannerTimer: ReturnType<typeof setTimeout> | null = null;
  let startedOnce = false;
  // Not drawn: the scans asked for, by folder, and the folder whose opening
  // was asked for last while its scan runs.
  let scans = tree.noTickets();
  let openingFolder: { root: string; id: number } | null = null;
  // Not drawn: the documents being read again, each with whether a newer
  // reload was asked for meanwhile.
  const reloading = new Map<string, boolean>();

  function writeWorkspace(): void {
    saveWorkspaceState(folder.workspaceRecord(get()));
  }

  // Every change of the tab list or the active path rewrites the workspace
  // record at once, from the state just made, so no change can be missed.
  // A change that alters nothing is not made, so nothing draws again for it.
  function set(patch: Partial<AppState>): void {
    const current = get();
    if (Object.entries(patch).every(([key, value]) => Object.is(current[key as keyof AppState], value))) return;
    const before = store.set(bars.outlineFollowsActivePath(get(), patch));
    const after = get();
    if (workspaceRead && (after.tabs !== before.tabs || after.activePath !== before.activePath)) writeWorkspace();
  }

  function run(effect: Effect): void {
    switch (effect.type) {
      case 'watch':
        watchPath(effect.path).catch(() => {
          // The active document simply is not watched.
        });
        return;
      case 'load':
        void loadTabContent(effect.path);
        return;
      case 'bannerTimer':
        if (bannerTimer !== null) clearTimeout(bannerTimer);
        bannerTimer = setTimeout(() => {
          bannerTimer = null;
          set(banner.bannerExpired(get(), effect.id));
        }, banner.BANNER_TIMEOUT_MS);
        return;
      case 'cancelBannerTimer':
        if (bannerTimer !== null) clearTimeout(bannerTimer);
        bannerTimer = null;
        return;
    }
  }

  function apply<S extends Partial<AppState>>(step: Step<S>): void {
    set(step.state);
    for (const effect of step.effects) run(effect);
  }

  function applyTabs(step: TabsStep): void {
    apply({
      state: step.state,
      effects: [
        ...(step.watch !== null ? [{ type: 'watch', path: step.watch } as const] : []),
        ...(step.load !== null ? [{ type: 'load', path: step.load } as const] : []),
      ],
    });
  }

  function tabsState(): TabsState {
    const { tabs, activePath, editBuffers, modifiedPaths, closedTabs } = get();
    return { tabs, activePath, editBuffers, modifiedPaths, closedTabs };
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
    apply(banner.showError(get(), error));
  }

  function closeBanner(): void {
    apply(banner.closeBanner(get()));
  }

  // -------------------------------------------------------------------- tabs

  /**
   * Fills the content of the tab of `path`; a failed read shows the error and
   * removes the tab. An office document shows its first pages as soon as they
   * are converted.
   */
  async function loadTabContent(path: string): Promise<void> {
    let loaded: DocumentText;
    try {
      loaded = await readContent(
        path,
        () => get().lang,
        () => set({ tabs: tabOps.showArriving(get().tabs, path) }),
      );
    } catch (error) {
      showError(error);
      applyTabs(tabOps.removeTab(tabsState(), path));
      return;
    }
    set({ tabs: tabOps.storeContent(get().tabs, path, loaded.text, loaded.cut) });
  }

  /** Opens `path` in a tab, ignoring a request for a path that is being opened. */
  async function openTabOnce(path: string, opts: { replaceCurrent?: boolean } = {}): Promise<void> {
    if (openingPaths.has(path)) return;
    openingPaths.add(path);
    try {
      applyTabs(tabOps.openTab(tabsState(), path, opts.replaceCurrent ?? false, now()));
    } finally {
      openingPaths.delete(path);
    }
  }

  function selectTab(path: string): void {
    applyTabs(tabOps.selectTab(tabsState(), path, now()));
  }

  async function closeTab(path: string): Promise<void> {
    flushPendingEdits();
    if (tabOps.closeNeedsQuestion(tabsState(), path)) {
      const t = messagesFor(get().lang);
      if (!(await ask(t.dialog.closeTabMessage, t.dialog.closeTabTitle))) return;
    }
    applyTabs(tabOps.closeTab(tabsState(), path));
  }

  async function closeAllTabs(): Promise<void> {
    // The count is taken again after each answer: should more copies have become
    // unsaved while the question was open, they are asked about too.
    let agreed = 0;
    for (;;) {
      flushPendingEdits();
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
    applyTabs(tabOps.cycleTab(tabsState(), step));
  }

  /** Switches the active tab between view and edit; kinds that cannot be edited stay in view. */
  function setMode(mode: 'view' | 'edit'): void {
    set(edits.setMode(tabsState(), mode));
  }

  /** The editor's report of the whole text of its document (the active one unless it names `path`). */
  function onEditorChange(text: string, path?: string): void {
    set(edits.editorChanged(tabsState(), text, path));
  }

  /**
   * Writes the active document's unsaved copy in place. The editor stays usable
   * while the write is under way; what is typed meanwhile stays as the copy. A
   * failed write shows its error and leaves the copy and the mark as they were.
   */
  async function saveActive(): Promise<void> {
    flushPendingEdits();
    const plan = edits.planSave(tabsState());
    if (plan === null) return;
    try {
      await writeFile(plan.path, plan.text);
    } catch (error) {
      showError(error);
      return;
    }
    set(edits.saved(tabsState(), plan));
  }

  /**
   * The window is asked to close. With copies that differ from their documents
   * the user is asked first (No keeps the window and every copy); else it
   * closes at once.
   */
  async function onCloseRequested(): Promise<void> {
    flushPendingEdits();
    const count = tabOps.unsavedCopyCount(tabsState());
    if (count > 0) {
      void answerClose('asking').catch(() => {});
      const t = messagesFor(get().lang);
      if (!(await ask(t.dialog.closeAllMessage(count), t.dialog.closeAllTitle))) {
        await answerClose('keep').catch(() => {});
        return;
      }
    }
    await answerClose('close').catch(() => {});
  }

  /** The document at `path` was read again after a change on disk. */
  function contentReloaded(path: string, content: string): void {
    set(edits.contentReloaded(tabsState(), path, content));
  }

  /** Keeps the view's scroll offset in the tab that is active now, for its next view. */
  function saveTabScroll(offset: number): void {
    if (!Number.isFinite(offset)) return;
    const { activePath, tabs } = get();
    set({ tabs: tabOps.setTabScroll(tabs, activePath, Math.max(0, offset)) });
  }

  function setOutlineItems(items: OutlineItem[]): void {
    set(bars.setOutlineItems(get(), items));
  }

  /**
   * Sets the zoom the active document follows: its tab's own zoom for kinds
   * that have one, within their bounds, else the global zoom (also with no tab).
   */
  function zoomTo(value: number): void {
    set(zoomModel.zoomTo(get(), value));
  }

  /** Multiplies the zoom the active document follows by `factor`. */
  function zoomBy(factor: number): void {
    set(zoomModel.zoomBy(get(), factor));
  }

  // ---------------------------------------------------- folders and opening

  // Every change of the recent items is stored at once; each starts from the
  // list the one before left, also within one turn.
  function changeRecents(next: recents.RecentsSlice): void {
    if (next.recents === get().recents) return;
    set(next);
    saveRecents(next.recents);
  }

  function addRecent(path: string, isFolder: boolean): void {
    changeRecents(recents.addRecent(get(), path, isFolder, now()));
  }

  /** Starts a scan of `root`; resolves to its answer, or to null when a later request has made it stale. */
  async function scanWanted(root: string, id: number): Promise<{ nodes: unknown } | { error: unknown } | null> {
    let answer: { nodes: unknown } | { error: unknown };
    try {
      answer = { nodes: await scanTree(root) };
    } catch (error) {
      answer = { error };
    }
    const target = openingFolder?.root ?? get().treeRoot;
    if (openingFolder?.id === id) openingFolder = null;
    return tree.scanIsWanted(scans, target, root, id) ? answer : null;
  }

  function issueScan(root: string): number {
    const issued = tree.issueTicket(scans, root);
    scans = issued.tickets;
    return issued.id;
  }

  /**
   * Opens a folder in the tree; a failed scan shows its error and changes
   * nothing. Of overlapping openings the one asked for last stays, whatever
   * order the scans answer in.
   */
  async function openFolder(path: string, showSidebar = false, remember = true): Promise<void> {
    const id = issueScan(path);
    openingFolder = { root: path, id };
    const answer = await scanWanted(path, id);
    if (answer === null) return;
    if ('error' in answer) {
      showError(answer.error);
      return;
    }
    set({ ...folder.folderOpened(path, answer.nodes, loadExpandedDirs(path)), ...(showSidebar ? prefs.showSidebar() : {}) });
    if (remember) addRecent(path, true);
    writeWorkspace();
  }

  /** Scans the open folder again; a failure keeps the old list. */
  async function refreshTree(): Promise<void> {
    const root = get().treeRoot;
    if (root === null) return;
    const answer = await scanWanted(root, issueScan(root));
    if (answer !== null && 'nodes' in answer) set({ nodes: folder.folderOpened(root, answer.nodes).nodes });
  }

  function toggleDir(path: string): void {
    const { expandedDirs, treeRoot } = get();
    const next = tree.toggleExpanded(expandedDirs, path);
    if (treeRoot !== null) saveExpandedDirs(treeRoot, next);
    set({ expandedDirs: next });
  }

  /** Moves a file to the trash after asking, closing its tab (which may ask again). */
  async function deletePath(path: string): Promise<void> {
    const t = messagesFor(get().lang);
    if (!(await ask(t.dialog.deleteMessage(nameOf(path)), t.dialog.deleteTitle))) return;
    try {
      await deleteFileToTrash(path);
    } catch (error) {
      showError(error);
      return;
    }
    // The tab's own question is not waited for: the file is in the trash already.
    if (get().tabs.some((tab) => tab.path === path)) void closeTab(path);
    removeRecent(path);
    await refreshTree();
  }

  /** Renames a file or folder within its folder and moves everything that refers to it. */
  async function renamePath(path: string, name: string): Promise<void> {
    const newPath = tree.renamedPath(path, name);
    if (newPath === path) return;
    try {
      await renameFile(path, newPath);
    } catch (error) {
      showError(error);
      return;
    }
    const { state, expandedChanged } = tree.renameReferences(get(), path, newPath);
    const root = get().treeRoot;
    if (expandedChanged && root !== null) saveExpandedDirs(root, state.expandedDirs);
    set(state);
    removeRecent(path);
    await refreshTree();
  }

  /**
   * Reads the active document again after a change in its folder. Reads of one
   * document never overlap: a reload asked for while one runs waits for it,
   * whose answer, older than the wanted one, is dropped.
   */
  async function reloadActiveFile(): Promise<void> {
    const path = get().activePath;
    if (path === null) return;
    const { content } = recordOf(path);
    if (content === 'none') {
      set({ imageVersion: get().imageVersion + 1 });
      return;
    }
    if (reloading.has(path)) {
      reloading.set(path, true);
      return;
    }
    try {
      for (;;) {
        reloading.set(path, false);
        let loaded: DocumentText | null = null;
        let failure: unknown = null;
        try {
          loaded = await readContent(
        path,
        () => get().lang,
        () => set({ tabs: tabOps.showArriving(get().tabs, path) }),
      );
        } catch (error) {
          failure = error;
        }
        if (reloading.get(path) === true) continue;
        if (loaded !== null) {
          set({ tabs: tabOps.storeContent(get().tabs, path, loaded.text, loaded.cut) });
          // An unsaved copy without a mark still holds the old text: it goes, so
          // that the view shows the change and no later save writes it back.
          contentReloaded(path, loaded.text);
        }
        else if (content === 'text' && failure !== null) showError(tree.goneMessage(path));
        return;
      }
    } finally {
      reloading.delete(path);
    }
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
    addRecent(path, false);
    await openTabOnce(path);
  }

  function openRecent(item: RecentItem): void {
    if (item.isFolder) void openFolder(item.path, true, true);
    else void openTabOnce(item.path);
  }

  function removeRecent(path: string): void {
    changeRecents(recents.removeRecent(get(), path));
  }

  function clearRecents(): void {
    changeRecents(recents.clearRecents());
  }

  // ------------------------------------------- quick open and stepping

  // The open folder's files, made again only when the scan's nodes change.
  let files: { nodes: FileNode[]; list: FileNode[] } = { nodes: [], list: [] };

  /** The files of the open folder, depth first, whatever is expanded or filtered. */
  function fileList(): FileNode[] {
    const { nodes } = get();
    if (files.nodes !== nodes) files = { nodes, list: flattenFiles(nodes) };
    return files.list;
  }

  // Quick open's first list of a large folder costs tens of milliseconds (the
  // names lower-cased, every file ranked); made a moment after the folder is
  // drawn, it is ready when quick open is first shown.
  let warmedNodes: FileNode[] = [];
  store.subscribe(() => {
    const { nodes } = get();
    if (nodes === warmedNodes) return;
    warmedNodes = nodes;
    if (nodes.length === 0) return;
    setTimeout(() => {
      if (get().nodes === nodes) quickOpenResults(fileList(), '');
    }, QUICK_OPEN_WARM_MS);
  });

  /** Replaces the active tab by the next (+1) or previous (-1) file of the open folder. */
  function stepFile(step: 1 | -1): void {
    const target = quickOpen.stepTarget(fileList(), get().activePath, step);
    if (target !== null) void openTabOnce(target, { replaceCurrent: true });
  }

  /** Quick open's choice: the dialog goes, then the file opens (or its tab is selected). */
  function openQuickOpenResult(path: string): void {
    set(quickOpen.hideQuickOpen(get()));
    void openTabOnce(path);
  }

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
    apply(folder.restoreTabs(get(), record, now()));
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
    const stopDrops = listenUntilStopped<FileDropPayload>(EVENT.fileDrop, onFileDrop);
    const stopShortcuts = registerShortcuts(controller);
    if (first) void restoreWorkspaceState();
    const stopSignal = listenUntilStopped<unknown>(EVENT.openFileSignal, () => void openPendingFiles());
    const stopClose = listenUntilStopped<unknown>(EVENT.closeRequested, () => void onCloseRequested());
    return () => {
      stopDrops();
      stopShortcuts();
      stopSignal();
      stopClose();
    };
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
    onEditorChange,
    saveActive,
    contentReloaded,
    onCloseRequested,
    saveTabScroll,
    setOutlineItems,
    zoomTo,
    zoomBy,
    openFolder,
    refreshTree,
    toggleDir,
    deletePath,
    renamePath,
    reloadActiveFile,
    setTreeFilter: (text: string) => set({ treeFilter: text }),
    openPath,
    openRecent,
    removeRecent,
    clearRecents,
    fileList,
    stepFile,
    showQuickOpen: () => set(quickOpen.showQuickOpen(get(), fileList().length)),
    hideQuickOpen: () => set(quickOpen.hideQuickOpen(get())),
    openQuickOpenResult,
    openFileDialog,
    openFolderDialog,
    openPendingFiles,
    restoreWorkspaceState,
    // Panels, preferences, bars.
    setLang: (lang: Lang) => set(prefs.setLang(lang)),
    setTheme: (theme: ThemeMode) => set(prefs.setTheme(theme)),
    setSkin: (skin: Skin) => set(prefs.setSkin(skin)),
    changeLayout: (fields: Partial<Layout>) => set(prefs.changeLayout(get(), fields)),
    setSystemDark: (systemDark: boolean) => set(prefs.setSystemDark(get(), systemDark)),
    toggleSidebar: () => set(prefs.toggleSidebar(get())),
    showSidebar: () => set(prefs.showSidebar()),
    toggleOutline: () => set(prefs.toggleOutline(get())),
    setColumnWidth: (column: ResizableColumn, width: number) => set(prefs.setColumnWidth(get(), column, width)),
    setOutlineTabsHeight: (height: number) => set(prefs.setOutlineTabsHeight(get(), height)),
    openSettings: () => set(bars.openSettings()),
    closeSettings: () => set(bars.closeSettings()),
    resetLayout: () => set(prefs.resetLayout()),
    /** Stores the opacity and applies it to the window at once. */
    changeWindowAlpha: (alpha: number) => {
      set(prefs.setWindowAlpha(alpha));
      setWindowAlpha(alpha).catch(() => {
        // The window keeps its opacity; the stored value is applied at the next start.
      });
    },
    /** Shows the go-to-line bar, only over a document with numbered lines. */
    showGoToLine: () => {
      const { activePath } = get();
      set(bars.showGoToLine(get(), activePath !== null && recordOf(activePath).numberedLines));
    },
    goToLine: (line: number) => set(bars.goToLine(line, now())),
    closeGoToLine: () => set(bars.closeGoToLine(get())),
    /** Shows the content search bar over any active document but a picture. */
    showSearch: () => set(bars.showSearch(get(), bars.canSearch(get().activePath))),
    closeSearch: () => set(bars.closeSearch(get())),
    setOutlineFilter: (text: string) => set({ outlineFilter: text }),
  };
  return controller;
}
