// The application root: owns the whole state (see controller.ts), applies the
// preferences to the page, starts the listeners and the restore once, and draws
// the window's regions around the document.

import { lazy, memo, Suspense, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type PointerEvent } from 'react';
import { createAppController, type AppController, type AppState } from './controller';
import { formatError } from '../base/errors';
import { fileDirOf } from '../base/paths';
import { shownName } from '../base/shownNames';
import { detectFileKind } from '../viewers/fileKind';
import { recordOf } from '../viewers/registry';
import { I18nContext, useI18n, useI18nValue } from '../base/i18n';
import type { MessageTable } from '../base/messages';
import { OutlineToggle } from './OutlineToggle';
import { PanelTabs } from './PanelTabs';
import { applyLayoutProperties, DARK_SCHEME_QUERY, effectiveThemeOf, savePrefs } from './prefs';
import { useSelectionCopyMenu } from './SelectionCopyMenu';
import { SidebarFooter } from './SidebarFooter';
import { TabBar, type TabStripEntry } from './TabBar';
import { startColumnResize, startRowResize } from './resize';
import { SettingsDialog } from './settings/SettingsDialog';
import { editorFontSize, editRefusedError } from './slices/edits';
import type { Tab } from './slices/tabs';
import { Toolbar } from './Toolbar';
import { ZoomControls } from './ZoomControls';
import { activeZoom } from './slices/zoom';
import { FileTree } from '../tree/FileTree';
import { QuickOpen } from '../tree/QuickOpen';
import { useFileChangedReload } from './useFileChangedReload';
import { ContentSearch } from '../view/ContentSearch';
import { jumpToHeading } from '../view/documentDom';
import { GoToLine } from '../view/GoToLine';
import { OutlinePanel } from '../view/OutlinePanel';
import { Viewer } from '../view/Viewer';
import './layout.css';

// The view draws again only when one of its properties changes, not on every
// change of the root's state (a panel being dragged, a banner).
const DocumentViewer = memo(Viewer);

// The editor and its languages are fetched on the first switch to edit mode,
// never at start.
const Editor = lazy(() => import('../editor/Editor'));

// The strip entries keep their identity while only tab contents change (a load
// finishing), so the strip and the open-files list are not drawn again for it.
function useStripEntries(tabs: readonly Tab[], modifiedPaths: ReadonlySet<string>): TabStripEntry[] {
  const previous = useRef<TabStripEntry[]>([]);
  return useMemo(() => {
    const next = tabs.map((tab) => ({ path: tab.path, name: tab.name, modified: modifiedPaths.has(tab.path) }));
    const old = previous.current;
    const same =
      old.length === next.length &&
      old.every((entry, i) => entry.path === next[i].path && entry.name === next[i].name && entry.modified === next[i].modified);
    if (same) return old;
    previous.current = next;
    return next;
  }, [tabs, modifiedPaths]);
}

/** The text the view and the editor show: the unsaved copy, else the content, else nothing. */
export function shownTextOf(state: Pick<AppState, 'activePath' | 'editBuffers' | 'tabs'>): string {
  const { activePath } = state;
  if (activePath === null) return '';
  const copy = state.editBuffers.get(activePath);
  if (copy !== undefined) return copy;
  return state.tabs.find((tab) => tab.path === activePath)?.content ?? '';
}

function usePreferenceEffects(app: AppController, state: AppState): void {
  const effectiveTheme = effectiveThemeOf(state.theme, state.systemDark);
  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute('data-theme', effectiveTheme);
    root.setAttribute('data-skin', state.skin);
  }, [effectiveTheme, state.skin]);

  useEffect(() => {
    let query: MediaQueryList | undefined;
    try {
      query = globalThis.matchMedia?.(DARK_SCHEME_QUERY);
    } catch {
      query = undefined;
    }
    if (!query) return;
    const onChange = (event: MediaQueryListEvent) => app.setSystemDark(event.matches);
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, [app]);

  useEffect(() => {
    applyLayoutProperties(state.layout);
  }, [state.layout]);

  const { theme, lang, skin, zoom, sidebarVisible, outlineVisible, sidebarWidth, outlineWidth } = state;
  const { outlineTabsHeight, windowAlpha, layout } = state;
  useEffect(() => {
    savePrefs({
      theme,
      lang,
      skin,
      zoom,
      sidebarVisible,
      outlineVisible,
      sidebarWidth,
      outlineWidth,
      outlineTabsHeight,
      windowAlpha,
      layout,
    });
  }, [theme, lang, skin, zoom, sidebarVisible, outlineVisible, sidebarWidth, outlineWidth, outlineTabsHeight, windowAlpha, layout]);
}

export interface AppProps {
  /** The state and operations to draw; a new controller when absent. */
  controller?: AppController;
}

export default function App({ controller }: AppProps = {}) {
  const [app] = useState(() => controller ?? createAppController());
  const state = useSyncExternalStore(app.store.subscribe, app.store.get);
  const i18n = useI18nValue(state.lang, app.setLang);
  const { t } = i18n;

  // Theme and skin, the system appearance, the layout properties and the
  // preferences' write-back come first, in this order; then the start-up.
  usePreferenceEffects(app, state);
  useEffect(() => app.start(), [app]);
  useFileChangedReload(state.activePath, app.reloadActiveFile);

  const { onContextMenuCapture, menu } = useSelectionCopyMenu();
  // Made again only when the path or the text changes: a long document's
  // text is not copied on every drawing of the window.
  const shownText = shownTextOf(state);
  const searchKey = useMemo(() => `${state.activePath}:${shownText}`, [state.activePath, shownText]);
  const entries = useStripEntries(state.tabs, state.modifiedPaths);

  const { activePath, modifiedPaths } = state;
  const activeTab = activePath === null ? null : (state.tabs.find((tab) => tab.path === activePath) ?? null);
  const activeModified = activePath !== null && modifiedPaths.has(activePath);
  // Until the restore and the handed-over files are known, the window draws
  // none of its empty state (no "no file open"): it would only flash before
  // the first document.
  const fileName = activeTab === null ? (state.starting ? '' : null) : shownName(activeTab.name) + (activeModified ? ' •' : '');
  // The handles measure at the press and hand each new size to the controller.
  const onColumnResize = (column: 'sidebar' | 'outline') => (event: PointerEvent<HTMLElement>) => {
    const { sidebarWidth, outlineWidth } = app.store.get();
    startColumnResize(event, column, column === 'sidebar' ? sidebarWidth : outlineWidth, (width) =>
      app.setColumnWidth(column, width),
    );
  };
  const onRowResize = useCallback(
    (event: PointerEvent<HTMLElement>) =>
      startRowResize(event, app.store.get().outlineTabsHeight, app.setOutlineTabsHeight),
    [app],
  );

  return (
    <I18nContext.Provider value={i18n}>
      <div className="app" onContextMenuCapture={onContextMenuCapture}>
        {menu}
        <Toolbar
          fileName={fileName}
          treeRoot={state.treeRoot}
          lang={state.lang}
          onLangChange={app.setLang}
          themeMode={state.theme}
          onThemeChange={app.setTheme}
          onOpenSettings={app.openSettings}
        />
        <div className="app-body">
          {state.sidebarVisible && (
            <div className="sidebar" style={{ width: state.sidebarWidth }}>
              <div className="sidebar-tree">
                <FileTree
                  nodes={state.nodes}
                  currentFile={activePath}
                  expandedDirs={state.expandedDirs}
                  filter={state.treeFilter}
                  onFilterChange={app.setTreeFilter}
                  onToggleDir={app.toggleDir}
                  onOpenFile={app.openTabOnce}
                  onDeleteFile={app.deletePath}
                  onRenameFile={app.renamePath}
                  onOpenFolder={state.treeRoot === null ? app.openFolderDialog : undefined}
                />
              </div>
              <SidebarFooter
                onToggleSidebar={app.toggleSidebar}
                onOpenFile={app.openFileDialog}
                onOpenFolder={app.openFolderDialog}
                recents={state.recents}
                onOpenRecent={app.openRecent}
                onRemoveRecent={app.removeRecent}
                onClearRecents={app.clearRecents}
              />
              <div className="resize-handle right" onPointerDown={onColumnResize('sidebar')} />
            </div>
          )}
          <div className="viewer-wrap">
            <TabBar tabs={entries} activePath={activePath} onSelect={app.selectTab} onClose={app.closeTab} />
            {state.searchVisible && activeTab !== null && (
              <ContentSearch contentKey={searchKey} onClose={app.closeSearch} />
            )}
            {state.goToLineVisible && activeTab !== null && <GoToLine onGo={app.goToLine} onClose={app.closeGoToLine} />}
            {activeTab !== null && (
              <CornerControlsLeft
                app={app}
                tab={activeTab}
                sidebarVisible={state.sidebarVisible}
                modified={activeModified}
              />
            )}
            {state.banner !== null && <ErrorBanner key={state.banner.id} error={state.banner.error} onClose={app.closeBanner} />}
            <DocumentArea app={app} state={state} tab={activeTab} />
            {activeTab !== null && (
              <div className="corner-controls">
                <ActiveZoomControls state={state} onZoomChange={app.zoomTo} />
                {!state.outlineVisible && <OutlineToggle expanded={false} onToggle={app.toggleOutline} />}
              </div>
            )}
          </div>
          {state.outlineVisible && (
            <div className="outline-panel" style={{ width: state.outlineWidth }}>
              <div className="outline-top">
                <OutlinePanel
                  items={state.outlineItems}
                  onJump={jumpToHeading}
                  filter={state.outlineFilter}
                  onFilterChange={app.setOutlineFilter}
                />
              </div>
              <PanelTabs
                tabs={entries}
                activePath={activePath}
                onSelect={app.selectTab}
                onClose={app.closeTab}
                onCloseAll={app.closeAllTabs}
                height={state.outlineTabsHeight}
                onResizeStart={onRowResize}
                starting={state.starting}
              />
              <OutlineToggle expanded onToggle={app.toggleOutline} />
              <div className="resize-handle left" onPointerDown={onColumnResize('outline')} />
            </div>
          )}
        </div>
        {!state.sidebarVisible && activeTab === null && !state.starting && (
          <ExpandSidebarButton title={t.app.expandSidebar} onClick={app.showSidebar} />
        )}
        {state.settingsVisible && (
          <SettingsDialog
            layout={state.layout}
            onChange={app.changeLayout}
            onReset={app.resetLayout}
            onClose={app.closeSettings}
            skin={state.skin}
            onSkinChange={app.setSkin}
            themeMode={state.theme}
            onThemeChange={app.setTheme}
            windowAlpha={state.windowAlpha}
            onWindowAlphaChange={app.changeWindowAlpha}
          />
        )}
        {state.quickOpenVisible && (
          <QuickOpen files={app.fileList()} onClose={app.hideQuickOpen} onOpen={app.openQuickOpenResult} />
        )}
      </div>
    </I18nContext.Provider>
  );
}

/**
 * The button that brings the side panel back: alone at the window's lower left,
 * or in the row of controls while a document is shown. Its glyph is a window
 * with its left panel marked.
 */
function ExpandSidebarButton({ inRow = false, title, onClick }: { inRow?: boolean; title: string; onClick: () => void }) {
  return (
    <button
      type="button"
      className={inRow ? 'sidebar-float in-row' : 'sidebar-float'}
      title={title}
      aria-label={title}
      onClick={onClick}
    >
      <svg width={15} height={15} viewBox="0 0 16 16" fill="currentColor" aria-hidden="true" focusable="false">
        <rect x={1} y={2} width={14} height={12} rx={1.5} opacity={0.25} />
        <rect x={1} y={2} width={5} height={12} rx={1.5} />
      </svg>
    </button>
  );
}

function CornerControlsLeft({
  app,
  tab,
  sidebarVisible,
  modified,
}: {
  app: AppController;
  tab: Tab;
  sidebarVisible: boolean;
  modified: boolean;
}) {
  const { t } = useI18n();
  const editable = recordOf(tab.path).editable;
  const refused = editRefusedError(tab);
  const editTitle = refused === null ? t.app.editTitle : formatError(refused, t);
  return (
    <div className="corner-controls-left">
      {!sidebarVisible && <ExpandSidebarButton inRow title={t.app.expandSidebar} onClick={app.toggleSidebar} />}
      <div className="mode-switch" role="group" aria-label={t.app.modeGroup}>
        <button
          type="button"
          className={tab.mode === 'edit' ? 'mode-btn active' : 'mode-btn'}
          title={editTitle}
          disabled={!editable || refused !== null}
          onClick={() => app.setMode('edit')}
        >
          {t.app.editMode}
        </button>
        <button
          type="button"
          className={tab.mode === 'view' ? 'mode-btn active' : 'mode-btn'}
          title={t.app.viewTitle}
          onClick={() => app.setMode('view')}
        >
          {t.app.viewMode}
        </button>
      </div>
      {modified && (
        <button type="button" className="modified-badge" title={t.app.modifiedTitle} onClick={() => void app.saveActive()}>
          {t.app.modified}
        </button>
      )}
    </div>
  );
}

/** The zoom buttons for the zoom the active document follows, within its bounds. */
function ActiveZoomControls({ state, onZoomChange }: { state: AppState; onZoomChange: (zoom: number) => void }) {
  const { zoom, min, max } = activeZoom(state);
  return <ZoomControls zoom={zoom} minZoom={min} maxZoom={max} onZoomChange={onZoomChange} />;
}

/** The banner over the document; its text follows the interface language. */
function ErrorBanner({ error, onClose }: { error: unknown; onClose: () => void }) {
  const { t } = useI18n();
  return (
    <div className="app-error" role="alert">
      <span className="app-error-text">{formatError(error, t)}</span>
      <button type="button" className="app-error-close" title={t.app.close} aria-label={t.app.close} onClick={onClose}>
        <svg width={20} height={20} viewBox="0 0 12 12" aria-hidden="true" focusable="false">
          <path d="M2 2 L10 10 M10 2 L2 10" stroke="currentColor" strokeWidth={1.5} strokeLinecap="round" fill="none" />
        </svg>
      </button>
    </div>
  );
}

/**
 * The document area: the loading card while the active tab loads (until the
 * first pages of an office document being converted come), else the
 * document's editor in edit mode, else its view (its empty state when no tab
 * is active, once the start-up restore is done; nothing before). The view and the editor are made anew for every active path, so
 * each document starts fresh at its own saved offset or with its own undo
 * history.
 */
function DocumentArea({ app, state, tab }: { app: AppController; state: AppState; tab: Tab | null }) {
  const { t } = useI18n();
  if (tab?.pending && !tab.arriving) return <LoadingCard name={shownName(tab.name)} t={t} />;
  if (tab === null && state.starting) return <div className="viewer-starting" />;
  const text = shownTextOf(state);
  if (tab !== null && tab.mode === 'edit' && recordOf(tab.path).editable) {
    return (
      <Suspense fallback={<div className="app-loading">{t.app.loadingEditor}</div>}>
        <Editor
          key={`edit-${tab.path}`}
          value={text}
          filePath={tab.path}
          theme={effectiveThemeOf(state.theme, state.systemDark)}
          fontSize={editorFontSize(state.layout.editorFontSize, state.zoom)}
          onChange={app.onEditorChange}
          initialTopLine={tab.readingLine}
        />
      </Suspense>
    );
  }
  const path = tab?.path ?? null;
  const kind = path === null ? null : tab?.asPlainText ? { kind: 'plain' as const } : detectFileKind(path);
  return (
    <DocumentViewer
      key={path === null ? 'empty' : `${kind?.kind}:${path}`}
      content={text}
      fileDir={fileDirOf(path)}
      theme={effectiveThemeOf(state.theme, state.systemDark)}
      zoom={state.zoom}
      hasFile={tab !== null}
      mode={kind?.kind ?? 'markdown'}
      codeLanguage={kind?.language}
      filePath={path ?? undefined}
      imageVersion={state.imageVersion}
      imageZoom={tab?.imageZoom}
      initialScrollTop={tab?.scrollTop ?? 0}
      initialTopLine={tab?.readingLine}
      gotoLine={state.gotoLine}
      onScrollSave={app.saveTabScroll}
      onOutlineChange={app.setOutlineItems}
      onOpenRelativeFile={app.openTabOnce}
      onZoomTo={app.zoomTo}
    />
  );
}

/** The card shown while a document loads; `name` is its name as shown. */
function LoadingCard({ name, t }: { name: string; t: MessageTable }) {
  return (
    <div className="viewer-pending">
      <div className="viewer-pending-card">
        <div className="viewer-pending-spinner" aria-hidden="true" />
        <div className="viewer-pending-name" title={name}>
          {t.app.openingFile(name)}
        </div>
      </div>
    </div>
  );
}
