// The page's client of the native commands: one function per command, plus the
// question box and the open panels. The functions add nothing to the commands:
// they name the command, build the argument object and hand back the answer.
// A rejection (an error record, or the bridge's plain text) passes through.

import type { FileNode } from './types';
import { COMMAND } from './names';
import { invoke, messageBox, openPanel } from './platform';

const utf8 = new TextDecoder('utf-8', { fatal: false, ignoreBOM: false });
const strictUtf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: false });

/**
 * The most of a text document read: 64 MiB, well beyond what the views show
 * (the code view's 100,000 lines, the Markdown render's 16 MiB), so that a file
 * of any size costs neither process more than that. Office documents are read
 * whole: their bytes are one archive.
 */
export const MAX_TEXT_BYTES = 64 * 1024 * 1024;

/** A document's text, or its start when `cut`, with what a save must know of the file. */
export interface DocumentText {
  text: string;
  cut: boolean;
  /**
   * Some bytes are not UTF-8 and show as U+FFFD: the text is not the file's,
   * and writing it back would replace every such byte.
   */
  notUtf8: boolean;
  /** The file begins with a UTF-8 byte-order mark, which `text` leaves out. */
  bom: boolean;
  /** The file's identity as it was read (`writeFile`'s `expected`); null when not known. */
  identity: string | null;
  /**
   * The text is shown as plain text whatever the kind its name says: a
   * legacy Word document that is text. Absent for every other document.
   */
  asPlainText?: boolean;
}

/** A document that was not read as bytes (media, converted pages). */
export function plainDocumentText(text: string): DocumentText {
  return { text, cut: false, notUtf8: false, bom: false, identity: null };
}

function decode(bytes: Uint8Array): { text: string; notUtf8: boolean } {
  try {
    return { text: strictUtf8.decode(bytes), notUtf8: false };
  } catch {
    return { text: utf8.decode(bytes), notUtf8: true };
  }
}

// A read asked for the identity answers the file's bytes, then the identity's
// text (ASCII), then one byte giving that text's length.
function splitIdentity(reply: Uint8Array): { bytes: Uint8Array; identity: string } {
  const length = reply.length === 0 ? -1 : reply[reply.length - 1];
  if (length < 0 || length > reply.length - 1) throw 'the answer of read_markdown_file carries no identity';
  const start = reply.length - 1 - length;
  return {
    bytes: reply.subarray(0, start),
    identity: String.fromCharCode(...reply.subarray(start, reply.length - 1)),
  };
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
 * The document's bytes as text: UTF-8, invalid sequences replaced (and told),
 * a leading BOM dropped (and told), with the file's identity. With `maxBytes`,
 * at most that many bytes from the start, ending on a whole character; one
 * byte more is asked for to learn whether the file goes on.
 */
export async function readMarkdownText(path: string, maxBytes?: number): Promise<DocumentText> {
  const args = maxBytes === undefined ? { path, identity: true } : { path, maxBytes: maxBytes + 1, identity: true };
  const { bytes, identity } = splitIdentity(new Uint8Array(await invoke<ArrayBuffer>(COMMAND.readMarkdownFile, args)));
  const bom = bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
  const cutAt = maxBytes !== undefined && bytes.length > maxBytes ? utf8CutPoint(bytes, maxBytes) : null;
  const { text, notUtf8 } = decode(cutAt === null ? bytes : bytes.subarray(0, cutAt));
  return { text, cut: cutAt !== null, notUtf8, bom, identity };
}

/** The document's raw bytes, or with `maxBytes` at most that many from its start. */
export function readMarkdownFile(path: string, maxBytes?: number): Promise<ArrayBuffer> {
  return invoke<ArrayBuffer>(COMMAND.readMarkdownFile, maxBytes === undefined ? { path } : { path, maxBytes });
}

/**
 * Replaces the file's contents with `content`. With `expected`, the file must
 * still have that identity, else the write is refused with "fileChanged" and
 * nothing changes; null writes whatever the file holds now. Either way the
 * answer is then the file's identity after the write (else null).
 */
export function writeFile(path: string, content: string, expected?: string | null): Promise<string | null> {
  return invoke<string | null>(COMMAND.writeFile, expected === undefined ? { path, content } : { path, content, expected });
}

export function scanTree(root: string): Promise<FileNode[]> {
  return invoke<FileNode[]>(COMMAND.scanTree, { root });
}

/** The tree of `root` as the scan's listing (`readListing` in the tree panel reads it). */
export function scanTreeListing(root: string): Promise<ArrayBuffer> {
  return invoke<ArrayBuffer>(COMMAND.scanTree, { root, listing: true });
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

/**
 * A save of a document that was cut short (the program ended while the
 * document was written in place), as the next start gets it back: the
 * document's path, the whole text the save was writing, and the identity of
 * the file as the save left it.
 */
export interface InterruptedSave {
  path: string;
  content: string;
  identity: string;
}

function isInterruptedSave(value: unknown): value is InterruptedSave {
  if (typeof value !== 'object' || value === null) return false;
  const { path, content, identity } = value as Record<string, unknown>;
  return typeof path === 'string' && path !== '' && typeof content === 'string' && typeof identity === 'string';
}

/**
 * Takes the saves that were cut short, each once: only those whose file does
 * not hold the new text. Anything else in the answer is left out.
 */
export async function takeInterruptedSaves(): Promise<InterruptedSave[]> {
  const answer = await invoke<unknown>(COMMAND.takeInterruptedSaves, {});
  return Array.isArray(answer) ? answer.filter(isInterruptedSave) : [];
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
