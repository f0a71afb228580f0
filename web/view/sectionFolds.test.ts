import { describe, expect, it } from 'vitest';
import { DEFAULT_PX_PER_CHAR, FOLD_MARGIN_PX, FOLDED_CLASS, foldSections, HOLD_MS, SECTION_CLASS, unfoldAround, type SectionEntry } from './sectionFolds';

function setup(zoom = 1) {
  const pane = document.createElement('div');
  const container = document.createElement('div');
  pane.append(container);
  document.body.append(pane);
  const watched = new Set<Element>();
  const timers: Array<{ at: number; task: () => void }> = [];
  let clock = 0;
  const folds = foldSections(pane, container, {
    zoom: () => zoom,
    now: () => clock,
    after: (ms, task) => {
      const timer = { at: clock + ms, task };
      timers.push(timer);
      return () => timers.splice(timers.indexOf(timer), 1);
    },
    observe: () => ({
      observe: (target) => watched.add(target),
      unobserve: (target) => watched.delete(target),
      disconnect: () => watched.clear(),
    }),
  });
  const section = (html: string, open = false) => {
    const element = document.createElement('div');
    element.className = SECTION_CLASS;
    element.innerHTML = html;
    container.append(element);
    folds.add(element, open);
    return element;
  };
  const entry = (target: Element, isIntersecting: boolean, height = 500, top = 0): SectionEntry => ({
    target,
    isIntersecting,
    boundingClientRect: { top, bottom: top + height, height },
  });
  const wait = (ms: number) => {
    clock += ms;
    for (const timer of timers.filter((t) => t.at <= clock)) {
      timers.splice(timers.indexOf(timer), 1);
      timer.task();
    }
  };
  const state = (element: HTMLElement) => (element.classList.contains(FOLDED_CLASS) ? `folded ${element.style.height}` : 'shown');
  return { pane, container, folds, section, entry, watched, wait, state };
}

describe('foldSections', () => {
  // What a section does on what the observer reports of it, in turn.
  it.each([
    { name: 'near the view: stays shown', reports: [[true, 500]], want: ['shown'] },
    { name: 'far from the view: folded at the height it had', reports: [[false, 812.5]], want: ['folded 812.5px'] },
    { name: 'folded, then near again: shown, its height its own again', reports: [[false, 400], [true, 400]], want: ['folded 400px', 'shown'] },
    { name: 'shown again, then far with another height: folded at the new one', reports: [[false, 400], [true, 400], [false, 460]], want: ['folded 400px', 'shown', 'folded 460px'] },
    // A folded section's box is its kept height, not a new measure.
    { name: 'folded, reported far again: keeps its height', reports: [[false, 400], [false, 10]], want: ['folded 400px', 'folded 400px'] },
  ])('$name', ({ reports, want }) => {
    const { folds, section, entry, state } = setup();
    const one = section('<p>text</p>');
    const seen = (reports as Array<[boolean, number]>).map(([near, height]) => {
      folds.update([entry(one, near, height)]);
      return state(one);
    });
    expect(seen).toEqual(want);
    expect(folds.folded).toBe(want[want.length - 1] === 'shown' ? 0 : 1);
  });

  // The keys that scroll go by the caret: a section the reader clicked in
  // stays laid out while it holds the caret, or the keys would stop there.
  it.each([
    { name: 'the caret', hold: (one: HTMLElement) => getSelection()!.collapse(one.querySelector('p')!.firstChild, 2) },
    { name: 'the focus', hold: (one: HTMLElement) => one.querySelector('a')!.focus() },
  ])('keeps a section holding $name laid out when it goes far, and folds it once it no longer does', ({ hold }) => {
    const { folds, section, entry, state } = setup();
    const one = section('<p>text</p><a href="#x">link</a>');
    hold(one);
    folds.update([entry(one, false, 500)]);
    expect(state(one)).toBe('shown');
    getSelection()!.removeAllRanges();
    (document.activeElement as HTMLElement | null)?.blur();
    folds.update([entry(one, true, 500)]);
    folds.update([entry(one, false, 500)]);
    expect(state(one)).toBe('folded 500px');
  });

  it('sets the height of a zoomed document in its own pixels', () => {
    const { folds, section, entry, state } = setup(1.5);
    const one = section('<p>text</p>');
    folds.update([entry(one, false, 600)]);
    expect(state(one)).toBe('folded 400px');
  });

  it.each([
    { name: 'a section still taking rows', html: '<table><tbody></tbody></table>', open: true, folded: false },
    { name: 'a section holding a diagram block', html: '<pre><code class="language-mermaid">graph TD; A-->B</code></pre>', open: false, folded: false },
    { name: 'a section holding a drawn diagram', html: '<div class="mermaid"><svg></svg></div>', open: false, folded: false },
    { name: 'an ordinary section', html: '<p>x</p>', open: false, folded: true },
  ])('folds $name: $folded', ({ html, open, folded }) => {
    const { folds, section, entry } = setup();
    const one = section(html, open);
    folds.update([entry(one, false)]);
    expect(one.classList.contains(FOLDED_CLASS)).toBe(folded);
  });

  it('folds a section once it took all its rows, looking again where it stands', () => {
    const { folds, section, entry, watched } = setup();
    const one = section('<table><tbody></tbody></table>', true);
    folds.update([entry(one, false)]);
    watched.clear();
    folds.settle(one);
    expect(watched.has(one)).toBe(true);
    folds.update([entry(one, false, 900)]);
    expect(one.style.height).toBe('900px');
  });

  it('unfolds the section of an element scrolled to and keeps it unfolded a while', () => {
    const { folds, section, entry, wait, watched, state } = setup();
    const one = section('<p>a</p><h2 id="x">X</h2>');
    folds.update([entry(one, false, 300)]);
    expect(state(one)).toBe('folded 300px');
    unfoldAround(one.querySelector('h2')!);
    expect(state(one)).toBe('shown');
    // The scroll has not brought it near yet: it stays.
    folds.update([entry(one, false, 300)]);
    expect(state(one)).toBe('shown');
    watched.clear();
    wait(HOLD_MS);
    // Then it is looked at again, and folded if still far.
    expect(watched.has(one)).toBe(true);
    folds.update([entry(one, false, 300)]);
    expect(state(one)).toBe('folded 300px');
  });

  it('puts back the gap two sections would share, as the smaller of their edge margins', () => {
    const { folds, section, entry } = setup();
    const one = section('<p>a</p>');
    const two = section('<h2>b</h2>');
    const box = (element: Element, top: number, bottom: number) =>
      Object.assign(element, { getBoundingClientRect: () => ({ top, bottom, height: bottom - top }) });
    // One's paragraph keeps 16 px below it; two's heading 38 px above it.
    box(one.firstElementChild!, 0, 100);
    box(two.firstElementChild!, 154, 200);
    folds.update([entry(one, true, 116, 0), entry(two, true, 84, 116)]);
    expect(one.style.marginTop).toBe('');
    expect(two.style.marginTop).toBe('-16px');
  });

  // A section that went in on the way to a position far down, measured as it
  // lies (its top and bottom in the pane's content, the pane scrolled to 0).
  it.each([
    { name: 'ending more than the margin above the position: folded at once', box: [0, 700], top: 700 + FOLD_MARGIN_PX + 1, open: false, want: 'folded 700px' },
    { name: 'ending within the margin of the position: left shown', box: [0, 700], top: 700 + FOLD_MARGIN_PX, open: false, want: 'shown' },
    { name: 'still taking rows: left shown', box: [0, 700], top: 100_000, open: true, want: 'shown' },
    { name: 'far below a position at the top: left shown', box: [5_000, 5_700], top: 0, open: false, want: 'shown' },
  ])('$name', ({ box: [top, bottom], top: at, open, want }) => {
    const { pane, folds, section, state } = setup();
    const one = section('<p>text</p>', open);
    Object.assign(pane, { getBoundingClientRect: () => ({ top: 0, bottom: 800, height: 800 }) });
    Object.assign(one, { getBoundingClientRect: () => ({ top, bottom, height: bottom - top }) });
    folds.foldAbove(one, at);
    expect(state(one)).toBe(want);
  });

  // A section put in far below the view: never laid out, folded at once at
  // a height estimated from its characters, by the sections measured so far.
  it.each([
    { name: 'before any was measured: at the default rate', measured: [] as Array<[number, number]>, chars: 1_000, want: `folded ${1_000 * DEFAULT_PX_PER_CHAR}px` },
    { name: 'at the rate of those measured', measured: [[2_000, 400], [1_000, 200]] as Array<[number, number]>, chars: 1_500, want: 'folded 300px' },
    { name: 'holding a diagram: laid out all the same', measured: [], chars: 1_000, want: 'shown', html: '<pre><code class="language-mermaid">graph TD; A-->B</code></pre>' },
  ])('estimates a far section $name', ({ measured, chars, want, html }) => {
    const { folds, section, entry, state } = setup();
    for (const [size, height] of measured) {
      const near = section('<p>near</p>');
      folds.grow(near, size);
      folds.update([entry(near, true, height)]);
    }
    const far = document.createElement('div');
    far.className = SECTION_CLASS;
    far.innerHTML = html ?? '<p>far</p>';
    folds.add(far, false, chars, true);
    expect(state(far)).toBe(want);
  });

  it('estimates again, at the rate of the first section measured, the far sections put in before it', () => {
    const { pane, folds, section, entry, state } = setup();
    const near = section('<p>near</p>');
    const far = document.createElement('div');
    far.className = SECTION_CLASS;
    pane.firstElementChild!.append(far);
    folds.add(far, false, 1_000, true);
    expect(state(far)).toBe(`folded ${1_000 * DEFAULT_PX_PER_CHAR}px`);
    folds.grow(near, 2_000);
    folds.update([entry(near, true, 800)]);
    expect(state(far)).toBe('folded 400px');
  });

  it('grows the estimate of a far section still taking rows', () => {
    const { folds, state } = setup();
    const far = document.createElement('div');
    far.className = SECTION_CLASS;
    folds.add(far, true, 1_000, true);
    folds.grow(far, 1_000);
    expect(state(far)).toBe(`folded ${2_000 * DEFAULT_PX_PER_CHAR}px`);
  });

  // Estimated sections the reader comes back to: one above the view keeps
  // the view where it was, whatever height it turns out to have; one below
  // moves nothing.
  it.each([
    { name: 'above the view', top: -700, shift: 150 },
    { name: 'below the view', top: 900, shift: 0 },
  ])('lays out an estimated section near the view $name, the view kept in place', ({ top, shift }) => {
    const { pane, folds, entry, state } = setup();
    Object.assign(pane, { getBoundingClientRect: () => ({ top: 0, bottom: 800, height: 800 }) });
    let offset = 1_000;
    Object.defineProperty(pane, 'scrollTop', { get: () => offset, set: (value: number) => (offset = value) });
    const far = document.createElement('div');
    far.className = SECTION_CLASS;
    pane.firstElementChild!.append(far);
    folds.add(far, false, 10_000, true);
    // Estimated at 500 px; laid out, it is 650.
    Object.assign(far, { getBoundingClientRect: () => ({ top, bottom: top + 650, height: 650 }) });
    folds.update([entry(far, true, 10_000 * DEFAULT_PX_PER_CHAR, top)]);
    expect(state(far)).toBe('shown');
    expect(offset).toBe(1_000 + shift);
  });

  it('forgets a section taken out, and stops on dispose', () => {
    const { folds, section, entry, watched } = setup();
    const one = section('<p>a</p>');
    const two = section('<p>b</p>');
    folds.update([entry(one, false)]);
    folds.remove(one);
    expect(folds.folded).toBe(0);
    expect(watched.has(one)).toBe(false);
    folds.dispose();
    folds.update([entry(two, false)]);
    expect(two.classList.contains(FOLDED_CLASS)).toBe(false);
    expect(watched.size).toBe(0);
  });
});
