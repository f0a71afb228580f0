import { beforeEach, describe, expect, it } from 'vitest';
import { WORKSPACE_KEY, loadWorkspaceState, saveWorkspaceState } from './workspace';

beforeEach(() => localStorage.clear());

describe('loadWorkspaceState', () => {
  it.each([
    ['nothing stored', null, { folder: null, tabs: [], activeFile: null }],
    ['unreadable text', '{not json', { folder: null, tabs: [], activeFile: null }],
    ['a JSON value that is not a record', '[1,2]', { folder: null, tabs: [], activeFile: null }],
    [
      'a whole record',
      '{"folder":"/docs","tabs":["/docs/a.md","/docs/b.md"],"activeFile":"/docs/b.md"}',
      { folder: '/docs', tabs: ['/docs/a.md', '/docs/b.md'], activeFile: '/docs/b.md' },
    ],
    ['missing fields take their defaults', '{"tabs":["/a.md"]}', { folder: null, tabs: ['/a.md'], activeFile: null }],
    ['fields of other names are ignored', '{"folder":"/d","extra":1}', { folder: '/d', tabs: [], activeFile: null }],
    ['a tab list that is not a list', '{"tabs":"/a.md","activeFile":"/a.md"}', { folder: null, tabs: [], activeFile: '/a.md' }],
    [
      'entries that are not paths are skipped, repeated paths kept once',
      '{"tabs":["/a.md",7,null,"","/b.md","/a.md",{"p":1}]}',
      { folder: null, tabs: ['/a.md', '/b.md'], activeFile: null },
    ],
    [
      'a folder or active file that is not a text',
      '{"folder":42,"tabs":["/a.md"],"activeFile":["/a.md"]}',
      { folder: null, tabs: ['/a.md'], activeFile: null },
    ],
    ['empty texts read as none', '{"folder":"","activeFile":""}', { folder: null, tabs: [], activeFile: null }],
  ])('%s', (_case, stored, expected) => {
    if (stored !== null) localStorage.setItem(WORKSPACE_KEY, stored);
    expect(loadWorkspaceState()).toEqual(expected);
  });
});

describe('saveWorkspaceState', () => {
  it('writes the three fields in their order', () => {
    saveWorkspaceState({ activeFile: '/a.md', tabs: ['/a.md'], folder: null } as never);
    expect(localStorage.getItem(WORKSPACE_KEY)).toBe('{"folder":null,"tabs":["/a.md"],"activeFile":"/a.md"}');
  });

  it('round-trips through reading', () => {
    const record = { folder: '/w', tabs: ['/w/x.md', '/y.png'], activeFile: '/y.png' };
    saveWorkspaceState(record);
    expect(loadWorkspaceState()).toEqual(record);
  });
});
