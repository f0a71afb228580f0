import { describe, expect, it } from 'vitest';
import { listingOf } from '../testing/fakeShell';
import type { FileNode } from '../base/types';
import { readListing } from './listing';
import { SLICE_MS } from './turns';

const file = (path: string): FileNode => ({ name: path.slice(path.lastIndexOf('/') + 1), path, isDir: false, children: [] });
const dir = (path: string, children: FileNode[]): FileNode => ({ ...file(path), isDir: true, children });

const TREE: FileNode[] = [
  dir('/w/docs', [dir('/w/docs/deep', [file('/w/docs/deep/x.md')]), file('/w/docs/中文.md')]),
  dir('/w/cut', []),
  file('/w/line\nbreak.md'),
  // A path the scan gives that is not its folder's path and its name joined.
  { ...file('/w/\uFFFD.md'), path: '/w/\uFFFD\uFFFD.md' },
  // A name that is not UTF-8 (its odd byte escaped as the bridge escapes it)
  // beside its look-alike: each keeps its own text.
  file('/w/a\uDCFF.md'),
  file('/w/a\uFFFD.md'),
  dir('/w/b\uDCFE\uDCC3', [file('/w/b\uDCFE\uDCC3/x.md')]),
];

const bytes = (text: string) => new TextEncoder().encode(text).buffer;

describe('reading the scan\'s listing', () => {
  // [case, root, nodes]
  it.each<[string, string, FileNode[]]>([
    ['an empty folder', '/w', []],
    ['nested folders, an empty one, odd names and a path of its own', '/w', TREE],
    ['the root folder itself', '/', [dir('/etc', [file('/etc/hosts')]), file('/a.md')]],
  ])('%s comes back as the tree', async (_case, root, nodes) => {
    expect(await readListing(listingOf(nodes, root), root)).toEqual(nodes);
  });

  it('hands over the root\'s own entries first, its folders still without children', async () => {
    const firsts: FileNode[][] = [];
    const tree = await readListing(listingOf(TREE, '/w'), '/w', { onFirstLevel: (nodes) => firsts.push(nodes) });
    expect(firsts).toHaveLength(1);
    expect(firsts[0].map((node) => [node.path, node.children.length])).toEqual([
      ['/w/docs', 0],
      ['/w/cut', 0],
      ['/w/line\nbreak.md', 0],
      ['/w/\uFFFD\uFFFD.md', 0],
      ['/w/a\uDCFF.md', 0],
      ['/w/a\uFFFD.md', 0],
      ['/w/b\uDCFE\uDCC3', 0],
    ]);
    expect(tree).toEqual(TREE);
  });

  it('gives the page its turn every few milliseconds and stops when no longer wanted', async () => {
    const many = Array.from({ length: 5000 }, (_, i) => file(`/w/f${i}.md`));
    let clock = 0;
    let turns = 0;
    // Each look at the clock finds a slice's time gone.
    const now = () => (clock += SLICE_MS);
    const read = (wanted: () => boolean) =>
      readListing(listingOf(many, '/w'), '/w', { now, wanted, nextTurn: async () => void turns++ });
    expect(await read(() => true)).toHaveLength(5000);
    expect(turns).toBe(4);
    turns = 0;
    expect(await read(() => false)).toBeNull();
    expect(turns).toBe(1);
  });

  it.each([
    ['cut short', 'fa.md'],
    ['cut short after a group', 'dsub\0\0'],
    ['a kind it does not know', 'xa.md\0\0'],
    ['a name missing', 'f\0\0'],
    ['more after the last group', 'fa.md\0\0fb.md\0'],
  ])('refuses a listing %s', async (_case, text) => {
    await expect(readListing(bytes(text), '/w')).rejects.toThrow(/folder listing/);
  });
});
