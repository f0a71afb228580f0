import { describe, expect, it } from 'vitest';
import { clampZoom, zoomFamily } from './zoom';

/** Applies `factor` `steps` times, clamping after each step as the zoom operations do. */
function walk(from: number, factor: number, steps: number, low?: number, high?: number): number[] {
  const seen: number[] = [];
  let zoom = from;
  for (let i = 0; i < steps; i++) {
    zoom = clampZoom(zoom * factor, low, high);
    seen.push(zoom);
  }
  return seen;
}

const OUT = 1 / 1.1;

describe('clampZoom', () => {
  it.each([
    ['rounds to 4 decimals', 1.23456, 1.2346],
    ['rounds the exact value: 1.00105 is stored just below the half', 1.00105, 1.001],
    ['rounds the exact value: 1.00005 is stored just above the half', 1.00005, 1.0001],
    ['raises to the lower bound', 0.2, 0.5],
    ['lowers to the upper bound', 7, 3],
    ['keeps a bound itself', 3, 3],
    ['an infinite zoom ends at the upper bound', Infinity, 3],
    ['a value that is no number gives the lower bound', NaN, 0.5],
  ])('%s', (_case, value, expected) => {
    expect(clampZoom(value)).toBe(expected);
  });

  it('takes other bounds', () => {
    expect([clampZoom(0.7, 1, 10), clampZoom(12, 1, 10), clampZoom(9.85054, 1, 10)]).toEqual([1, 10, 9.8505]);
  });

  it.each([
    ['in from 1', 1, 1.1, 13, [1.1, 1.21, 1.331, 1.4641, 1.6105, 1.7716, 1.9488, 2.1437, 2.3581, 2.5939, 2.8533, 3, 3]],
    ['out from 3, passing 1 without landing on it', 3, OUT, 12, [2.7273, 2.4794, 2.254, 2.0491, 1.8628, 1.6935, 1.5395, 1.3995, 1.2723, 1.1566, 1.0515, 0.9559]],
    ['out from 1 down to the bound', 1, OUT, 9, [0.9091, 0.8265, 0.7514, 0.6831, 0.621, 0.5645, 0.5132, 0.5, 0.5]],
  ])('steps %s', (_case, from, factor, steps, expected) => {
    expect(walk(from, factor, steps)).toEqual(expected);
  });

  it('a board zooms in to 10 in 25 steps and not below 1', () => {
    const steps = walk(1, 1.1, 25, 1, 10);
    expect(steps.slice(22)).toEqual([8.955, 9.8505, 10]);
    expect(walk(1, OUT, 3, 1, 10)).toEqual([1, 1, 1]);
  });
});

describe('zoomFamily', () => {
  it.each([
    ['image', 'image'],
    ['drawio', 'board'],
    ['scap', 'board'],
    ['markdown', null],
    ['code', null],
    ['plain', null],
    ['csv', null],
    ['doc', null],
    [null, null],
  ])('%s → %s', (kind, family) => {
    expect(zoomFamily(kind)).toBe(family);
  });
});
