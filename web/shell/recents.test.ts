import { beforeEach, describe, expect, it } from 'vitest';
import { loadRecents, RECENTS_KEY, saveRecents } from './recents';

beforeEach(() => localStorage.clear());

describe('the stored recent items', () => {
  it.each([
    ['nothing stored', null],
    ['text that is not JSON', '{"items": ['],
    ['items that are not a list', '{"items": 5}'],
    ['a list at the top', '[{"path": "/a", "isFolder": false, "ts": 1}]'],
    ['null', 'null'],
  ])('read as an empty list from %s', (_case, text) => {
    if (text !== null) localStorage.setItem(RECENTS_KEY, text);
    expect(loadRecents()).toEqual([]);
  });

  it('read back as written, leaving out elements that are no item', () => {
    saveRecents([
      { path: '/d', isFolder: true, ts: 2 },
      { path: '/d/a.md', isFolder: false, ts: 1 },
    ]);
    expect(localStorage.getItem(RECENTS_KEY)).toBe(
      '{"items":[{"path":"/d","isFolder":true,"ts":2},{"path":"/d/a.md","isFolder":false,"ts":1}]}',
    );
    const stored = JSON.parse(localStorage.getItem(RECENTS_KEY)!);
    stored.items.push(5, null, { path: 3, isFolder: false }, { path: '/x' }, { path: '/y', isFolder: false });
    localStorage.setItem(RECENTS_KEY, JSON.stringify(stored));
    expect(loadRecents()).toEqual([
      { path: '/d', isFolder: true, ts: 2 },
      { path: '/d/a.md', isFolder: false, ts: 1 },
      { path: '/y', isFolder: false, ts: 0 },
    ]);
  });
});
