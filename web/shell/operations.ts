// The application root's operations, as the window's components, the actions
// and the tests call them. The controller (controller.ts) makes one set per
// root from the flows in ./flows; the actions (./actions) are written against
// this type alone, so neither needs the other's module.

import type { Lang } from '../base/messages';
import type { FileNode, RecentItem } from '../base/types';
import type { OutlineItem } from '../view/types';
import type { Layout, Skin, ThemeMode } from './prefs';
import type { ResizableColumn } from './resize';
import type { AppState, Store } from './store';

export interface AppController {
  /** The whole state; components subscribe to it, tests may lay state over it. */
  readonly store: Store<AppState>;
  /**
   * The start-up steps after the first render: window opacity and the restore
   * once for the page, the listeners (drops, shortcuts, handed-over files, the
   * window's close request, the shown document for the crash record) on every
   * call, stopped by the returned function.
   */
  readonly start: () => () => void;

  // The error banner.
  readonly showError: (error: unknown) => void;
  readonly closeBanner: () => void;

  // Tabs.
  /** Fills the content of the tab of `path`; a failed read shows the error and removes the tab. */
  readonly loadTabContent: (path: string) => Promise<void>;
  /** Opens `path` in a tab, ignoring a request for a path that is being opened. */
  readonly openTabOnce: (path: string, opts?: { replaceCurrent?: boolean }) => Promise<void>;
  readonly selectTab: (path: string) => void;
  readonly closeTab: (path: string) => Promise<void>;
  readonly closeAllTabs: () => Promise<void>;
  readonly reopenClosedTab: () => void;
  readonly cycleTab: (step: 1 | -1) => void;
  /** Keeps the view's scroll offset in the tab that is active now, for its next view. */
  readonly saveTabScroll: (offset: number) => void;

  // The documents' text and files.
  /** Switches the active tab between view and edit; kinds that cannot be edited stay in view. */
  readonly setMode: (mode: 'view' | 'edit') => void;
  /** The editor's report of the whole text of its document (the active one unless it names `path`). */
  readonly onEditorChange: (text: string, path?: string) => void;
  /** Writes the active document's unsaved copy in place. */
  readonly saveActive: () => Promise<void>;
  /** The document at `path` was read again after a change on disk. */
  readonly contentReloaded: (path: string, content: string) => void;
  /** Reads the active document again after a change in its folder. */
  readonly reloadActiveFile: () => Promise<void>;
  /** Moves a file to the trash after asking, closing its tab (which may ask again). */
  readonly deletePath: (path: string) => Promise<void>;
  /** Renames a file or folder within its folder and moves everything that refers to it. */
  readonly renamePath: (path: string, name: string) => Promise<void>;

  // The open folder, opening and the recent items.
  /** Opens a folder in the tree; a failed scan shows its error and changes nothing. */
  readonly openFolder: (path: string, showSidebar?: boolean, remember?: boolean) => Promise<void>;
  /** Scans the open folder again; a failure keeps the old list. */
  readonly refreshTree: () => Promise<void>;
  readonly toggleDir: (path: string) => void;
  readonly setTreeFilter: (text: string) => void;
  /** A folder opens in the tree with the side panel shown; anything else opens as a tab. */
  readonly openPath: (path: string) => Promise<void>;
  readonly openRecent: (item: RecentItem) => void;
  readonly removeRecent: (path: string) => void;
  readonly clearRecents: () => void;

  // Quick open and stepping through the folder's files.
  /** The files of the open folder, depth first, whatever is expanded or filtered. */
  readonly fileList: () => FileNode[];
  /** Replaces the active tab by the next (+1) or previous (-1) file of the open folder. */
  readonly stepFile: (step: 1 | -1) => void;
  readonly showQuickOpen: () => void;
  readonly hideQuickOpen: () => void;
  /** Quick open's choice: the dialog goes, then the file opens (or its tab is selected). */
  readonly openQuickOpenResult: (path: string) => void;

  // The open panels.
  readonly openFileDialog: () => Promise<void>;
  readonly openFolderDialog: () => Promise<void>;

  // The session: restore, handed-over files, the window's close request.
  /** Opens the paths the system handed over as tabs, the last one active and alone read. */
  readonly openPendingFiles: () => Promise<void>;
  /**
   * Brings back the last run's folder and tabs, then opens the handed-over
   * files, reading only the document shown; documents shown when the last
   * page's process ended abnormally come back unread.
   */
  readonly restoreWorkspaceState: () => Promise<void>;
  /** The window is asked to close: with unsaved copies the user is asked first. */
  readonly onCloseRequested: () => Promise<void>;

  // Zoom, preferences, panels and bars.
  /** Sets the zoom the active document follows (its tab's own, else the global one). */
  readonly zoomTo: (value: number) => void;
  /** Multiplies the zoom the active document follows by `factor`. */
  readonly zoomBy: (factor: number) => void;
  readonly setLang: (lang: Lang) => void;
  readonly setTheme: (theme: ThemeMode) => void;
  readonly setSkin: (skin: Skin) => void;
  readonly changeLayout: (fields: Partial<Layout>) => void;
  readonly resetLayout: () => void;
  readonly setSystemDark: (systemDark: boolean) => void;
  /** Stores the opacity and applies it to the window at once. */
  readonly changeWindowAlpha: (alpha: number) => void;
  readonly toggleSidebar: () => void;
  readonly showSidebar: () => void;
  readonly toggleOutline: () => void;
  readonly setColumnWidth: (column: ResizableColumn, width: number) => void;
  readonly setOutlineTabsHeight: (height: number) => void;
  readonly setOutlineItems: (items: OutlineItem[]) => void;
  readonly setOutlineFilter: (text: string) => void;
  readonly openSettings: () => void;
  readonly closeSettings: () => void;
  /** Shows the go-to-line bar, only over a document with numbered lines. */
  readonly showGoToLine: () => void;
  readonly goToLine: (line: number) => void;
  readonly closeGoToLine: () => void;
  /** Shows the content search bar over any active document but a picture. */
  readonly showSearch: () => void;
  readonly closeSearch: () => void;
}
