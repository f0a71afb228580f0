import { describe, expect, it } from 'vitest';
import { SLICE_CHARS, SLICE_LINES, sliceEnd } from './lineInjection';

describe('sliceEnd', () => {
  const short = Array.from({ length: 1000 }, () => 'x'.repeat(100));
  const long = 'y'.repeat(SLICE_CHARS);
  it.each([
    { name: 'short lines: SLICE_LINES of them', lines: short, from: 0, to: 1000, end: SLICE_LINES },
    { name: 'fewer lines left than a slice', lines: short, from: 950, to: 1000, end: 1000 },
    { name: 'a goal before the end', lines: short, from: 10, to: 60, end: 60 },
    { name: 'lines longer than a slice: one each', lines: [long, long, long], from: 1, to: 3, end: 2 },
    { name: 'short lines up to a long one', lines: ['a', 'b', long, 'c'], from: 0, to: 4, end: 2 },
    { name: 'nothing left', lines: short, from: 1000, to: 1000, end: 1000 },
  ])('$name', ({ lines, from, to, end }) => {
    expect(sliceEnd(lines, from, to)).toBe(end);
  });
});
