import { describe, expect, it } from 'vitest';
import { newTab } from './tabs';
import { isAtOrBelow, issueTicket, noTickets, renamedPath, renameReferences, scanIsWanted, toggleExpanded } from './tree';

describe('path arithmetic', () => {
  it.each([
    ['/w/a', '/w/a', true],
    ['/w/a/x.md', '/w/a', true],
    ['/w/ab.md', '/w/a', false],
    ['/w', '/w/a', false],
  ])('%s lies at or below %s: %s', (path, base, want) => {
    expect(isAtOrBelow(path, base)).toBe(want);
  });

  it.each([
    ['/w/notes.md', 'plan.md', '/w/plan.md'],
    ['/top.md', 'x.md', '/x.md'],
    ['/w/a', 'sub/b', '/w/sub/b'],
  ])('renaming %s to %s gives %s', (path, name, want) => {
    expect(renamedPath(path, name)).toBe(want);
  });

  it('toggling adds a missing folder and removes a present one, leaving the old set alone', () => {
    const before = new Set(['/w/a']);
    expect([...toggleExpanded(before, '/w/b')]).toEqual(['/w/a', '/w/b']);
    expect([...toggleExpanded(before, '/w/a')]).toEqual([]);
    expect([...before]).toEqual(['/w/a']);
  });
});

describe('renaming rewrites every reference at or below the old path', () => {
  const tabs = ['/w/a/x.md', '/w/a/d/y.md', '/w/ab.md', '/w/a'].map((path) => newTab(path, 1));
  const state = {
    tabs,
    activePath: '/w/a/d/y.md',
    editBuffers: new Map([
      ['/w/a/x.md', 'copy x'],
      ['/w/ab.md', 'copy ab'],
    ]),
    copyBases: new Map([
      ['/w/a/x.md', '1:10:6:5'],
      ['/w/ab.md', null],
    ]),
    modifiedPaths: new Set(['/w/a/x.md', '/w/ab.md']),
    expandedDirs: new Set(['/w/a', '/w/a/d', '/w/other']),
  };

  it('a folder: tabs keep their names, copies, marks and expansion move; /w/ab.md stays', () => {
    const { state: next, expandedChanged } = renameReferences(state, '/w/a', '/w/b');
    expect(next.tabs.map((tab) => [tab.path, tab.name])).toEqual([
      ['/w/b/x.md', 'x.md'],
      ['/w/b/d/y.md', 'y.md'],
      ['/w/ab.md', 'ab.md'],
      ['/w/b', 'b'],
    ]);
    expect(next.activePath).toBe('/w/b/d/y.md');
    expect([...next.editBuffers]).toEqual([
      ['/w/b/x.md', 'copy x'],
      ['/w/ab.md', 'copy ab'],
    ]);
    expect([...next.copyBases]).toEqual([
      ['/w/b/x.md', '1:10:6:5'],
      ['/w/ab.md', null],
    ]);
    expect([...next.modifiedPaths]).toEqual(['/w/b/x.md', '/w/ab.md']);
    expect([...next.expandedDirs]).toEqual(['/w/b', '/w/b/d', '/w/other']);
    expect(expandedChanged).toBe(true);
  });

  it('a file: its own tab takes the new name; parts that name nothing below it are kept as they were', () => {
    const { state: next, expandedChanged } = renameReferences(state, '/w/ab.md', '/w/c.md');
    expect(next.tabs[2]).toMatchObject({ path: '/w/c.md', name: 'c.md' });
    expect(next.activePath).toBe('/w/a/d/y.md');
    expect(next.expandedDirs).toBe(state.expandedDirs);
    expect(expandedChanged).toBe(false);
    const untouched = renameReferences(state, '/w/none', '/w/none2').state;
    expect([untouched.tabs, untouched.editBuffers, untouched.copyBases, untouched.modifiedPaths]).toEqual([
      state.tabs,
      state.editBuffers,
      state.copyBases,
      state.modifiedPaths,
    ]);
    expect(untouched.tabs).toBe(state.tabs);
  });
});

describe('scan answers', () => {
  it('only the latest scan of the folder being opened, else the open one, is applied', () => {
    let tickets = noTickets();
    const issue = (root: string) => {
      const issued = issueTicket(tickets, root);
      tickets = issued.tickets;
      return issued.id;
    };
    const rescanOld = issue('/old');
    const first = issue('/a');
    const second = issue('/a');
    const other = issue('/b');
    // [answer's folder, its scan, folder being opened or open, applied]
    const cases: Array<[string, number, string | null, boolean]> = [
      ['/a', first, '/a', false],
      ['/a', second, '/a', true],
      ['/a', second, '/b', false],
      ['/b', other, '/b', true],
      ['/old', rescanOld, '/b', false],
      ['/old', rescanOld, '/old', true],
      ['/a', second, null, false],
    ];
    for (const [root, id, target, want] of cases) expect(scanIsWanted(tickets, target, root, id), `${root}#${id} at ${target}`).toBe(want);
  });
});
