import { describe, expect, it } from 'vitest';
import type { FileNode } from '../base/types';
import { flattenFiles, fuzzyScore, MAX_RESULTS, quickOpenResults, warmQuickOpenResults } from './quickOpen';
import { SLICE_MS } from './turns';

const file = (path: string): FileNode => ({ name: path.slice(path.lastIndexOf('/') + 1), path, isDir: false, children: [] });
const dir = (path: string, children: FileNode[]): FileNode => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  path,
  isDir: true,
  children,
});

describe('fuzzyScore', () => {
  it.each([
    ['readme.md', 'rea', 16],
    ['readme.md', 'rme', 5],
    ['readme.md', 'md', 12],
    ['readme.md', 'x', -1],
    ['README.md', 'RE', 14],
    ['readme.md', '  rea  ', 16],
    ['readme.md', '', 1],
    ['readme.md', '   ', 1],
    ['readme.md', 'readme.md', 28],
    ['ab', 'ba', -1],
    ['notes 日本語.md', '日本', 13],
  ])('%s against %j scores %i', (name, query, score) => {
    expect(fuzzyScore(name, query)).toBe(score);
  });
});

describe('flattenFiles', () => {
  it('lists the files depth first, a subfolder\'s files before the files beside it, and no folders', () => {
    const nodes = [
      dir('/w/a', [dir('/w/a/deep', [file('/w/a/deep/1.md')]), file('/w/a/2.md')]),
      dir('/w/empty', []),
      file('/w/3.md'),
    ];
    expect(flattenFiles(nodes).map((f) => f.path)).toEqual(['/w/a/deep/1.md', '/w/a/2.md', '/w/3.md']);
    expect(flattenFiles([])).toEqual([]);
  });
});

// The plain rule the cheap route must agree with: every match sorted in full.
function sortedInFull(files: FileNode[], query: string): FileNode[] {
  return files
    .map((f, index) => ({ f, index, score: fuzzyScore(f.name, query) }))
    .filter((m) => m.score >= 0)
    .sort((a, b) => b.score - a.score || a.f.name.localeCompare(b.f.name) || a.index - b.index)
    .slice(0, MAX_RESULTS)
    .map((m) => m.f);
}

describe('quick open results', () => {
  it('orders by score, then name, and keeps list order for equal names', () => {
    const files = [file('/w/b/notes.md'), file('/w/zeta.md'), file('/w/a/notes.md'), file('/w/Notebook.md'), file('/w/n.txt')];
    expect(quickOpenResults(files, 'note').map((f) => f.path)).toEqual([
      '/w/Notebook.md',
      '/w/b/notes.md',
      '/w/a/notes.md',
    ]);
  });

  it('lists the first fifty files by name for a blank query', () => {
    const files = Array.from({ length: 60 }, (_, i) => file(`/w/f${String(59 - i).padStart(2, '0')}.md`));
    const shown = quickOpenResults(files, '  ').map((f) => f.name);
    expect(shown).toHaveLength(MAX_RESULTS);
    expect(shown[0]).toBe('f00.md');
    expect(shown[49]).toBe('f49.md');
  });

  it('gives the same fifty as sorting every match in full, over many ties and repeated names', () => {
    const words = ['Alpha', 'alpha', 'beta', 'Äpfel', 'apple', 'a-b', 'a_b', 'ab', 'Zebra', 'é', 'e', 'index', 'Index'];
    const files: FileNode[] = [];
    for (let i = 0; i < 2000; i++) {
      const word = words[(i * 7) % words.length];
      files.push(file(`/w/${i % 13}/${word}${i % 3 === 0 ? '' : i % 17}.${['md', 'ts', 'txt'][i % 3]}`));
    }
    for (const query of ['', 'a', 'ab', 'e', 'in', 'x', 'a.md', 'Z']) {
      expect(quickOpenResults(files, query)).toEqual(sortedInFull(files, query));
    }
  });

  // A vast folder's first list is made a slice at a time, the page getting its
  // turn in between; given up, it is made in full when shown.
  it.each([
    ['made ahead', true, 6],
    ['given up at the first turn', false, 1],
  ])('the first list, %s, is the one sorting in full gives', async (_case, wanted, turns) => {
    const files = Array.from({ length: 6000 }, (_, i) => file(`/w/${i % 7}/n${(i * 7919) % 6000}.md`));
    let clock = 0;
    let taken = 0;
    // Each look at the clock finds a slice's time gone.
    const pace = { now: () => (clock += SLICE_MS), nextTurn: async () => void taken++, wanted: () => wanted };
    await warmQuickOpenResults(files, pace);
    expect(taken).toBe(turns);
    expect(quickOpenResults(files, '')).toEqual(sortedInFull(files, ''));
  });
});
