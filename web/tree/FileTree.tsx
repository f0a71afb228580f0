// The folder tree in the side panel: the filter box, the rows, the row menu
// and renaming in place. It holds no tree data of its own; every change goes
// back to the root through the callbacks.

import { memo, useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { revealInFinder } from '../base/bridge';
import { copyText, usePopupPosition } from '../base/chrome';
import { useI18n } from '../base/i18n';
import { useListWindow } from '../base/listWindow';
import type { FileNode } from '../base/types';
import { filterTree, queryOf } from './filterTree';
import { EmptyFolderIcon } from './icons';
import { flattenRows, ROW_HEIGHT_PX, rowsShape } from './rows';
import { TreeNode, type TreeNodeProps } from './TreeNode';
import './tree.css';

export interface FileTreeProps {
  nodes: readonly FileNode[];
  currentFile?: string | null;
  expandedDirs?: ReadonlySet<string>;
  filter?: string;
  filterInputRef?: RefObject<HTMLInputElement>;
  onFilterChange?: (text: string) => void;
  onToggleDir?: (path: string) => void;
  onOpenFile?: (path: string) => void;
  onDeleteFile?: (path: string) => void;
  onRenameFile?: (path: string, newName: string) => void;
  onOpenFolder?: () => void;
  emptyText?: string;
}

interface MenuTarget {
  path: string;
  name: string;
  isDir: boolean;
}

const NOTHING = () => {};
const TREE_ROWS = rowsShape('.sidebar-tree');

export const FileTree = memo(function FileTree({
  nodes,
  currentFile = null,
  expandedDirs,
  filter = '',
  filterInputRef,
  onFilterChange,
  onToggleDir = NOTHING,
  onOpenFile = NOTHING,
  onDeleteFile,
  onRenameFile,
  onOpenFolder,
  emptyText,
}: FileTreeProps) {
  const { t } = useI18n();
  const query = queryOf(filter);
  const shown = useMemo(() => (query === '' ? nodes : filterTree(nodes, query)), [nodes, query]);
  // While filtering every folder shows expanded, whatever the remembered set.
  const expanded = query === '' ? expandedDirs : undefined;
  const flat = useMemo(() => flattenRows(shown, expanded), [shown, expanded]);
  const listRef = useRef<HTMLDivElement>(null);
  const track = { count: flat.length, pitch: ROW_HEIGHT_PX, lead: 0 };
  const { span, windowed } = useListWindow(listRef, 'y', track, TREE_ROWS);
  const { first, end: last } = span;
  const [menuTarget, setMenuTarget] = useState<MenuTarget | null>(null);
  const [renaming, setRenaming] = useState<{ path: string; name: string } | null>(null);
  const popup = usePopupPosition<HTMLDivElement>();
  const { openAt, close: closePopup } = popup;

  const closeMenu = useCallback(() => {
    setMenuTarget(null);
    closePopup();
  }, [closePopup]);

  const onRowContextMenu = useCallback(
    (path: string, name: string, isDir: boolean, x: number, y: number) => {
      setRenaming(null);
      setMenuTarget({ path, name, isDir });
      openAt({ x, y });
    },
    [openAt],
  );

  const onRenameCommit = useCallback(
    (path: string, text: string) => {
      const name = text.trim();
      setRenaming(null);
      if (name !== '') onRenameFile?.(path, name);
    },
    [onRenameFile],
  );
  const onRenameCancel = useCallback(() => setRenaming(null), []);

  // While the menu is open: Escape anywhere closes it, and so does a press
  // outside it, listened for from the next turn so that the press that opened
  // the menu does not close it again.
  useEffect(() => {
    if (menuTarget === null) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeMenu();
    };
    const onDown = (event: MouseEvent) => {
      const target = event.target;
      if (target instanceof Element && target.closest('.tree-context-menu')) return;
      closeMenu();
    };
    window.addEventListener('keydown', onKey);
    const timer = setTimeout(() => window.addEventListener('mousedown', onDown), 0);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('mousedown', onDown);
    };
  }, [menuTarget, closeMenu]);

  const choose = (action: () => void) => () => {
    action();
    closeMenu();
  };

  const rowProps: Omit<TreeNodeProps, 'node' | 'depth'> = {
    currentFile,
    expandedDirs: expanded,
    query,
    renamingPath: renaming?.path ?? null,
    onToggleDir,
    onOpenFile,
    onRowContextMenu,
    onRenameCommit,
    onRenameCancel,
  };
  let body;
  if (windowed) {
    body = (
      <div ref={listRef} className="tree-rows">
        <div style={{ height: first * ROW_HEIGHT_PX }} />
        {flat.slice(first, last).map(({ node, depth }) => (
          <TreeNode key={node.path} node={node} depth={depth} alone {...rowProps} />
        ))}
        <div style={{ height: (flat.length - last) * ROW_HEIGHT_PX }} />
      </div>
    );
  } else if (shown.length > 0) {
    body = shown.map((node) => <TreeNode key={node.path} node={node} depth={0} {...rowProps} />);
  } else if (query !== '') {
    body = <div className="tree-empty">{t.fileTree.noMatch}</div>;
  } else if (nodes.length === 0 && onOpenFolder) {
    body = (
      <div className="tree-empty-action">
        <EmptyFolderIcon />
        <button type="button" className="tree-empty-btn" onClick={onOpenFolder}>
          {t.fileTree.openFolder}
        </button>
        <div className="tree-empty-hint">{t.fileTree.dragHint}</div>
      </div>
    );
  } else {
    body = <div className="tree-empty">{emptyText ?? t.fileTree.emptyDir}</div>;
  }

  return (
    <div className="tree">
      {onFilterChange && (
        <input
          ref={filterInputRef}
          className="tree-filter"
          type="text"
          spellCheck={false}
          placeholder={t.fileTree.searchPlaceholder}
          value={filter}
          onChange={(event) => onFilterChange(event.target.value)}
        />
      )}
      {body}
      {menuTarget !== null && (
        <div
          ref={popup.ref}
          className="tree-context-menu"
          style={{ left: popup.pos.x, top: popup.pos.y }}
          onContextMenu={(event) => event.preventDefault()}
        >
          <button
            type="button"
            className="tree-context-item"
            onClick={choose(() => {
              revealInFinder(menuTarget.path).catch((error: unknown) => console.error(error));
            })}
          >
            {t.fileTree.revealInFinder}
          </button>
          <button type="button" className="tree-context-item" onClick={choose(() => void copyText(menuTarget.path))}>
            {t.fileTree.copyPath}
          </button>
          {onRenameFile && (
            <>
              <div className="tree-context-sep" />
              <button
                type="button"
                className="tree-context-item"
                onClick={choose(() => setRenaming({ path: menuTarget.path, name: menuTarget.name }))}
              >
                {t.fileTree.rename}
              </button>
            </>
          )}
          {onDeleteFile && !menuTarget.isDir && (
            <button
              type="button"
              className="tree-context-item danger"
              onClick={choose(() => onDeleteFile(menuTarget.path))}
            >
              {t.fileTree.moveToTrash}
            </button>
          )}
        </div>
      )}
    </div>
  );
});
