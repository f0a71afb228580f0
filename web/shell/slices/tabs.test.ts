import { describe, expect, it } from 'vitest';
import {
  MAX_CLOSED_TABS,
  MAX_LOADED_TABS,
  closeAllTabs,
  closeNeedsQuestion,
  closeTab,
  cycleTab,
  evictTabContents,
  newTab,
  openTab,
  removeTab,
  reopenClosedTab,
  selectTab,
  setTabMode,
  showArriving,
  storeContent,
  unsavedCopyCount,
  type Tab,
  type TabsState,
} from './tabs';

// A loaded tab of `path` last used at `lastUsed`.
function loaded(path: string, lastUsed = 0, content = 'text of ' + path): Tab {
  return { ...newTab(path, lastUsed), content, pending: false };
}

function dropped(path: string, lastUsed = 0): Tab {
  return { ...newTab(path, lastUsed), content: null, pending: false };
}

function state(tabs: Tab[], activePath: string | null, extra: Partial<TabsState> = {}): TabsState {
  return { tabs, activePath, editBuffers: new Map(), modifiedPaths: new Set(), closedTabs: [], ...extra };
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
    expect(storeContent(shown, '/a.xlsx', '<h2>A</h2>')[0]).toMatchObject({ pending: false, arriving: false, content: '<h2>A</h2>' });
  });

  it('stores content only into a tab that still has the path', () => {
    const tabs = [newTab('/a.md', 0)];
    expect(storeContent(tabs, '/a.md', 'hi')[0]).toMatchObject({ content: 'hi', pending: false });
    expect(storeContent(tabs, '/closed.md', 'hi')).toBe(tabs);
  });

  it('a tab holding only the start of its file is never put in edit mode', () => {
    const editing = { ...loaded('/big.md'), mode: 'edit' as const };
    const [stored] = storeContent([editing], '/big.md', 'the start', true);
    expect(stored).toMatchObject({ content: 'the start', cut: true, mode: 'view' });
    const refused = [stored];
    expect(setTabMode(refused, '/big.md', 'edit')).toBe(refused);
    // Read again whole (the file shrank), it may be edited once more.
    const [whole] = storeContent(refused, '/big.md', 'all of it');
    expect(whole.cut).toBe(false);
    expect(setTabMode([whole], '/big.md', 'edit')[0].mode).toBe('edit');
  });
});
