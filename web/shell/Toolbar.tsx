// The bar across the top of the window. The window has no title bar of its own,
// so the bar's background and its centre area are where the window is dragged
// from (the shell's page script acts on presses made directly on an element
// marked data-drag-region); the buttons and the file name are not.

import { memo } from 'react';
import { messagesFor, type Lang } from '../base/messages';
import { shownPath } from '../base/shownNames';
import type { ThemeMode } from './prefs';
import { ToolButton } from './ToolButton';
import { GearIcon, MoonIcon, SunIcon } from './icons';

export interface ToolbarProps {
  fileName: string | null;
  treeRoot: string | null;
  lang: Lang;
  onLangChange: (lang: Lang) => void;
  themeMode: ThemeMode;
  onThemeChange: (mode: ThemeMode) => void;
  onOpenSettings: () => void;
}

const NEXT_THEME: Record<ThemeMode, ThemeMode> = { system: 'light', light: 'dark', dark: 'system' };

export const Toolbar = memo(function Toolbar({
  fileName,
  treeRoot,
  lang,
  onLangChange,
  themeMode,
  onThemeChange,
  onOpenSettings,
}: ToolbarProps) {
  const t = messagesFor(lang);
  const themeTitle =
    themeMode === 'dark' ? t.toolbar.themeDark : themeMode === 'system' ? t.toolbar.themeSystem : t.toolbar.themeLight;
  return (
    <div className="toolbar" data-drag-region="">
      <div className="toolbar-center" data-drag-region="" title={treeRoot === null ? '' : shownPath(treeRoot)}>
        {fileName !== null ? (
          <span className="toolbar-filename">{fileName}</span>
        ) : (
          <span className="toolbar-filename is-empty">{t.toolbar.noFile}</span>
        )}
      </div>
      <div className="toolbar-right">
        <ToolButton title={t.toolbar.langSwitch} onClick={() => onLangChange(lang === 'zh' ? 'en' : 'zh')}>
          <span className="lang-btn-text">{lang === 'zh' ? '中' : 'EN'}</span>
        </ToolButton>
        <ToolButton title={t.toolbar.settings} onClick={onOpenSettings}>
          <GearIcon />
        </ToolButton>
        <ToolButton title={themeTitle} onClick={() => onThemeChange(NEXT_THEME[themeMode] ?? 'light')}>
          {themeMode === 'dark' ? <MoonIcon /> : <SunIcon />}
        </ToolButton>
      </div>
    </div>
  );
});
