import { describe, expect, it } from 'vitest';
import { bannerExpired, closeBanner, showError } from './banner';
import { canSearch, closeSearch, goToLine, initialBars, outlineFollowsActivePath, showGoToLine, showSearch } from './bars';
import { folderOpened, restoreTabs, workspaceRecord } from './folder';
import { initialPreferences, setColumnWidth, setOutlineTabsHeight } from './preferences';
import { newTab } from './tabs';

describe('the banner slice', () => {
  it('gives each error a new id and a timer of its own, and lets only the last timer close it', () => {
    const first = showError({ banner: null }, 'one');
    const second = showError(first.state, 'two');
    expect(second.state.banner).toEqual({ error: 'two', id: 2 });
    expect(second.effects).toEqual([{ type: 'bannerTimer', id: 2 }]);
    expect(bannerExpired(second.state, 1)).toBe(second.state);
    expect(bannerExpired(second.state, 2)).toEqual({ banner: null });
    expect(closeBanner(second.state)).toEqual({ state: { banner: null }, effects: [{ type: 'cancelBannerTimer' }] });
  });
});

describe('the bars slice', () => {
  const outline = [{ id: 'a', text: 'A', level: 1 }];
  const state = { ...initialBars(), outlineItems: outline, activePath: '/w/a.md' };

  it.each([
    ['another active path clears the outline', { activePath: '/w/b.md' }, { activePath: '/w/b.md', outlineItems: [] }],
    ['no active path clears it too', { activePath: null }, { activePath: null, outlineItems: [] }],
    ['the same active path keeps it', { activePath: '/w/a.md' }, { activePath: '/w/a.md' }],
    ['a change without a path keeps it', { zoom: 2 }, { zoom: 2 }],
    ['an outline given with the path stays', { activePath: '/w/b.md', outlineItems: outline }, { activePath: '/w/b.md', outlineItems: outline }],
  ])('%s', (_name, patch, expected) => {
    expect(outlineFollowsActivePath(state, patch)).toEqual(expected);
  });

  it.each([
    [false, true, { goToLineVisible: true }],
    [false, false, {}],
    [true, true, {}],
  ])('go to line shown %s, numbered lines %s: %j', (visible, numbered, expected) => {
    expect(showGoToLine({ ...initialBars(), goToLineVisible: visible }, numbered)).toEqual(expected);
  });

  it.each([
    [3, { gotoLine: { line: 3, ts: 7 } }],
    [0, {}],
    [2.5, {}],
    [NaN, {}],
  ])('a request for line %s gives %j', (line, expected) => {
    expect(goToLine(line, 7)).toEqual(expected);
  });

  it.each([
    ['/w/a.md', true],
    ['/w/x.py', true],
    ['/w/board.drawio', true],
    ['/w/photo.png', false],
    [null, false],
  ])('the search bar opens over %s: %s, and closes again', (path, opens) => {
    expect(canSearch(path)).toBe(opens);
    const shown = { ...initialBars(), ...showSearch(initialBars(), canSearch(path)) };
    expect(shown.searchVisible).toBe(opens);
    expect(closeSearch(shown)).toEqual(opens ? { searchVisible: false } : {});
  });
});

describe('the folder slice', () => {
  it.each([
    {
      name: 'the active tab of the record, alone read; the others wait to be shown',
      record: ['/w/a.md', '/w/b.md'],
      activeFile: '/w/a.md',
      heldBack: [],
      active: '/w/a.md',
    },
    {
      name: 'the last tab when the active one is not among them',
      record: ['/w/a.md', '/w/b.md'],
      activeFile: '/w/gone.md',
      heldBack: [],
      active: '/w/b.md',
    },
    {
      name: 'the last tab not held back when the active one is',
      record: ['/w/a.md', '/w/b.md', '/w/c.md'],
      activeFile: '/w/b.md',
      heldBack: ['/w/b.md', '/w/c.md'],
      active: '/w/a.md',
    },
    {
      name: 'the tab opened meanwhile when every restored one is held back',
      record: ['/w/a.md'],
      activeFile: '/w/a.md',
      heldBack: ['/w/a.md'],
      active: '/w/dropped.md',
    },
  ])('restores the record tabs before those opened meanwhile: $name', ({ record, activeFile, heldBack, active }) => {
    const meanwhile = { ...newTab('/w/dropped.md', 5), content: 'dropped', pending: false };
    const step = restoreTabs(
      { tabs: [meanwhile], activePath: '/w/dropped.md' },
      { folder: '/w', tabs: record, activeFile },
      9,
      new Set(heldBack),
    );
    expect(step.state.tabs.map((tab) => tab.path)).toEqual([...record, '/w/dropped.md']);
    expect(step.state.activePath).toBe(active);
    const restoredActive = record.includes(active);
    expect(step.effects).toEqual(
      restoredActive
        ? [
            { type: 'watch', path: active },
            { type: 'load', path: active },
          ]
        : [],
    );
    // Every restored tab but the active one holds nothing and is not loading:
    // it is read when shown, like a dropped tab.
    for (const tab of step.state.tabs.slice(0, record.length)) {
      expect([tab.path, tab.content, tab.pending]).toEqual([tab.path, null, tab.path === active]);
    }
  });

  it('restores no tab as active when every one is held back and none was opened meanwhile', () => {
    const step = restoreTabs({ tabs: [], activePath: null }, { folder: null, tabs: ['/w/a.md'], activeFile: null }, 9, new Set(['/w/a.md']));
    expect(step.state).toMatchObject({ activePath: null });
    expect(step.state.tabs.map((tab) => [tab.path, tab.pending])).toEqual([['/w/a.md', false]]);
    expect(step.effects).toEqual([]);
  });

  it('writes the workspace record from the folder and the tabs, and reads a failed scan as no nodes', () => {
    const state = { ...folderOpened('/w', 'not a list'), tabs: [newTab('/w/a.md', 1)], activePath: '/w/a.md' };
    expect(state.nodes).toEqual([]);
    expect(workspaceRecord(state)).toEqual({ folder: '/w', tabs: ['/w/a.md'], activeFile: '/w/a.md' });
  });
});

describe('the preferences slice', () => {
  const prefs = { ...initialPreferences(), sidebarWidth: 230, outlineWidth: 200, outlineTabsHeight: 300 };
  it.each([
    ['a new side panel width', setColumnWidth(prefs, 'sidebar', 260), { sidebarWidth: 260 }],
    ['a new outline width', setColumnWidth(prefs, 'outline', 180), { outlineWidth: 180 }],
    ['the same width changes nothing', setColumnWidth(prefs, 'sidebar', 230), {}],
    ['a new list height', setOutlineTabsHeight(prefs, 320), { outlineTabsHeight: 320 }],
    ['the same height changes nothing', setOutlineTabsHeight(prefs, 300), {}],
  ])('%s', (_name, change, expected) => {
    expect(change).toEqual(expected);
  });
});
