// The preferences (stored by the root whenever they change), the panel layout
// among them, and the system's appearance.

import type { Lang } from '../../base/messages';
import { DEFAULT_LAYOUT, loadPrefs, systemTheme, type Layout, type Prefs, type Skin, type ThemeMode } from '../prefs';
import type { ResizableColumn } from '../resize';

export interface PreferencesSlice extends Prefs {
  systemDark: boolean;
}

export function initialPreferences(): PreferencesSlice {
  return { ...loadPrefs(), systemDark: systemTheme() === 'dark' };
}

type Change = Partial<PreferencesSlice>;

export const setLang = (lang: Lang): Change => ({ lang });
export const setTheme = (theme: ThemeMode): Change => ({ theme });
export const setSkin = (skin: Skin): Change => ({ skin });

export function changeLayout(state: PreferencesSlice, fields: Partial<Layout>): Change {
  return { layout: { ...state.layout, ...fields } };
}

/** The seven layout numbers back to their defaults; skin, theme and opacity stay. */
export const resetLayout = (): Change => ({ layout: { ...DEFAULT_LAYOUT } });

export const setWindowAlpha = (windowAlpha: number): Change => ({ windowAlpha });

export function setSystemDark(state: PreferencesSlice, systemDark: boolean): Change {
  return state.systemDark === systemDark ? {} : { systemDark };
}

export const toggleSidebar = (state: PreferencesSlice): Change => ({ sidebarVisible: !state.sidebarVisible });
export const showSidebar = (): Change => ({ sidebarVisible: true });
export const toggleOutline = (state: PreferencesSlice): Change => ({ outlineVisible: !state.outlineVisible });

/** A column's new width, as its handle's drag gives it. */
export function setColumnWidth(state: PreferencesSlice, column: ResizableColumn, width: number): Change {
  const field = column === 'sidebar' ? 'sidebarWidth' : 'outlineWidth';
  return state[field] === width ? {} : { [field]: width };
}

/** The open-files list's new height, as its handle's drag gives it. */
export function setOutlineTabsHeight(state: PreferencesSlice, height: number): Change {
  return state.outlineTabsHeight === height ? {} : { outlineTabsHeight: height };
}
