import { describe, expect, it } from 'vitest';
import { nearestOffset, visibleSpan } from './listWindow';

describe('visibleSpan', () => {
  const track = { count: 1000, pitch: 10, lead: 5 };
  it.each([
    ['the top of the list', 0, 100, 0, { first: 0, end: 10 }],
    ['a view in the middle', 500, 100, 0, { first: 49, end: 60 }],
    ['the overscan on both sides', 500, 100, 3, { first: 46, end: 63 }],
    ['the end of the list', 9905, 100, 2, { first: 988, end: 1000 }],
    ['a view past the end', 20000, 100, 2, { first: 1000, end: 1000 }],
    ['a view not laid out', 0, 0, 0, { first: 0, end: 0 }],
  ])('%s', (_, offset, view, overscan, span) => {
    expect(visibleSpan(track, offset, view, overscan)).toEqual(span);
  });

  it('gives nothing for an empty list', () => {
    expect(visibleSpan({ count: 0, pitch: 10, lead: 0 }, 0, 100)).toEqual({ first: 0, end: 0 });
  });
});

describe('nearestOffset', () => {
  it.each([
    ['an entry in view leaves the offset', 120, 20, 100, 200, 100],
    ['an entry above the view brings its start to the top', 40, 20, 100, 200, 40],
    ['an entry below the view brings its end to the bottom', 400, 20, 100, 200, 220],
    ['an entry cut by the bottom edge shows whole', 290, 20, 100, 200, 110],
    ['an entry longer than the view shows its start', 400, 300, 100, 200, 400],
  ])('%s', (_, start, size, offset, view, want) => {
    expect(nearestOffset(start, size, offset, view)).toBe(want);
  });
});
