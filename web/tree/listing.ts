// The folder scan's answer read into the tree a piece at a time. The native
// side sends the tree as a listing (tokens ended by NUL, siblings grouped,
// groups breadth first, a node's path given only when it is not its parent's
// path and its name joined by "/"), a fraction of the JSON's size. Reading it
// gives the page back its turn every few milliseconds, so that a folder of
// hundreds of thousands of entries never keeps the window from answering, and
// the root's own entries are known, and can be drawn, before the rest.

import { pathTextOfBytes } from '../base/paths';
import type { FileNode } from '../base/types';
import { PAGE_PACE, SLICE_MS, type Pace } from './turns';

// Tokens read between two looks at the clock.
const STEP_TOKENS = 1024;

export interface ListingOptions extends Partial<Pace> {
  /**
   * Called once with the root's own entries, as soon as they are read; its
   * folders are copies whose children are not known yet (empty).
   */
  onFirstLevel?: (nodes: FileNode[]) => void;
  /** Asked each time the page has had its turn; false gives up the reading. */
  wanted?: () => boolean;
}

function joined(parent: string, name: string): string {
  return parent.endsWith('/') ? parent + name : parent + '/' + name;
}

/**
 * The tree of the folder `root` from the scan's listing of it, or null when
 * `wanted` said no on the way. Throws on a listing that is cut short or ill-formed.
 */
export async function readListing(listing: ArrayBuffer, root: string, options: ListingOptions = {}): Promise<FileNode[] | null> {
  const { onFirstLevel, wanted = () => true, nextTurn = PAGE_PACE.nextTurn, now = PAGE_PACE.now } = options;
  const text = pathTextOfBytes(new Uint8Array(listing));
  const top: FileNode[] = [];
  // The folders read so far; the groups after the first fill them in this order.
  const folders: FileNode[] = [];
  let filled = 0;
  let group = top;
  let parent = root;
  let at = 0;
  let tokens = 0;
  let sliceStart = now();
  const token = (): string => {
    const end = text.indexOf('\0', at);
    if (end < 0) throw new Error('the folder listing is cut short');
    const value = text.slice(at, end);
    at = end + 1;
    return value;
  };
  for (;;) {
    if (++tokens % STEP_TOKENS === 0 && now() - sliceStart >= SLICE_MS) {
      await nextTurn();
      if (!wanted()) return null;
      sliceStart = now();
    }
    const entry = token();
    if (entry === '') {
      // The end of a group: the next one holds the children of the next folder.
      if (group === top) onFirstLevel?.(top.map((node) => (node.isDir ? { ...node, children: [] } : node)));
      if (filled === folders.length) break;
      const folder = folders[filled++];
      group = folder.children;
      parent = folder.path;
      continue;
    }
    const kind = entry[0];
    const name = entry.slice(1);
    if (name === '' || !'dDfF'.includes(kind)) throw new Error('the folder listing is ill-formed');
    const isDir = kind === 'd' || kind === 'D';
    const path = kind === 'D' || kind === 'F' ? token() : joined(parent, name);
    const node: FileNode = { name, path, isDir, children: [] };
    group.push(node);
    if (isDir) folders.push(node);
  }
  if (at !== text.length) throw new Error('the folder listing is ill-formed');
  return top;
}
