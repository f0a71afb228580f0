// The user's preferences: one record kept in local storage under "tovrin.prefs",
// read once when the window first renders and written back whole after every
// change. Also the small pure helpers that apply them to the page: the effective
// theme and the layout custom properties.

import { loadJson, readText, saveJson } from '../base/storage';
import type { Lang } from '../base/messages';
import { ZOOM_BOUNDS } from '../base/zoom';
import { COLUMN_LIMITS, ROW_HEIGHT_LIMITS } from './resize';

export const PREFS_KEY = 'tovrin.prefs';

export type ThemeMode = 'system' | 'light' | 'dark';
export type Skin = 'github' | 'typora' | 'newsprint' | 'neat';
export type EffectiveTheme = 'light' | 'dark';

/**
 * Layout numbers of the document view and the editor. A stored field of another
 * name is carried along and written back with the layout.
 */
export interface Layout {
  editorFontSize: number;
  gutterLeft: number;
  gutterGapRightEdit: number;
  gutterGapRightView: number;
  gutterContentGap: number;
  codeFontSize: number;
  mdSidePadding: number;
}

export interface Prefs {
  theme: ThemeMode;
  lang: Lang;
  skin: Skin;
  zoom: number;
  sidebarVisible: boolean;
  outlineVisible: boolean;
  sidebarWidth: number;
  outlineWidth: number;
  outlineTabsHeight: number;
  windowAlpha: number;
  layout: Layout;
}

export const DEFAULT_LAYOUT: Readonly<Layout> = Object.freeze({
  editorFontSize: 15,
  gutterLeft: 15,
  gutterGapRightEdit: 0,
  gutterGapRightView: 14,
  gutterContentGap: 14,
  codeFontSize: 0.92,
  mdSidePadding: 25,
});

// Field order matters: it is the order of the stored JSON text.
export const DEFAULT_PREFS: Readonly<Prefs> = Object.freeze({
  theme: 'light',
  lang: 'zh',
  skin: 'neat',
  zoom: 1,
  sidebarVisible: true,
  outlineVisible: true,
  sidebarWidth: 230,
  outlineWidth: 220,
  outlineTabsHeight: 220,
  windowAlpha: 1,
  layout: DEFAULT_LAYOUT,
});

export interface NumberRange {
  readonly min: number;
  readonly max: number;
}

/** The settings dialog's range and step of each layout number. */
export const LAYOUT_RANGES: Readonly<Record<keyof Layout, NumberRange & { readonly step: number }>> = Object.freeze({
  editorFontSize: { min: 12, max: 24, step: 1 },
  gutterLeft: { min: 0, max: 40, step: 1 },
  gutterGapRightEdit: { min: 0, max: 30, step: 1 },
  gutterGapRightView: { min: 0, max: 30, step: 1 },
  gutterContentGap: { min: 0, max: 30, step: 1 },
  codeFontSize: { min: 0.7, max: 1.3, step: 0.02 },
  mdSidePadding: { min: 0, max: 120, step: 1 },
});

/** The settings dialog's slider of the window's opacity. */
export const WINDOW_ALPHA_RANGE: Readonly<NumberRange & { step: number }> = Object.freeze({ min: 0.3, max: 1, step: 0.01 });

type NumberField = 'zoom' | 'sidebarWidth' | 'outlineWidth' | 'outlineTabsHeight' | 'windowAlpha';

/** The range of each stored top-level number: what the control that changes it can give. */
export const PREF_RANGES: Readonly<Record<NumberField, NumberRange>> = Object.freeze({
  zoom: ZOOM_BOUNDS.global,
  sidebarWidth: { min: COLUMN_LIMITS.sidebar[0], max: COLUMN_LIMITS.sidebar[1] },
  outlineWidth: { min: COLUMN_LIMITS.outline[0], max: COLUMN_LIMITS.outline[1] },
  outlineTabsHeight: ROW_HEIGHT_LIMITS,
  windowAlpha: WINDOW_ALPHA_RANGE,
});

const PREFS_FIELDS = Object.keys(DEFAULT_PREFS) as ReadonlyArray<keyof Prefs>;
const LAYOUT_FIELDS = Object.keys(DEFAULT_LAYOUT) as ReadonlyArray<keyof Layout>;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// A stored value replaces its default only when it has the default's type, so a
// hand-edited record (a width written as text, a flag as a number) cannot reach
// the layout code with a value of the wrong kind.
function sameType(value: unknown, fallback: unknown): boolean {
  if (typeof fallback === 'number') return typeof value === 'number' && Number.isFinite(value);
  return typeof value === typeof fallback;
}

// A stored number is kept within the range of the control that sets it: one
// written by hand or by another program (a side panel of 1e9 px that leaves no
// room for anything else, a zoom of 1e-9) would otherwise hold the window in a
// state that no control can reach, let alone undo.
function within(value: number, range: NumberRange | undefined): number {
  return range === undefined ? value : Math.min(range.max, Math.max(range.min, value));
}

function readLayout(stored: unknown): Layout {
  if (!isRecord(stored)) return { ...DEFAULT_LAYOUT };
  // Spread, not assignment: a stored "__proto__" field stays a plain field.
  const layout: Record<string, unknown> = { ...DEFAULT_LAYOUT, ...stored };
  for (const field of LAYOUT_FIELDS) {
    const value = layout[field];
    layout[field] = sameType(value, DEFAULT_LAYOUT[field])
      ? within(value as number, LAYOUT_RANGES[field])
      : DEFAULT_LAYOUT[field];
  }
  return layout as unknown as Layout;
}

// The zoom that an older record's base font size stands for (16 px was 100 %),
// or null when the stored text holds no such size.
function legacyZoom(text: string | null): number | null {
  if (text === null || text === '') return null;
  try {
    const parsed: unknown = JSON.parse(text);
    if (!isRecord(parsed)) return null;
    const { fontSize } = parsed;
    // A size of zero or below would make every document invisible: not a size.
    if (typeof fontSize !== 'number' || !Number.isFinite(fontSize) || fontSize <= 0) return null;
    return fontSize === 16 ? null : fontSize / 16;
  } catch {
    return null;
  }
}

/**
 * Reads the preferences: the stored record laid over `DEFAULT_PREFS`; an older
 * `fontSize` becomes the zoom; the retired skin "saas" becomes "neat"; the stored
 * layout is laid over `DEFAULT_LAYOUT`. A `lang` other than "zh" or "en" reads as
 * "zh"; a field of the wrong type (a number that is not finite among them) reads
 * as its default; a number outside its range (`PREF_RANGES`, `LAYOUT_RANGES`)
 * reads as the nearest end of it. The result holds exactly
 * the fields of `Prefs`, so fields of other names are gone at the next write.
 */
export function loadPrefs(): Prefs {
  const stored = loadJson<Record<string, unknown>>(PREFS_KEY, { ...DEFAULT_PREFS });

  const zoom = legacyZoom(readText(PREFS_KEY));
  if (zoom !== null) stored.zoom = zoom;
  if (stored.skin === 'saas') stored.skin = 'neat';

  const prefs: Record<string, unknown> = {};
  for (const field of PREFS_FIELDS) {
    const value = stored[field];
    if (!sameType(value, DEFAULT_PREFS[field])) prefs[field] = DEFAULT_PREFS[field];
    else prefs[field] = typeof value === 'number' ? within(value, PREF_RANGES[field as NumberField]) : value;
  }
  if (prefs.lang !== 'zh' && prefs.lang !== 'en') prefs.lang = 'zh';
  prefs.layout = readLayout(stored.layout);
  return prefs as unknown as Prefs;
}

/** The record as stored: exactly the eleven fields, in their order. */
export function prefsRecord(prefs: Prefs): Prefs {
  const record: Record<string, unknown> = {};
  for (const field of PREFS_FIELDS) record[field] = prefs[field];
  return record as unknown as Prefs;
}

/** Writes the preferences; a failed write is ignored. */
export function savePrefs(prefs: Prefs): void {
  saveJson(PREFS_KEY, prefsRecord(prefs));
}

export const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';

/** "dark" while the system appearance is dark, else "light". */
export function systemTheme(): EffectiveTheme {
  try {
    return globalThis.matchMedia?.(DARK_SCHEME_QUERY).matches ? 'dark' : 'light';
  } catch {
    return 'light';
  }
}

/**
 * The theme the page is drawn in: "system" follows the system appearance, any
 * other stored text is used unchanged.
 */
export function effectiveThemeOf(theme: string, systemDark: boolean): string {
  if (theme === 'system') return systemDark ? 'dark' : 'light';
  return theme;
}

const LAYOUT_PROPERTIES: ReadonlyArray<readonly [keyof Layout, string, 'px' | 'em']> = [
  ['gutterLeft', '--gutter-left', 'px'],
  ['gutterGapRightEdit', '--gutter-gap-right-edit', 'px'],
  ['gutterGapRightView', '--gutter-gap-right-view', 'px'],
  ['gutterContentGap', '--gutter-content-gap', 'px'],
  ['codeFontSize', '--code-font-size', 'em'],
  ['mdSidePadding', '--md-side-padding', 'px'],
];

/**
 * The six layout custom properties with their values: the number in its
 * shortest decimal form, unrounded, then its unit. `editorFontSize` has none; it
 * goes to the editor directly.
 */
export function layoutProperties(layout: Layout): Array<[string, string]> {
  return LAYOUT_PROPERTIES.map(([field, property, unit]) => [property, String(layout[field]) + unit]);
}

/** Sets the layout custom properties on the document element's inline style. */
export function applyLayoutProperties(layout: Layout, element: HTMLElement = document.documentElement): void {
  for (const [property, value] of layoutProperties(layout)) element.style.setProperty(property, value);
}
