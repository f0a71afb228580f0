import { beforeEach, describe, expect, it } from 'vitest';
import { EXPANDED_KEY, loadExpandedDirs, MAX_EXPANDED_ROOTS, saveExpandedDirs } from './expanded';

beforeEach(() => localStorage.clear());

describe('remembered expanded folders', () => {
  it.each([
    ['nothing stored', null],
    ['text that is not JSON', '{oops'],
    ['a list instead of an object', '[1]'],
    ['a root whose value is not a list', JSON.stringify({ '/w': 'x' })],
  ])('reads an empty set from %s', (_case, text) => {
    if (text !== null) localStorage.setItem(EXPANDED_KEY, text);
    expect(loadExpandedDirs('/w')).toEqual(new Set());
  });

  it('saving makes a root the newest and drops the least recently saved beyond ten', () => {
    for (let i = 0; i < MAX_EXPANDED_ROOTS; i++) saveExpandedDirs(`/r${i}`, new Set([`/r${i}/d`]));
    saveExpandedDirs('/r0', new Set(['/r0/e']));
    saveExpandedDirs('/new', new Set());
    const stored = JSON.parse(localStorage.getItem(EXPANDED_KEY)!);
    expect(Object.keys(stored)).toEqual(['/r2', '/r3', '/r4', '/r5', '/r6', '/r7', '/r8', '/r9', '/r0', '/new']);
    expect(loadExpandedDirs('/r0')).toEqual(new Set(['/r0/e']));
    expect(loadExpandedDirs('/r1')).toEqual(new Set());
  });
});
