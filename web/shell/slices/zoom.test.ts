import { describe, expect, it } from 'vitest';
import { ZOOM_STEP } from '../../base/zoom';
import { newTab } from './tabs';
import { activeZoom, zoomBy, zoomTo, type ZoomState } from './zoom';

const IN = ZOOM_STEP;
const OUT = 1 / ZOOM_STEP;

function state(paths: string[], activePath: string | null, zoom = 1): ZoomState {
  return { tabs: paths.map((path) => newTab(path, 0)), activePath, zoom };
}

const apply = (s: ZoomState, patch: Partial<ZoomState>): ZoomState => ({ ...s, ...patch });

/** The zoom the active document shows after each of `steps` presses with `factor`. */
function walk(start: ZoomState, factor: number, steps: number): number[] {
  const seen: number[] = [];
  let s = start;
  for (let i = 0; i < steps; i++) {
    s = apply(s, zoomBy(s, factor));
    seen.push(activeZoom(s).zoom);
  }
  return seen;
}

/** A state whose active document shows `zoom`: the global zoom, or the active tab's own. */
function at(zoom: number, path: string | null): ZoomState {
  const s = state(path === null ? [] : [path], path);
  return apply(s, zoomTo(s, zoom));
}

describe('the zoom model', () => {
  it.each([
    ['eleven steps in from 1, then 3 and no further', at(1, null), IN, 13,
      [1.1, 1.21, 1.331, 1.4641, 1.6105, 1.7716, 1.9488, 2.1437, 2.3581, 2.5939, 2.8533, 3, 3]],
    ['out from 3, passing 1 without landing on it', at(3, '/w/a.md'), OUT, 12,
      [2.7273, 2.4794, 2.254, 2.0491, 1.8628, 1.6935, 1.5395, 1.3995, 1.2723, 1.1566, 1.0515, 0.9559]],
    ['out from 1 down to one half', at(1, '/w/x.py'), OUT, 9, [0.9091, 0.8265, 0.7514, 0.6831, 0.621, 0.5645, 0.5132, 0.5, 0.5]],
    ['a picture within the same bounds', at(1, '/w/p.png'), IN, 13,
      [1.1, 1.21, 1.331, 1.4641, 1.6105, 1.7716, 1.9488, 2.1437, 2.3581, 2.5939, 2.8533, 3, 3]],
    ['a board out from 1 stays at 1', at(1, '/w/m.drawio'), OUT, 3, [1, 1, 1]],
  ])('%s', (_case, start, factor, steps, expected) => {
    expect(walk(start, factor, steps)).toEqual(expected);
  });

  it('a board zooms in to 10 in 25 steps, the 24th giving 9.8505, and resets to 1', () => {
    const start = at(1, '/w/s.scap');
    const steps = walk(start, IN, 26);
    expect(steps.slice(23)).toEqual([9.8505, 10, 10]);
    let s = start;
    for (let i = 0; i < 25; i++) s = apply(s, zoomBy(s, IN));
    s = apply(s, zoomTo(s, 1));
    expect(activeZoom(s)).toEqual({ zoom: 1, min: 1, max: 10, own: true });
    expect(s.zoom).toBe(1);
  });

  it('the reset returns to exactly 1 from between the steps', () => {
    let s = at(3, null);
    for (let i = 0; i < 11; i++) s = apply(s, zoomBy(s, OUT));
    expect(s.zoom).toBe(1.0515);
    expect(apply(s, zoomTo(s, 1)).zoom).toBe(1);
  });

  it('a picture tab keeps its own zoom; another picture and the text documents keep theirs', () => {
    let s = state(['/w/p.png', '/w/q.jpg', '/w/a.md'], '/w/p.png', 1.21);
    s = apply(s, zoomBy(s, IN));
    s = apply({ ...s, activePath: '/w/q.jpg' }, zoomTo({ ...s, activePath: '/w/q.jpg' }, 0.8));
    expect(s.tabs.map((tab) => tab.imageZoom)).toEqual([1.1, 0.8, 1]);
    expect(s.zoom).toBe(1.21);
    s = { ...s, activePath: '/w/a.md' };
    expect(activeZoom(s)).toEqual({ zoom: 1.21, min: 0.5, max: 3, own: false });
    s = apply(s, zoomBy(s, IN));
    expect([s.zoom, ...s.tabs.map((tab) => tab.imageZoom)]).toEqual([1.331, 1.1, 0.8, 1]);
  });

  it.each([
    ['no tab', null, { zoom: 1.3, min: 0.5, max: 3, own: false }],
    ['a Markdown tab', '/w/a.md', { zoom: 1.3, min: 0.5, max: 3, own: false }],
    ['a PDF', '/w/d.pdf', { zoom: 1, min: 0.5, max: 3, own: true }],
    ['a drawio board', '/w/m.drawio', { zoom: 1, min: 1, max: 10, own: true }],
  ])('the zoom shown with %s', (_case, path, expected) => {
    expect(activeZoom(state(path === null ? [] : [path], path, 1.3))).toEqual(expected);
  });

  it('changes nothing for a value that is no number, or the zoom it already has', () => {
    const s = state(['/w/a.md'], '/w/a.md', 1.5);
    expect(zoomTo(s, NaN)).toEqual({});
    expect(zoomTo(s, 1.50001)).toEqual({});
  });
});
