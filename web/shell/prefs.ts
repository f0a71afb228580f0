// The user's preferences: one record kept in local storage under "tovrin.prefs",
// read once when the window first renders and written back whole after every
// change. Also the small pure helpers that apply them to the page: the effective
// theme and the layout custom properties.

import { loadJson, readText, saveJson } from '../base/storage';
import type { Lang } from '../base/messages';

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

function readLayout(stored: unknown): Layout {
  if (!isRecord(stored)) return { ...DEFAULT_LAYOUT };
  // Spread, not assignment: a stored "__proto__" field stays a plain field.
  const layout: Record<string, unknown> = { ...DEFAULT_LAYOUT, ...stored };
  for (const field of LAYOUT_FIELDS) {
    if (!sameType(layout[field], DEFAULT_LAYOUT[field])) layout[field] = DEFAULT_LAYOUT[field];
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
 * "zh"; a field of the wrong type reads as its default. The result holds exactly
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
    prefs[field] = sameType(value, DEFAULT_PREFS[field]) ? value : DEFAULT_PREFS[field];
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
