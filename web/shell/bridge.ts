// The page's client of the native commands: one function per command, plus the
// question box and the open panels. The functions add nothing to the commands:
// they name the command, build the argument object and hand back the answer.
// A rejection (an error record, or the bridge's plain text) passes through.

import type { FileNode } from './types';
import { invoke, messageBox, openPanel } from './platform';

const utf8 = new TextDecoder('utf-8', { fatal: false, ignoreBOM: false });

/** The document's bytes as text: UTF-8, invalid sequences replaced, a leading BOM dropped. */
export async function readMarkdownText(path: string): Promise<string> {
  const bytes = await readMarkdownFile(path);
  return utf8.decode(bytes);
}

/** The document's raw bytes. */
export function readMarkdownFile(path: string): Promise<ArrayBuffer> {
  return invoke<ArrayBuffer>('read_markdown_file', { path });
}

export function writeFile(path: string, content: string): Promise<null> {
  return invoke<null>('write_file', { path, content });
}

export function scanTree(root: string): Promise<FileNode[]> {
  return invoke<FileNode[]>('scan_tree', { root });
}

export function watchPath(path: string): Promise<null> {
  return invoke<null>('watch_path', { path });
}

export function checkIsDir(path: string): Promise<boolean> {
  return invoke<boolean>('is_dir', { path });
}

export function setWindowAlpha(alpha: number): Promise<null> {
  return invoke<null>('set_window_alpha', { alpha });
}

export function deleteFileToTrash(path: string): Promise<null> {
  return invoke<null>('delete_file_to_trash', { path });
}

export function renameFile(oldPath: string, newPath: string): Promise<null> {
  return invoke<null>('rename_file', { oldPath, newPath });
}

export function revealInFinder(path: string): Promise<null> {
  return invoke<null>('reveal_in_finder', { path });
}

export function convertDocHtml(path: string): Promise<string> {
  return invoke<string>('convert_doc_html', { path });
}

export function takePendingOpenFiles(): Promise<string[]> {
  return invoke<string[]>('take_pending_open_files', {});
}

/** A warning box with Yes and No; true exactly when Yes was pressed. */
export async function confirmDialog(message: string, title = 'Tovrin'): Promise<boolean> {
  const answer = await messageBox({ message, title, kind: 'warning', buttons: 'yesNo' });
  return answer === 'Yes';
}

async function pickOne(title: string, directory: boolean): Promise<string | null> {
  const answer = await openPanel({ title, directory, multiple: false });
  return typeof answer === 'string' ? answer : null;
}

/** The open panel for one file; null when cancelled. */
export function pickFile(title: string): Promise<string | null> {
  return pickOne(title, false);
}

/** The open panel for one folder; null when cancelled. */
export function pickFolder(title: string): Promise<string | null> {
  return pickOne(title, true);
}
