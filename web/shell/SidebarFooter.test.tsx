import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Lang } from '../base/messages';
import { OutlineToggle } from './OutlineToggle';
import { SidebarFooter, type SidebarFooterProps } from './SidebarFooter';
import { renderInLang } from '../base/testLang';
import { ToolButton } from './ToolButton';

afterEach(cleanup);

describe('ToolButton', () => {
  it.each<[boolean | undefined, string]>([
    [undefined, 'tool-btn'],
    [false, 'tool-btn'],
    [true, 'tool-btn active'],
  ])('active %s gives class %s', (active, className) => {
    const onClick = vi.fn();
    const { getByRole } = render(
      <ToolButton title="Tip" active={active} onClick={onClick}>
        <i>x</i>
      </ToolButton>,
    );
    const button = getByRole('button');
    expect(button.className).toBe(className);
    expect(button.title).toBe('Tip');
    expect(button.innerHTML).toBe('<i>x</i>');
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledOnce();
  });
});

describe('SidebarFooter', () => {
  function props(): SidebarFooterProps {
    return {
      onToggleSidebar: vi.fn(),
      onOpenFile: vi.fn(),
      onOpenFolder: vi.fn(),
      recents: [{ path: '/d/a.md', isFolder: false, ts: 1 }],
      onOpenRecent: vi.fn(),
      onRemoveRecent: vi.fn(),
      onClearRecents: vi.fn(),
    };
  }

  it.each<[Lang, string[]]>([
    ['zh', ['收起侧边栏', '打开文件（Ctrl+O）', '打开文件夹（Ctrl+Shift+O）', '最近打开']],
    ['en', ['Collapse sidebar', 'Open File (Ctrl+O)', 'Open Folder (Ctrl+Shift+O)', 'Recent']],
  ])('four buttons in %s, with 25 px icons', (lang, titles) => {
    const { container } = renderInLang(lang, <SidebarFooter {...props()} />);
    const buttons = Array.from(container.querySelectorAll<HTMLButtonElement>('.sidebar-footer > .tool-btn'));
    expect(buttons.map((b) => b.title)).toEqual(titles);
    expect(buttons.map((b) => b.querySelector('svg')!.getAttribute('width'))).toEqual(['25', '25', '25', '25']);
  });

  it.each<[number, keyof SidebarFooterProps]>([
    [0, 'onToggleSidebar'],
    [1, 'onOpenFile'],
    [2, 'onOpenFolder'],
  ])('button %i calls %s alone', (index, callback) => {
    const p = props();
    const { container } = renderInLang('zh', <SidebarFooter {...p} />);
    fireEvent.click(container.querySelectorAll('.tool-btn')[index]);
    for (const [name, fn] of Object.entries(p)) {
      if (typeof fn === 'function') expect(fn).toHaveBeenCalledTimes(name === callback ? 1 : 0);
    }
  });

  it('the recents button turns on with one click and off with the next', () => {
    const p = props();
    const { container } = renderInLang('zh', <SidebarFooter {...p} />);
    const recents = () => container.querySelectorAll<HTMLButtonElement>('.tool-btn')[3];
    expect(recents().classList.contains('active')).toBe(false);
    fireEvent.click(recents());
    expect(recents().classList.contains('active')).toBe(true);
    fireEvent.click(recents());
    expect(recents().classList.contains('active')).toBe(false);
    expect(p.onOpenRecent).not.toHaveBeenCalled();
  });
});

describe('OutlineToggle', () => {
  it.each<[Lang, boolean, string]>([
    ['zh', true, '收起大纲'],
    ['zh', false, '展开大纲'],
    ['en', true, 'Collapse outline'],
    ['en', false, 'Expand outline'],
  ])('in %s, expanded %s: tooltip %s, a click toggles', (lang, expanded, title) => {
    const onToggle = vi.fn();
    const { container } = renderInLang(lang, <OutlineToggle expanded={expanded} onToggle={onToggle} />);
    const button = container.querySelector<HTMLButtonElement>('button.outline-toggle')!;
    expect(button.title).toBe(title);
    expect(button.querySelector('.icon-outline')).not.toBeNull();
    fireEvent.click(button);
    expect(onToggle).toHaveBeenCalledOnce();
  });
});
