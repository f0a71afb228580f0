import { describe, expect, it } from 'vitest';
import {
  MAX_CLOSED_TABS,
  MAX_LOADED_TABS,
  closeAllTabs,
  closeNeedsQuestion,
  closeTab,
  cycleTab,
  editRefusal,
  evictTabContents,
  newTab,
  openTab,
  openTabs,
  removeTab,
  renameDropsUnsaved,
  renameLoads,
  renameTabs,
  reopenClosedTab,
  selectTab,
  setTabMode,
  showArriving,
  storeContent,
  unsavedCopyCount,
  type Tab,
  type TabsState,
} from './tabs';
import { plainDocumentText } from '../../base/bridge';

// A loaded tab of `path` last used at `lastUsed`.
function loaded(path: string, lastUsed = 0, content = 'text of ' + path): Tab {
  return { ...newTab(path, lastUsed), content, pending: false };
}

function dropped(path: string, lastUsed = 0): Tab {
  return { ...newTab(path, lastUsed), content: null, pending: false };
}

function state(tabs: Tab[], activePath: string | null, extra: Partial<TabsState> = {}): TabsState {
  return { tabs, activePath, editBuffers: new Map(), copyBases: new Map(), modifiedPaths: new Set(), closedTabs: [], ...extra };
}

const paths = (s: TabsState) => s.tabs.map((tab) => tab.path);

describe('openTab', () => {
  it.each([
    // [case, tabs, active, path, replaceCurrent, strip after, active after, load]
    ['appends a new tab', ['/a.md', '/b.md'], '/a.md', '/c.md', false, ['/a.md', '/b.md', '/c.md'], '/c.md', '/c.md'],
    ['into an empty list', [], null, '/a.md', false, ['/a.md'], '/a.md', '/a.md'],
    ['replaces the active tab in place', ['/a.md', '/b.md', '/c.md'], '/b.md', '/x.md', true, ['/a.md', '/x.md', '/c.md'], '/x.md', '/x.md'],
    ['appends when replacing with no active tab', ['/a.md'], null, '/x.md', true, ['/a.md', '/x.md'], '/x.md', '/x.md'],
    ['reuses an open tab', ['/a.md', '/b.md'], '/a.md', '/b.md', false, ['/a.md', '/b.md'], '/b.md', null],
    ['reuses an open tab even when replacing', ['/a.md', '/b.md'], '/a.md', '/b.md', true, ['/a.md', '/b.md'], '/b.md', null],
  ] as const)('%s', (_case, strip, active, path, replace, after, activeAfter, load) => {
    const step = openTab(state(strip.map((p) => loaded(p)), active), path, replace, 5);
    expect(paths(step.state)).toEqual(after);
    expect(step.state.activePath).toBe(activeAfter);
    expect(step.watch).toBe(path);
    expect(step.load).toBe(load);
  });

  it('makes a new tab loading, in view mode, named after the path, used now', () => {
    const step = openTab(state([], null), '/docs/read me.md', false, 1234);
    expect(step.state.tabs[0]).toEqual({
      path: '/docs/read me.md',
      name: 'read me.md',
      content: null,
      pending: true,
      arriving: false,
      scrollTop: 0,
      mode: 'view',
      cut: false,
      notUtf8: false,
      bom: false,
      asPlainText: false,
      identity: null,
      imageZoom: 1,
      lastUsed: 1234,
    });
  });

  it('keeps the unsaved copy and mark of a tab replaced in place', () => {
    const before = state([loaded('/a.md')], '/a.md', {
      editBuffers: new Map([['/a.md', 'edited']]),
      modifiedPaths: new Set(['/a.md']),
    });
    const step = openTab(before, '/b.md', true, 1);
    expect(paths(step.state)).toEqual(['/b.md']);
    expect(step.state.editBuffers.get('/a.md')).toBe('edited');
    expect(step.state.modifiedPaths.has('/a.md')).toBe(true);
    expect(step.state.closedTabs).toEqual([]);
  });

  it('loads an open tab again when its content was dropped, keeping its scroll offset', () => {
    const tab = { ...dropped('/a.md'), scrollTop: 300 };
    const step = openTab(state([tab, loaded('/b.md')], '/b.md'), '/a.md', false, 9);
    expect(step.load).toBe('/a.md');
    expect(step.state.tabs[0]).toMatchObject({ pending: true, content: null, scrollTop: 300, lastUsed: 9 });
  });
});

describe('openTabs (many handed over at once)', () => {
  // How each tab stands: loaded, loading, or not read yet.
  const standing = (s: TabsState) =>
    s.tabs.map((tab) => `${tab.path} ${tab.content !== null ? 'loaded' : tab.pending ? 'loading' : 'unread'}`);

  it.each([
    {
      name: 'new paths go to the end in order, each once; only the last is read',
      tabs: [loaded('/a.md')],
      active: '/a.md',
      open: ['/x.md', '/y.md', '/x.md', '/z.md'],
      after: ['/a.md loaded', '/x.md unread', '/y.md unread', '/z.md loading'],
      load: '/z.md',
    },
    {
      name: 'a last path already open is activated, and read again when it was dropped',
      tabs: [dropped('/a.md'), loaded('/b.md')],
      active: '/b.md',
      open: ['/x.md', '/a.md'],
      after: ['/a.md loading', '/b.md loaded', '/x.md unread'],
      load: '/a.md',
    },
    {
      name: 'a last path open and loaded is only activated',
      tabs: [loaded('/a.md'), loaded('/b.md')],
      active: '/b.md',
      open: ['/b.md', '/a.md'],
      after: ['/a.md loaded', '/b.md loaded'],
      load: null,
    },
    {
      name: 'one path opens as openTab opens it',
      tabs: [loaded('/a.md')],
      active: '/a.md',
      open: ['/x.md'],
      after: ['/a.md loaded', '/x.md loading'],
      load: '/x.md',
    },
  ])('$name', ({ tabs, active, open, after, load }) => {
    const step = openTabs(state(tabs, active), open, 7);
    expect(standing(step.state)).toEqual(after);
    expect(step.state.activePath).toBe(open.at(-1));
    expect(step).toMatchObject({ watch: open.at(-1), load });
  });

  it('changes nothing for no paths', () => {
    const before = state([loaded('/a.md')], '/a.md');
    expect(openTabs(before, [], 1)).toEqual({ state: before, watch: null, load: null });
  });

  it('matches openTab for a single new path', () => {
    const before = state([loaded('/a.md', 1)], '/a.md');
    expect(openTabs(before, ['/b.md'], 5)).toEqual(openTab(before, '/b.md', false, 5));
  });

  it('opens 2,000 paths holding one document, and keeps the loaded-tabs limit', () => {
    const nine = Array.from({ length: 9 }, (_, i) => loaded(`/old/${i}.md`, 100 + i));
    const many = Array.from({ length: 2000 }, (_, i) => `/many/${i}.md`);
    const step = openTabs(state(nine, '/old/8.md'), many, 500);
    expect(step.state.tabs).toHaveLength(2009);
    expect(step.state.tabs.filter((tab) => tab.content !== null)).toHaveLength(MAX_LOADED_TABS);
    expect(step.state.tabs.filter((tab) => tab.pending).map((tab) => tab.path)).toEqual(['/many/1999.md']);
  });
});

describe('evictTabContents', () => {
  const nine = Array.from({ length: 9 }, (_, i) => loaded(`/${i}.md`, 100 + i));

  it('leaves at most the limit loaded untouched', () => {
    const tabs = nine.slice(0, MAX_LOADED_TABS);
    expect(evictTabContents(tabs, '/0.md', new Map())).toBe(tabs);
  });

  it.each([
    ['drops the least recently used', nine, '/8.md', [], ['/0.md']],
    ['never the active tab', nine, '/0.md', [], ['/1.md']],
    ['never a tab with an unsaved copy', nine, '/8.md', ['/0.md', '/1.md'], ['/2.md']],
    [
      'only the one candidate left when the others have copies',
      nine,
      '/8.md',
      ['/0.md', '/1.md', '/2.md', '/3.md', '/4.md', '/5.md', '/6.md', '/7.md'],
      [],
    ],
    [
      'equal use times drop the earlier tab of the strip first',
      Array.from({ length: 12 }, (_, i) => loaded(`/${i}.md`, 7)),
      '/5.md',
      [],
      ['/0.md', '/1.md', '/2.md', '/3.md'],
    ],
  ] as const)('%s', (_case, tabs, active, copies, droppedPaths) => {
    const editBuffers = new Map(copies.map((p) => [p, 'copy'] as const));
    const after = evictTabContents(tabs, active, editBuffers);
    expect(after.filter((tab) => tab.content === null).map((tab) => tab.path)).toEqual(droppedPaths);
    expect(after.every((tab) => !tab.pending)).toBe(true);
  });

  it('with eight copies and the active tab, drops the ninth tab only', () => {
    const ten = [...nine, loaded('/9.md', 200)];
    const copies = new Map(['/1.md', '/2.md', '/3.md', '/4.md', '/5.md', '/6.md', '/7.md', '/8.md'].map((p) => [p, 'c']));
    const after = evictTabContents(ten, '/9.md', copies);
    expect(after.filter((tab) => tab.content === null).map((tab) => tab.path)).toEqual(['/0.md']);
  });

  it('ignores media tabs and loading tabs, which keep their state', () => {
    const media = ['/p.png', '/d.pdf', '/v.mp4', '/s.mp3'].map((p) => loaded(p, 0, ''));
    const loading = newTab('/l.md', 0);
    const tabs = [...media, loading, ...nine];
    const after = evictTabContents(tabs, '/8.md', new Map());
    expect(after.slice(0, 4)).toEqual(media);
    expect(after[4]).toBe(loading);
    expect(after.filter((tab) => tab.content === null && !tab.pending).map((tab) => tab.path)).toEqual(['/0.md']);
  });

  it('runs when opening a tenth document: the oldest loaded one is dropped, not the new one', () => {
    const step = openTab(state(nine, '/8.md'), '/new.md', false, 500);
    expect(step.state.tabs.filter((tab) => tab.content === null && !tab.pending).map((t) => t.path)).toEqual(['/0.md']);
    expect(step.state.tabs.at(-1)).toMatchObject({ path: '/new.md', pending: true });
  });
});

describe('selectTab', () => {
  it('activates, stamps the use time and evicts with the selected tab protected', () => {
    const tabs = Array.from({ length: 9 }, (_, i) => loaded(`/${i}.md`, 100 + i));
    const step = selectTab(state(tabs, '/8.md'), '/0.md', 999);
    expect(step.state.activePath).toBe('/0.md');
    expect(step.state.tabs[0]).toMatchObject({ lastUsed: 999, content: 'text of /0.md' });
    expect(step.state.tabs[1].content).toBeNull();
    expect(step).toMatchObject({ watch: '/0.md', load: null });
  });

  it('loads a dropped tab again and watches it, also when it is already active', () => {
    const step = selectTab(state([dropped('/a.md')], '/a.md'), '/a.md', 3);
    expect(step).toMatchObject({ watch: '/a.md', load: '/a.md' });
    expect(step.state.tabs[0].pending).toBe(true);
  });

  it('ignores a path that has no tab', () => {
    const before = state([loaded('/a.md')], '/a.md');
    expect(selectTab(before, '/gone.md', 1)).toEqual({ state: before, watch: null, load: null });
  });
});

describe('closeTab', () => {
  const abc = () => [loaded('/a.md', 1), loaded('/b.md', 2), loaded('/c.md', 3)];

  it.each([
    ['the active middle tab: the right neighbour follows', '/b.md', '/b.md', ['/a.md', '/c.md'], '/c.md', '/c.md'],
    ['the active last tab: the new last follows', '/c.md', '/c.md', ['/a.md', '/b.md'], '/b.md', '/b.md'],
    ['a tab that is not active: nothing else changes', '/c.md', '/a.md', ['/b.md', '/c.md'], '/c.md', null],
  ] as const)('%s', (_case, active, path, strip, activeAfter, watch) => {
    const step = closeTab(state(abc(), active), path);
    expect(paths(step.state)).toEqual(strip);
    expect(step.state.activePath).toBe(activeAfter);
    expect(step.watch).toBe(watch);
    expect(step.load).toBeNull();
    expect(step.state.closedTabs).toEqual([path]);
  });

  it('closing the only tab leaves no active tab', () => {
    const step = closeTab(state([loaded('/a.md')], '/a.md'), '/a.md');
    expect(step.state).toMatchObject({ tabs: [], activePath: null });
    expect(step.watch).toBeNull();
  });

  it('loads the neighbour again when its content was dropped, without a new use time', () => {
    const step = closeTab(state([loaded('/a.md', 1), dropped('/b.md', 2)], '/a.md'), '/a.md');
    expect(step).toMatchObject({ watch: '/b.md', load: '/b.md' });
    expect(step.state.tabs[0]).toMatchObject({ pending: true, lastUsed: 2 });
  });

  it('drops the copy and mark; a path without a tab loses only those', () => {
    const extra = { editBuffers: new Map([['/x.md', 'copy']]), modifiedPaths: new Set(['/x.md']) };
    const step = closeTab(state(abc(), '/a.md', extra), '/x.md');
    expect(paths(step.state)).toEqual(['/a.md', '/b.md', '/c.md']);
    expect(step.state.editBuffers.size).toBe(0);
    expect(step.state.modifiedPaths.size).toBe(0);
    expect(step.state.closedTabs).toEqual([]);
  });

  it.each([
    ['no copy', undefined, 'text of /a.md', false],
    ['a copy equal to the content', 'text of /a.md', 'text of /a.md', false],
    ['a copy that differs', 'edited', 'text of /a.md', true],
  ] as const)('asks first only with an unsaved difference: %s', (_case, copy, content, asks) => {
    const editBuffers = new Map(copy === undefined ? [] : [['/a.md', copy] as const]);
    expect(closeNeedsQuestion(state([loaded('/a.md', 0, content)], '/a.md', { editBuffers }), '/a.md')).toBe(asks);
  });

  it('keeps only the 20 newest closed tabs; reopening 21 times gives 20 paths, then nothing', () => {
    let s = state(Array.from({ length: 25 }, (_, i) => loaded(`/${i}.md`)), '/0.md');
    for (let i = 0; i < 25; i++) s = closeTab(s, `/${i}.md`).state;
    expect(s.closedTabs).toHaveLength(MAX_CLOSED_TABS);
    expect(s.closedTabs[0]).toBe('/24.md');
    const reopened: string[] = [];
    for (let i = 0; i < 21; i++) {
      const next = reopenClosedTab(s);
      s = next.state;
      if (next.path !== null) reopened.push(next.path);
    }
    expect(reopened).toEqual(Array.from({ length: 20 }, (_, i) => `/${24 - i}.md`));
    expect(s.closedTabs).toEqual([]);
  });
});

describe('closeAllTabs', () => {
  it('puts the strip on the closed stack, the last tab on top, above the earlier entries', () => {
    const s = state([loaded('/a.md'), loaded('/b.md'), loaded('/c.md')], '/b.md', {
      closedTabs: ['/old.md'],
      editBuffers: new Map([['/a.md', 'x']]),
      modifiedPaths: new Set(['/a.md']),
    });
    const after = closeAllTabs(s);
    expect(after).toMatchObject({ tabs: [], activePath: null, closedTabs: ['/c.md', '/b.md', '/a.md', '/old.md'] });
    expect(after.editBuffers.size).toBe(0);
    expect(after.modifiedPaths.size).toBe(0);
    // Reopening brings them back from the old strip's last tab to its first.
    let r = after;
    const order: string[] = [];
    for (let i = 0; i < 3; i++) {
      const next = reopenClosedTab(r);
      r = next.state;
      order.push(next.path!);
    }
    expect(order).toEqual(['/c.md', '/b.md', '/a.md']);
  });

  it('changes nothing without tabs', () => {
    const s = state([], null, { closedTabs: ['/x.md'] });
    expect(closeAllTabs(s)).toBe(s);
  });

  it.each([
    ['no copies', {}, [], 0],
    ['two differing copies of open tabs', { '/a.md': 'x', '/b.md': 'y' }, ['/a.md', '/b.md'], 2],
    ['a copy equal to its content', { '/a.md': 'text of /a.md' }, [], 0],
    ['the copy of a tab replaced in place', { '/a.md': 'x', '/gone.md': 'edited' }, ['/a.md', '/gone.md'], 2],
    ['a copy kept without a mark (never differed)', { '/gone.md': 'same' }, [], 0],
  ] as const)('counts unsaved copies: %s', (_case, copies, marked, count) => {
    const s = state([loaded('/a.md'), loaded('/b.md')], '/a.md', {
      editBuffers: new Map(Object.entries(copies)),
      modifiedPaths: new Set(marked),
    });
    expect(unsavedCopyCount(s)).toBe(count);
  });

  it('counts the copy of a replaced path that is open again but not loaded yet', () => {
    let s = state([loaded('/a.md')], '/a.md', {
      editBuffers: new Map([['/a.md', 'edited']]),
      modifiedPaths: new Set(['/a.md']),
    });
    s = openTab(s, '/b.md', true, 1).state;
    expect(unsavedCopyCount(s)).toBe(1);
    s = openTab(s, '/a.md', false, 2).state;
    expect(unsavedCopyCount(s)).toBe(1);
  });
});

describe('cycleTab', () => {
  const three = () => [loaded('/a.md'), dropped('/b.md', 4), loaded('/c.md')];

  it.each([
    ['forward', '/a.md', 1, '/b.md'],
    ['wraps from the last to the first', '/c.md', 1, '/a.md'],
    ['wraps from the first to the last', '/a.md', -1, '/c.md'],
    ['backward', '/c.md', -1, '/b.md'],
    ['from no active tab, forward', null, 1, '/a.md'],
  ] as const)('%s', (_case, active, step, expected) => {
    const result = cycleTab(state(three(), active), step);
    expect(result.state.activePath).toBe(expected);
    expect(result.watch).toBe(expected);
  });

  it('loads a dropped tab it reaches, without a new use time', () => {
    const result = cycleTab(state(three(), '/a.md'), 1);
    expect(result.load).toBe('/b.md');
    expect(result.state.tabs[1]).toMatchObject({ pending: true, lastUsed: 4 });
  });

  it('does nothing with fewer than two tabs', () => {
    const s = state([loaded('/a.md')], '/a.md');
    expect(cycleTab(s, 1)).toEqual({ state: s, watch: null, load: null });
  });
});

describe('load results', () => {
  it('a failed load removes the tab with the neighbour rule', () => {
    const s = state([loaded('/a.md'), newTab('/bad.bin', 0), dropped('/c.md')], '/bad.bin');
    const step = removeTab(s, '/bad.bin');
    expect(paths(step.state)).toEqual(['/a.md', '/c.md']);
    expect(step).toMatchObject({ watch: '/c.md', load: '/c.md' });
    expect(step.state.closedTabs).toEqual([]);
  });

  it('shows the pages that have come of a loading tab only, until its content is stored', () => {
    const tabs = [newTab('/a.xlsx', 0), loaded('/b.xlsx')];
    const shown = showArriving(tabs, '/a.xlsx');
    expect(shown[0]).toMatchObject({ pending: true, arriving: true });
    expect(showArriving(tabs, '/b.xlsx')).toBe(tabs);
    expect(showArriving(shown, '/a.xlsx')).toBe(shown);
    expect(storeContent(shown, '/a.xlsx', plainDocumentText('<h2>A</h2>'))[0]).toMatchObject({ pending: false, arriving: false, content: '<h2>A</h2>' });
  });

  it('stores content, and what was learnt of the file, only into a tab that still has the path', () => {
    const tabs = [newTab('/a.md', 0)];
    const read = { ...plainDocumentText('hi'), bom: true, identity: '1:2:2:3' };
    expect(storeContent(tabs, '/a.md', read)[0]).toMatchObject({ content: 'hi', pending: false, bom: true, identity: '1:2:2:3' });
    expect(storeContent(tabs, '/closed.md', read)).toBe(tabs);
  });

  it.each([
    ['holding only the start of its file', { cut: true }, 'cut'],
    ['whose bytes are not UTF-8', { notUtf8: true }, 'notUtf8'],
    ['both', { cut: true, notUtf8: true }, 'cut'],
  ] as const)('a tab %s leaves edit mode, is never put back in it, and says why', (_case, facts, why) => {
    const editing = { ...loaded('/big.md'), mode: 'edit' as const };
    const [stored] = storeContent([editing], '/big.md', { ...plainDocumentText('the start'), ...facts });
    expect(stored).toMatchObject({ content: 'the start', mode: 'view' });
    expect(editRefusal(stored)).toBe(why);
    const refused = [stored];
    expect(setTabMode(refused, '/big.md', 'edit')).toBe(refused);
    // Read again whole and as UTF-8 (the file was mended), it may be edited once more.
    const [whole] = storeContent(refused, '/big.md', plainDocumentText('all of it'));
    expect(editRefusal(whole)).toBeNull();
    expect(setTabMode([whole], '/big.md', 'edit')[0].mode).toBe('edit');
  });
});

describe('renaming', () => {
  // A tab of the file at `path`, showing its text.
  const tabOf = (path: string) => loaded(path, 0, 'text of ' + path);
  const shown = (s: { tabs: readonly Tab[] }) => s.tabs.map((tab) => `${tab.path}:${tab.name}:${tab.content}`);

  // One path, one tab: a tab (or unsaved copy, or mark) left on a path that a
  // moved one takes had lost its file, and gives way.
  // [case, tabs, active, copies, marks, from, to, tabs after, active after, copies after, marks after]
  it.each<[string, string[], string, [string, string][], string[], string, string, string[], string, [string, string][], string[]]>([
    [
      'a file onto the tab of a file removed outside',
      ['/w/a.md', '/w/b.md', '/w/c.md'], '/w/c.md', [], [],
      '/w/b.md', '/w/a.md',
      ['/w/a.md:a.md:text of /w/b.md', '/w/c.md:c.md:text of /w/c.md'], '/w/c.md', [], [],
    ],
    [
      'the active tab on the new path gives way to the moved one, which is active then',
      ['/w/a.md', '/w/b.md'], '/w/a.md', [], [],
      '/w/b.md', '/w/a.md',
      ['/w/a.md:a.md:text of /w/b.md'], '/w/a.md', [], [],
    ],
    [
      'the moved copy and mark replace those left on the new path',
      ['/w/a.md', '/w/b.md'], '/w/b.md', [['/w/a.md', 'old copy'], ['/w/b.md', 'b copy']], ['/w/a.md', '/w/b.md'],
      '/w/b.md', '/w/a.md',
      ['/w/a.md:a.md:text of /w/b.md'], '/w/a.md', [['/w/a.md', 'b copy']], ['/w/a.md'],
    ],
    [
      'a copy and mark left on the new path go when the moved tab has none',
      ['/w/b.md'], '/w/b.md', [['/w/a.md', 'old copy']], ['/w/a.md'],
      '/w/b.md', '/w/a.md',
      ['/w/a.md:a.md:text of /w/b.md'], '/w/a.md', [], [],
    ],
    [
      'a folder onto tabs of a folder removed outside: only the paths taken give way',
      ['/w/y/1.md', '/w/y/2.md', '/w/x/1.md'], '/w/x/1.md', [], [],
      '/w/x', '/w/y',
      ['/w/y/2.md:2.md:text of /w/y/2.md', '/w/y/1.md:1.md:text of /w/x/1.md'], '/w/y/1.md', [], [],
    ],
    [
      'nothing on the new path: nothing gives way',
      ['/w/a.md', '/w/ab.md'], '/w/a.md', [['/w/ab.md', 'copy']], ['/w/ab.md'],
      '/w/a.md', '/w/z.md',
      ['/w/z.md:z.md:text of /w/a.md', '/w/ab.md:ab.md:text of /w/ab.md'], '/w/z.md', [['/w/ab.md', 'copy']], ['/w/ab.md'],
    ],
  ])('%s', (_case, strip, active, copies, marks, from, to, stripAfter, activeAfter, copiesAfter, marksAfter) => {
    const before = state(strip.map(tabOf), active, {
      editBuffers: new Map(copies),
      copyBases: new Map(copies.map(([path]) => [path, 'base of ' + path])),
      modifiedPaths: new Set(marks),
    });
    const after = renameTabs(before, from, to);
    expect(shown(after)).toEqual(stripAfter);
    expect(new Set(after.tabs.map((tab) => tab.path)).size).toBe(after.tabs.length);
    expect(after.activePath).toBe(activeAfter);
    expect([...after.editBuffers]).toEqual(copiesAfter);
    expect([...after.copyBases.keys()]).toEqual(copiesAfter.map(([path]) => path));
    expect([...after.modifiedPaths]).toEqual(marksAfter);
  });

  // [case, tabs, copies, marks, whether the rename from /w/b.md to /w/a.md must ask]
  it.each<[string, string[], [string, string][], string[], boolean]>([
    ['nothing on the new path', ['/w/b.md'], [], [], false],
    ['a tab on it without a copy', ['/w/a.md', '/w/b.md'], [], [], false],
    ['a tab on it whose copy is its text', ['/w/a.md', '/w/b.md'], [['/w/a.md', 'text of /w/a.md']], [], false],
    ['a tab on it with unsaved changes', ['/w/a.md', '/w/b.md'], [['/w/a.md', 'edited']], ['/w/a.md'], true],
    ['an unsaved copy on it, its tab replaced', ['/w/b.md'], [['/w/a.md', 'edited']], ['/w/a.md'], true],
    ['unsaved changes in the moved tab only', ['/w/a.md', '/w/b.md'], [['/w/b.md', 'edited']], ['/w/b.md'], false],
  ])('asks before a rename that would drop unsaved changes: %s', (_case, strip, copies, marks, want) => {
    const s = state(strip.map(tabOf), '/w/b.md', { editBuffers: new Map(copies), modifiedPaths: new Set(marks) });
    expect(renameDropsUnsaved(s, '/w/b.md', '/w/a.md')).toBe(want);
  });

  // A load that finishes after its file was renamed fills the renamed tab.
  // [load of, renamed from, to, fills]
  it.each([
    ['/w/big.txt', '/w/big.txt', '/w/huge.txt', '/w/huge.txt'],
    ['/w/d/big.txt', '/w/d', '/w/e', '/w/e/big.txt'],
    ['/w/ab.txt', '/w/a', '/w/b', '/w/ab.txt'],
  ])('a load of %s, %s renamed to %s meanwhile, fills the tab of %s', (path, from, to, fills) => {
    const loads = renameLoads(new Map([[7, path]]), from, to);
    const tabs = renameTabs(state([newTab(path, 0)], path), from, to).tabs;
    const [tab] = storeContent(tabs, loads.get(7)!, plainDocumentText('the text'));
    expect(tab).toMatchObject({ path: fills, content: 'the text', pending: false });
  });
});
