import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DEFAULT_LAYOUT,
  DEFAULT_PREFS,
  LAYOUT_RANGES,
  PREF_RANGES,
  PREFS_KEY,
  applyLayoutProperties,
  effectiveThemeOf,
  layoutProperties,
  loadPrefs,
  savePrefs,
  systemTheme,
  type Prefs,
} from './prefs';

const DEFAULT_TEXT =
  '{"theme":"light","lang":"zh","skin":"neat","zoom":1,"sidebarVisible":true,"outlineVisible":true,' +
  '"sidebarWidth":230,"outlineWidth":220,"outlineTabsHeight":220,"windowAlpha":1,' +
  '"layout":{"editorFontSize":15,"gutterLeft":15,"gutterGapRightEdit":0,"gutterGapRightView":14,' +
  '"gutterContentGap":14,"codeFontSize":0.92,"mdSidePadding":25}}';

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

// Reads the preferences from `stored` (null: nothing stored) and writes them back,
// as the window does at start-up; returns what was read and the text written.
function startWith(stored: string | null): { prefs: Prefs; written: unknown } {
  if (stored !== null) localStorage.setItem(PREFS_KEY, stored);
  const prefs = loadPrefs();
  savePrefs(prefs);
  return { prefs, written: JSON.parse(localStorage.getItem(PREFS_KEY)!) };
}

describe('defaults', () => {
  it('are written as the exact JSON text, fields in order', () => {
    savePrefs(DEFAULT_PREFS);
    expect(localStorage.getItem(PREFS_KEY)).toBe(DEFAULT_TEXT);
  });

  it.each([
    ['nothing stored', null],
    ['empty text', ''],
    ['not JSON', '{"theme":"dark"'],
    ['JSON that is not an object', '[1,2,3]'],
  ])('come back whole when %s, and are written at once', (_name, stored) => {
    const { prefs } = startWith(stored);
    expect(prefs).toStrictEqual(DEFAULT_PREFS);
    expect(localStorage.getItem(PREFS_KEY)).toBe(DEFAULT_TEXT);
  });

  it('are frozen', () => {
    expect(Object.isFrozen(DEFAULT_PREFS)).toBe(true);
    expect(Object.isFrozen(DEFAULT_LAYOUT)).toBe(true);
  });
});

describe('loadPrefs', () => {
  const withLayout = (layout: object) => ({ ...DEFAULT_PREFS, layout: { ...DEFAULT_LAYOUT, ...layout } });

  it.each<[string, object, Partial<Prefs> & Record<string, unknown>]>([
    ['stored fields replace their defaults',
      { theme: 'dark', lang: 'en', skin: 'typora', zoom: 1.5, sidebarVisible: false, outlineVisible: false,
        sidebarWidth: 400, outlineWidth: 300, outlineTabsHeight: 150, windowAlpha: 0.5 },
      { ...DEFAULT_PREFS, theme: 'dark', lang: 'en', skin: 'typora', zoom: 1.5, sidebarVisible: false,
        outlineVisible: false, sidebarWidth: 400, outlineWidth: 300, outlineTabsHeight: 150, windowAlpha: 0.5 }],
    ['values out of the bounds of the controls read as the nearest bound',
      { zoom: 7, sidebarWidth: 20, windowAlpha: 0.05 },
      { ...DEFAULT_PREFS, zoom: 3, sidebarWidth: 160, windowAlpha: 0.3 }],
    ['a legacy fontSize beyond the zoom bounds gives the nearest bound',
      { fontSize: 1e9, zoom: 1 }, { ...DEFAULT_PREFS, zoom: 3 }],
    ['a legacy fontSize of 4 gives the least zoom', { fontSize: 4 }, { ...DEFAULT_PREFS, zoom: 0.5 }],
    ['legacy fontSize 20 replaces the stored zoom',
      { fontSize: 20, zoom: 1 }, { ...DEFAULT_PREFS, zoom: 1.25 }],
    ['legacy fontSize 12', { fontSize: 12, zoom: 2 }, { ...DEFAULT_PREFS, zoom: 0.75 }],
    ['legacy fontSize 16 changes nothing', { fontSize: 16, zoom: 2 }, { ...DEFAULT_PREFS, zoom: 2 }],
    ['legacy fontSize as text is not a size', { fontSize: '20', zoom: 2 }, { ...DEFAULT_PREFS, zoom: 2 }],
    ['legacy fontSize 0 is not a size', { fontSize: 0, zoom: 2 }, { ...DEFAULT_PREFS, zoom: 2 }],
    ['skin "saas" becomes "neat"', { skin: 'saas' }, { ...DEFAULT_PREFS, skin: 'neat' }],
    ['other skin texts are kept', { skin: 'newsprint' }, { ...DEFAULT_PREFS, skin: 'newsprint' }],
    ['an unknown theme text is kept', { theme: 'sepia' }, { ...DEFAULT_PREFS, theme: 'sepia' as Prefs['theme'] }],
    ['theme "system" is kept', { theme: 'system' }, { ...DEFAULT_PREFS, theme: 'system' }],
    ['a lang other than zh or en reads as zh', { lang: 'fr' }, DEFAULT_PREFS],
    ['a lang of another type reads as zh', { lang: 1 }, DEFAULT_PREFS],
    ['lang "EN" is not "en"', { lang: 'EN' }, DEFAULT_PREFS],
    ['fields of the wrong type read as their defaults',
      { zoom: '2', sidebarVisible: 'no', outlineWidth: null, windowAlpha: true, theme: 3 }, DEFAULT_PREFS],
    ['a layout with one field gets the other defaults',
      { layout: { editorFontSize: 18 } }, withLayout({ editorFontSize: 18 })],
    ['unknown layout fields are kept', { layout: { mdSidePadding: 40, futureGap: 3 } },
      withLayout({ mdSidePadding: 40, futureGap: 3 })],
    ['a layout field of the wrong type reads as its default',
      { layout: { codeFontSize: 'big', gutterLeft: 7 } }, withLayout({ gutterLeft: 7 })],
    ['a layout that is not a record reads as the default', { layout: 'wide' }, DEFAULT_PREFS],
    ['a null layout reads as the default', { layout: null }, DEFAULT_PREFS],
    ['an array layout reads as the default', { layout: [1, 2] }, DEFAULT_PREFS],
    ['unknown top-level fields are dropped', { unknownTop: 1, tabs: ['a'] }, DEFAULT_PREFS],
  ])('%s', (_name, stored, expected) => {
    const { prefs, written } = startWith(JSON.stringify(stored));
    expect(prefs).toStrictEqual(expected);
    expect(written).toStrictEqual(expected);
    expect(Object.keys(prefs)).toStrictEqual(Object.keys(DEFAULT_PREFS));
  });

  // Every stored number, on both sides of each end of its range and far beyond,
  // and the values JSON can hold that are no number to use: the text is stored
  // as written (1e999 parses as Infinity; NaN is written as null).
  const numbers: Array<{ path: string; min: number; max: number; fallback: number; below: number; above: number }> = [
    { path: 'zoom', ...PREF_RANGES.zoom, fallback: 1, below: 0.4999, above: 3.0001 },
    { path: 'sidebarWidth', ...PREF_RANGES.sidebarWidth, fallback: 230, below: 159, above: 501 },
    { path: 'outlineWidth', ...PREF_RANGES.outlineWidth, fallback: 220, below: 159, above: 381 },
    { path: 'outlineTabsHeight', ...PREF_RANGES.outlineTabsHeight, fallback: 220, below: 140, above: 3025 },
    { path: 'windowAlpha', ...PREF_RANGES.windowAlpha, fallback: 1, below: 0.29, above: 1.01 },
    { path: 'layout.editorFontSize', ...LAYOUT_RANGES.editorFontSize, fallback: 15, below: 11, above: 25 },
    { path: 'layout.gutterLeft', ...LAYOUT_RANGES.gutterLeft, fallback: 15, below: -1, above: 41 },
    { path: 'layout.gutterGapRightEdit', ...LAYOUT_RANGES.gutterGapRightEdit, fallback: 0, below: -1, above: 31 },
    { path: 'layout.gutterGapRightView', ...LAYOUT_RANGES.gutterGapRightView, fallback: 14, below: -1, above: 31 },
    { path: 'layout.gutterContentGap', ...LAYOUT_RANGES.gutterContentGap, fallback: 14, below: -1, above: 31 },
    { path: 'layout.codeFontSize', ...LAYOUT_RANGES.codeFontSize, fallback: 0.92, below: 0.69, above: 1.31 },
    { path: 'layout.mdSidePadding', ...LAYOUT_RANGES.mdSidePadding, fallback: 25, below: -1, above: 121 },
  ];
  const cases = numbers.flatMap(({ path, min, max, fallback, below, above }) => [
    { path, stored: String(below), read: min },
    { path, stored: String(min), read: min },
    { path, stored: String(max), read: max },
    { path, stored: String(above), read: max },
    { path, stored: '1e9', read: max },
    { path, stored: '-1e9', read: min },
    { path, stored: '1e-9', read: Math.max(min, 1e-9) },
    { path, stored: '1e999', read: fallback },
    { path, stored: 'null', read: fallback },
    { path, stored: '"1e9"', read: fallback },
  ]);

  it.each(cases)('a stored $path of $stored reads, and is written back, as $read', ({ path, stored, read }) => {
    const [top, inner] = path.split('.');
    const text = inner === undefined ? `{"${top}":${stored}}` : `{"${top}":{"${inner}":${stored}}}`;
    const pick = (record: unknown) => {
      const value = (record as Record<string, unknown>)[top];
      return inner === undefined ? value : (value as Record<string, unknown>)[inner];
    };
    const { prefs, written } = startWith(text);
    expect(pick(prefs)).toBe(read);
    expect(pick(written)).toBe(read);
  });

  it('writes a legacy record back without fontSize and without unknown fields', () => {
    startWith('{"fontSize":20,"zoom":1,"skin":"saas","extra":true}');
    const text = localStorage.getItem(PREFS_KEY)!;
    expect(text).not.toContain('fontSize');
    expect(text).not.toContain('extra');
    expect(JSON.parse(text)).toMatchObject({ zoom: 1.25, skin: 'neat' });
  });

  it('keeps a stored layout "__proto__" field a plain field', () => {
    const { prefs } = startWith('{"layout":{"__proto__":{"polluted":1},"gutterLeft":3}}');
    expect(Object.getPrototypeOf(prefs.layout)).toBe(Object.prototype);
    expect(prefs.layout.gutterLeft).toBe(3);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it('reads the defaults when storage cannot be read, and a failed write is ignored', () => {
    localStorage.setItem(PREFS_KEY, '{"lang":"en"}');
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('unavailable');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(loadPrefs()).toStrictEqual(DEFAULT_PREFS);
    expect(() => savePrefs({ ...DEFAULT_PREFS, lang: 'en' })).not.toThrow();
  });

  it('does not hand out the frozen defaults', () => {
    const prefs = loadPrefs();
    expect(prefs).not.toBe(DEFAULT_PREFS);
    expect(prefs.layout).not.toBe(DEFAULT_LAYOUT);
    expect(Object.isFrozen(prefs.layout)).toBe(false);
  });
});

describe('theme', () => {
  it.each([
    ['light', false, 'light'],
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['system', true, 'dark'],
    ['system', false, 'light'],
    ['sepia', true, 'sepia'],
  ])('%s with a dark system %s is %s', (theme, systemDark, expected) => {
    expect(effectiveThemeOf(theme, systemDark)).toBe(expected);
  });

  it.each([
    [true, 'dark'],
    [false, 'light'],
    [null, 'light'],
  ])('systemTheme follows the media query (dark: %s; null: no media queries)', (dark, expected) => {
    vi.stubGlobal(
      'matchMedia',
      dark === null ? undefined : (query: string) => ({ matches: dark && query === '(prefers-color-scheme: dark)' }),
    );
    try {
      expect(systemTheme()).toBe(expected);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('layout custom properties', () => {
  it('are the six properties with their units, unrounded', () => {
    const layout = { ...DEFAULT_LAYOUT, codeFontSize: 0.74, gutterLeft: 13.5 };
    expect(layoutProperties(layout)).toStrictEqual([
      ['--gutter-left', '13.5px'],
      ['--gutter-gap-right-edit', '0px'],
      ['--gutter-gap-right-view', '14px'],
      ['--gutter-content-gap', '14px'],
      ['--code-font-size', '0.74em'],
      ['--md-side-padding', '25px'],
    ]);
  });

  it('are set on the element inline style', () => {
    const element = document.createElement('div');
    applyLayoutProperties({ ...DEFAULT_LAYOUT, mdSidePadding: 60 }, element);
    expect(element.style.getPropertyValue('--md-side-padding')).toBe('60px');
    expect(element.style.getPropertyValue('--code-font-size')).toBe('0.92em');
    applyLayoutProperties(DEFAULT_LAYOUT);
    expect(document.documentElement.style.getPropertyValue('--gutter-left')).toBe('15px');
  });
});
