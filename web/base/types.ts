// Records shared by the page and the native commands.

/** One node of the workspace tree; folders first, then by lower-cased name. */
export interface FileNode {
  name: string;
  path: string;
  isDir: boolean;
  children: FileNode[];
}

/** The error record of a failed command. */
export interface AppError {
  code: string;
  detail?: string;
}

/** One recently opened file or folder, newest first in the recent list. */
export interface RecentItem {
  path: string;
  isFolder: boolean;
  ts: number;
}
