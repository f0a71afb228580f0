import { cleanup, fireEvent, render } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Lang } from '../base/messages';
import type { ShellInternals } from '../base/platform';
import type { ThemeMode } from './prefs';
import { Toolbar, type ToolbarProps } from './Toolbar';

afterEach(cleanup);

function props(overrides: Partial<ToolbarProps> = {}): ToolbarProps {
  return {
    fileName: 'notes.md',
    treeRoot: '/home/u/docs',
    lang: 'zh',
    onLangChange: vi.fn(),
    themeMode: 'light',
    onThemeChange: vi.fn(),
    onOpenSettings: vi.fn(),
    ...overrides,
  };
}

function buttons(container: HTMLElement) {
  const [lang, settings, theme] = Array.from(container.querySelectorAll<HTMLButtonElement>('.toolbar-right .tool-btn'));
  return { lang, settings, theme };
}

describe('Toolbar texts', () => {
  it.each<[Lang, string, string, string, string]>([
    ['zh', '未打开文件', '中', '语言：中文 / Language', '设置（Ctrl+,）'],
    ['en', 'No file open', 'EN', '语言：中文 / Language', 'Settings (Ctrl+,)'],
  ])('in %s', (lang, noFile, langLabel, langTitle, settingsTitle) => {
    const { container } = render(<Toolbar {...props({ lang, fileName: null, treeRoot: null })} />);
    const name = container.querySelector('.toolbar-filename')!;
    expect(name.textContent).toBe(noFile);
    expect(name.classList.contains('is-empty')).toBe(true);
    expect(container.querySelector('.toolbar-center')!.getAttribute('title')).toBe('');
    const { lang: langButton, settings } = buttons(container);
    expect(langButton.textContent).toBe(langLabel);
    expect(langButton.title).toBe(langTitle);
    expect(settings.title).toBe(settingsTitle);
    expect(settings.querySelector('.icon-gear')).not.toBeNull();
  });

  it('shows the file name undimmed and the open folder as the centre tooltip', () => {
    const { container } = render(<Toolbar {...props({ fileName: 'a very long name.md •' })} />);
    const name = container.querySelector('.toolbar-filename')!;
    expect(name.textContent).toBe('a very long name.md •');
    expect(name.classList.contains('is-empty')).toBe(false);
    expect(container.querySelector('.toolbar-center')!.getAttribute('title')).toBe('/home/u/docs');
  });
});

describe('Toolbar buttons', () => {
  it.each<[Lang, Lang]>([
    ['zh', 'en'],
    ['en', 'zh'],
  ])('the language button in %s switches to %s', (lang, next) => {
    const p = props({ lang });
    const { container } = render(<Toolbar {...p} />);
    fireEvent.click(buttons(container).lang);
    expect(p.onLangChange).toHaveBeenCalledExactlyOnceWith(next);
    expect(p.onThemeChange).not.toHaveBeenCalled();
    expect(p.onOpenSettings).not.toHaveBeenCalled();
  });

  it('the settings button opens the settings', () => {
    const p = props();
    const { container } = render(<Toolbar {...p} />);
    fireEvent.click(buttons(container).settings);
    expect(p.onOpenSettings).toHaveBeenCalledOnce();
    expect(p.onLangChange).not.toHaveBeenCalled();
  });

  it.each<[ThemeMode, Lang, string, string, ThemeMode]>([
    ['system', 'zh', 'sun', '主题：跟随系统', 'light'],
    ['light', 'zh', 'sun', '主题：浅色', 'dark'],
    ['dark', 'zh', 'moon', '主题：深色', 'system'],
    ['system', 'en', 'sun', 'Theme: System', 'light'],
    ['light', 'en', 'sun', 'Theme: Light', 'dark'],
    ['dark', 'en', 'moon', 'Theme: Dark', 'system'],
  ])('theme %s (%s): %s icon, tooltip %s, a click asks for %s', (themeMode, lang, icon, title, next) => {
    const p = props({ themeMode, lang });
    const { container } = render(<Toolbar {...p} />);
    const { theme } = buttons(container);
    expect(theme.title).toBe(title);
    expect(theme.querySelector(`.icon-${icon}`)).not.toBeNull();
    fireEvent.click(theme);
    expect(p.onThemeChange).toHaveBeenCalledExactlyOnceWith(next);
  });
});

describe('Toolbar as the window drag region', () => {
  // The shell's page script decides on each press; run it against the real bar.
  const calls: string[] = [];

  beforeAll(() => {
    const shell: ShellInternals = {
      invoke: (cmd) => {
        calls.push(cmd);
        return Promise.resolve(null);
      },
      transformCallback: () => 1,
      unregisterCallback: () => {},
      localFileBase: '',
      windowLabel: 'main',
    };
    window.__TOVRIN_INTERNALS__ = shell;
    const script = readFileSync(join(import.meta.dirname, '../../framework/page/drag_region.js'), 'utf8');
    new Function(script)();
  });

  it.each<[string, (bar: HTMLElement) => Element, boolean]>([
    ['the bar itself', (bar) => bar, true],
    ['the centre area', (bar) => bar.querySelector('.toolbar-center')!, true],
    ['the file name', (bar) => bar.querySelector('.toolbar-filename')!, false],
    ['the button group', (bar) => bar.querySelector('.toolbar-right')!, false],
    ['the language button', (bar) => bar.querySelectorAll('.tool-btn')[0], false],
    ['the language label inside it', (bar) => bar.querySelector('.lang-btn-text')!, false],
    ['the settings icon', (bar) => bar.querySelector('.icon-gear')!, false],
    ['the theme button', (bar) => bar.querySelectorAll('.tool-btn')[2], false],
  ])('a press on %s drags: %s', (_name, pick, drags) => {
    const { container } = render(<Toolbar {...props({ fileName: 'notes.md' })} />);
    const bar = container.querySelector<HTMLElement>('.toolbar')!;
    const element = pick(bar);
    expect(element.hasAttribute('data-drag-region')).toBe(drags);

    calls.length = 0;
    fireEvent.mouseDown(element, { button: 0, detail: 1 });
    fireEvent.mouseDown(element, { button: 0, detail: 2 });
    fireEvent.mouseDown(element, { button: 2, detail: 1 });
    expect(calls).toEqual(drags ? ['window.start_dragging', 'window.internal_toggle_maximize'] : []);
  });

  it('the empty-state text is not a drag handle either', () => {
    const { container } = render(<Toolbar {...props({ fileName: null })} />);
    calls.length = 0;
    fireEvent.mouseDown(container.querySelector('.toolbar-filename.is-empty')!, { button: 0, detail: 1 });
    expect(calls).toEqual([]);
  });
});
