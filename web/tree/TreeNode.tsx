import { memo, type MouseEvent } from 'react';
import { hasTextSelection } from '../base/chrome';
import { shownNamePieces, shownPath } from '../base/shownNames';
import type { FileNode } from '../base/types';
import { HighlightMatch } from './HighlightMatch';
import { Arrow, FileIcon, FolderIcon } from './icons';
import { RenameField } from './RenameField';

export interface TreeNodeProps {
  node: FileNode;
  /** 0 for the open folder's children. */
  depth: number;
  currentFile: string | null;
  /** Folders shown expanded; absent while filtering, when every folder is. */
  expandedDirs?: ReadonlySet<string>;
  /** The filter's query, trimmed and lower-cased; "" without a filter. */
  query: string;
  renamingPath: string | null;
  onToggleDir: (path: string) => void;
  onOpenFile: (path: string) => void;
  onRowContextMenu: (path: string, name: string, isDir: boolean, x: number, y: number) => void;
  onRenameCommit: (path: string, text: string) => void;
  onRenameCancel: () => void;
  /** Draw this row alone: the list draws the rows below it itself (a long, windowed tree). */
  alone?: boolean;
}

const ROW_INDENT_PX = 14;
const ROW_BASE_PADDING_PX = 8;

/** One row of the tree and, when it is an expanded folder, the rows below it. */
export const TreeNode = memo(function TreeNode(props: TreeNodeProps) {
  const { node, depth, currentFile, expandedDirs, query, renamingPath } = props;
  const expanded = node.isDir && (expandedDirs === undefined || expandedDirs.has(node.path));
  const active = !node.isDir && node.path === currentFile;

  const onClick = (event: MouseEvent) => {
    // Only the primary button activates, once per press: the second click of
    // a double click (whether or not it selected a word under the pointer)
    // and the click that ends a text selection do not.
    if (event.button !== 0 || event.detail > 1 || hasTextSelection()) return;
    if (node.isDir) props.onToggleDir(node.path);
    else props.onOpenFile(node.path);
  };
  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    props.onRowContextMenu(node.path, node.name, node.isDir, event.clientX, event.clientY);
  };

  return (
    <>
      <div
        className={active ? 'tree-row active' : 'tree-row'}
        style={{ paddingLeft: ROW_BASE_PADDING_PX + ROW_INDENT_PX * depth }}
        onClick={onClick}
        onContextMenu={onContextMenu}
      >
        {node.isDir ? (
          <>
            <Arrow expanded={expanded} />
            <FolderIcon open={expanded} />
          </>
        ) : (
          <>
            <span className="tree-arrow-placeholder" />
            <FileIcon />
          </>
        )}
        {renamingPath === node.path ? (
          <RenameField
            name={node.name}
            onCommit={(text) => props.onRenameCommit(node.path, text)}
            onCancel={props.onRenameCancel}
          />
        ) : (
          <span className="tree-name" title={shownPath(node.path)}>
            <HighlightMatch name={node.name} query={query} shown={shownNamePieces} />
          </span>
        )}
      </div>
      {expanded && !props.alone && (
        <div className="tree-children">
          {node.children.map((child) => (
            <TreeNode key={child.path} {...props} node={child} depth={depth + 1} />
          ))}
        </div>
      )}
    </>
  );
});
