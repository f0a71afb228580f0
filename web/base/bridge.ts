// The page's client of the native commands: one function per command, plus the
// question box and the open panels. The functions add nothing to the commands:
// they name the command, build the argument object and hand back the answer.
// A rejection (an error record, or the bridge's plain text) passes through.

import type { FileNode } from './types';
import { COMMAND } from './names';
import { invoke, messageBox, openPanel } from './platform';

const utf8 = new TextDecoder('utf-8', { fatal: false, ignoreBOM: false });

/** The document's bytes as text: UTF-8, invalid sequences replaced, a leading BOM dropped. */
export async function readMarkdownText(path: string): Promise<string> {
  const bytes = await readMarkdownFile(path);
  return utf8.decode(bytes);
}

/** The document's raw bytes. */
export function readMarkdownFile(path: string): Promise<ArrayBuffer> {
  return invoke<ArrayBuffer>(COMMAND.readMarkdownFile, { path });
}

export function writeFile(path: string, content: string): Promise<null> {
  return invoke<null>(COMMAND.writeFile, { path, content });
}

export function scanTree(root: string): Promise<FileNode[]> {
  return invoke<FileNode[]>(COMMAND.scanTree, { root });
}

export function watchPath(path: string): Promise<null> {
  return invoke<null>(COMMAND.watchPath, { path });
}

export function checkIsDir(path: string): Promise<boolean> {
  return invoke<boolean>(COMMAND.isDir, { path });
}

export function setWindowAlpha(alpha: number): Promise<null> {
  return invoke<null>(COMMAND.setWindowAlpha, { alpha });
}

export function deleteFileToTrash(path: string): Promise<null> {
  return invoke<null>(COMMAND.deleteFileToTrash, { path });
}

export function renameFile(oldPath: string, newPath: string): Promise<null> {
  return invoke<null>(COMMAND.renameFile, { oldPath, newPath });
}

export function revealInFinder(path: string): Promise<null> {
  return invoke<null>(COMMAND.revealInFinder, { path });
}

export function convertDocHtml(path: string): Promise<string> {
  return invoke<string>(COMMAND.convertDocHtml, { path });
}

export function takePendingOpenFiles(): Promise<string[]> {
  return invoke<string[]>(COMMAND.takePendingOpenFiles, {});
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
