// The application root's operations. The state lives in one store (store.ts)
// and changes only through the slices' pure transitions (slices/); the flows
// (flows/) are plain functions that wait on the outside (ask, then close; scan,
// then show; restore) over one context of store, effects and clock. This
// module wires them: it makes the context, runs the effects the transitions
// name (watch, load, the banner's timer), and hands out the operations, made
// once per root, so components get callbacks that keep their identity.

import { watchPath } from '../base/bridge';
import * as banner from './slices/banner';
import type { Effect } from './slices/effects';
import { initialAppState, Store, type AppState } from './store';
import * as chrome from './flows/chrome';
import { createFlowContext, showError, type FlowContext } from './flows/context';
import * as dialogs from './flows/dialogs';
import * as files from './flows/files';
import * as folder from './flows/folder';
import * as quickOpen from './flows/quickOpen';
import * as session from './flows/session';
import * as tabs from './flows/tabs';
import type { AppController } from './operations';

export type { GoToLineTarget, OutlineItem } from '../view/types';
export { registerShortcuts } from './actions';
export { BANNER_TIMEOUT_MS } from './slices/banner';
export type { AppState } from './store';
export type { AppController } from './operations';

export interface AppControllerOptions {
  /** The clock for the tabs' use times and the times of go-to-line requests. */
  now?: () => number;
}

function runEffect(ctx: FlowContext, effect: Effect): void {
  const { held } = ctx;
  switch (effect.type) {
    case 'watch':
      watchPath(effect.path).catch(() => {
        // The active document simply is not watched.
      });
      return;
    case 'load':
      void tabs.loadTabContent(ctx, effect.path);
      return;
    case 'bannerTimer':
      if (held.bannerTimer !== null) clearTimeout(held.bannerTimer);
      held.bannerTimer = setTimeout(() => {
        held.bannerTimer = null;
        ctx.set(banner.bannerExpired(ctx.get(), effect.id));
      }, banner.BANNER_TIMEOUT_MS);
      return;
    case 'cancelBannerTimer':
      if (held.bannerTimer !== null) clearTimeout(held.bannerTimer);
      held.bannerTimer = null;
      return;
  }
}

export function createAppController(options: AppControllerOptions = {}): AppController {
  const ctx = createFlowContext(new Store<AppState>(initialAppState()), options.now ?? (() => Date.now()), runEffect);
  quickOpen.warmQuickOpen(ctx);

  const controller: AppController = {
    store: ctx.store,
    start: () => session.start(ctx, controller),
    showError: (error) => showError(ctx, error),
    closeBanner: () => chrome.closeBanner(ctx),
    // Tabs.
    loadTabContent: (path) => tabs.loadTabContent(ctx, path),
    openTabOnce: (path, opts) => tabs.openTabOnce(ctx, path, opts),
    selectTab: (path) => tabs.selectTab(ctx, path),
    closeTab: (path) => tabs.closeTab(ctx, path),
    closeAllTabs: () => tabs.closeAllTabs(ctx),
    reopenClosedTab: () => tabs.reopenClosedTab(ctx),
    cycleTab: (step) => tabs.cycleTab(ctx, step),
    saveTabScroll: (offset) => tabs.saveTabScroll(ctx, offset),
    // The documents' text and files.
    setMode: (mode) => files.setMode(ctx, mode),
    onEditorChange: (text, path) => files.onEditorChange(ctx, text, path),
    saveActive: () => files.saveActive(ctx),
    contentReloaded: (path, content) => files.contentReloaded(ctx, path, content),
    reloadActiveFile: () => files.reloadActiveFile(ctx),
    deletePath: (path) => files.deletePath(ctx, path),
    renamePath: (path, name) => files.renamePath(ctx, path, name),
    // The open folder, opening and the recent items.
    openFolder: (path, showSidebar, remember) => folder.openFolder(ctx, path, showSidebar, remember),
    refreshTree: () => folder.refreshTree(ctx),
    toggleDir: (path) => folder.toggleDir(ctx, path),
    setTreeFilter: (text) => folder.setTreeFilter(ctx, text),
    openPath: (path) => folder.openPath(ctx, path),
    openRecent: (item) => folder.openRecent(ctx, item),
    removeRecent: (path) => folder.removeRecent(ctx, path),
    clearRecents: () => folder.clearRecents(ctx),
    // Quick open and stepping.
    fileList: () => quickOpen.fileList(ctx),
    stepFile: (step) => quickOpen.stepFile(ctx, step),
    showQuickOpen: () => quickOpen.showQuickOpen(ctx),
    hideQuickOpen: () => quickOpen.hideQuickOpen(ctx),
    openQuickOpenResult: (path) => quickOpen.openQuickOpenResult(ctx, path),
    // The open panels.
    openFileDialog: () => dialogs.openFileDialog(ctx),
    openFolderDialog: () => dialogs.openFolderDialog(ctx),
    // The session.
    openPendingFiles: () => session.openPendingFiles(ctx),
    restoreWorkspaceState: () => session.restoreWorkspaceState(ctx),
    onCloseRequested: () => session.onCloseRequested(ctx),
    // Zoom, preferences, panels and bars.
    zoomTo: (value) => chrome.zoomTo(ctx, value),
    zoomBy: (factor) => chrome.zoomBy(ctx, factor),
    setLang: (lang) => chrome.setLang(ctx, lang),
    setTheme: (theme) => chrome.setTheme(ctx, theme),
    setSkin: (skin) => chrome.setSkin(ctx, skin),
    changeLayout: (fields) => chrome.changeLayout(ctx, fields),
    resetLayout: () => chrome.resetLayout(ctx),
    setSystemDark: (systemDark) => chrome.setSystemDark(ctx, systemDark),
    changeWindowAlpha: (alpha) => chrome.changeWindowAlpha(ctx, alpha),
    toggleSidebar: () => chrome.toggleSidebar(ctx),
    showSidebar: () => chrome.showSidebar(ctx),
    toggleOutline: () => chrome.toggleOutline(ctx),
    setColumnWidth: (column, width) => chrome.setColumnWidth(ctx, column, width),
    setOutlineTabsHeight: (height) => chrome.setOutlineTabsHeight(ctx, height),
    setOutlineItems: (items) => chrome.setOutlineItems(ctx, items),
    setOutlineFilter: (text) => chrome.setOutlineFilter(ctx, text),
    openSettings: () => chrome.openSettings(ctx),
    closeSettings: () => chrome.closeSettings(ctx),
    showGoToLine: () => chrome.showGoToLine(ctx),
    goToLine: (line) => chrome.goToLine(ctx, line),
    closeGoToLine: () => chrome.closeGoToLine(ctx),
    showSearch: () => chrome.showSearch(ctx),
    closeSearch: () => chrome.closeSearch(ctx),
  };
  return controller;
}
