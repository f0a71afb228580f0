// The page's client of the native commands: one function per command, plus the
// question box and the open panels. The functions add nothing to the commands:
// they name the command, build the argument object and hand back the answer.
// A rejection (an error record, or the bridge's plain text) passes through.

import type { FileNode } from './types';
import { COMMAND } from './names';
import { invoke, messageBox, openPanel } from './platform';

const utf8 = new TextDecoder('utf-8', { fatal: false, ignoreBOM: false });

/** A document's text, or its start when `cut`. */
export interface DocumentText {
  text: string;
  cut: boolean;
}

/**
 * Where bytes may be cut at or before `end` without splitting a UTF-8
 * sequence: back over continuation bytes to the start of their character.
 */
export function utf8CutPoint(bytes: Uint8Array, end: number): number {
  let at = Math.min(end, bytes.length);
  for (let back = 0; back < 3 && at > 0 && at < bytes.length && (bytes[at] & 0xc0) === 0x80; back++) at--;
  return at;
}

/**
 * The document's bytes as text: UTF-8, invalid sequences replaced, a leading
 * BOM dropped. With `maxBytes`, at most that many bytes from the start, ending
 * on a whole character; one byte more is asked for to learn whether the file
 * goes on.
 */
export async function readMarkdownText(path: string, maxBytes?: number): Promise<DocumentText> {
  const bytes = new Uint8Array(await readMarkdownFile(path, maxBytes === undefined ? undefined : maxBytes + 1));
  if (maxBytes === undefined || bytes.length <= maxBytes) return { text: utf8.decode(bytes), cut: false };
  return { text: utf8.decode(bytes.subarray(0, utf8CutPoint(bytes, maxBytes))), cut: true };
}

/** The document's raw bytes, or with `maxBytes` at most that many from its start. */
export function readMarkdownFile(path: string, maxBytes?: number): Promise<ArrayBuffer> {
  return invoke<ArrayBuffer>(COMMAND.readMarkdownFile, maxBytes === undefined ? { path } : { path, maxBytes });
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
