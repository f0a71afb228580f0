import { act, cleanup, fireEvent } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Lang } from '../base/messages';
import { renderInLang } from '../base/testLang';
import type { RecentItem } from '../base/types';
import { RecentsPopover, splitPath } from './RecentsPopover';
import { SidebarFooter } from './SidebarFooter';

afterEach(cleanup);

const ITEMS: RecentItem[] = [
  { path: '/home/me/notes', isFolder: true, ts: 2 },
  { path: '/top.md', isFolder: false, ts: 1 },
];

// Lets the popover add its press listener, which waits one turn.
const nextTurn = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

function footer(items: RecentItem[] = ITEMS) {
  const props = {
    onToggleSidebar: vi.fn(),
    onOpenFile: vi.fn(),
    onOpenFolder: vi.fn(),
    recents: items,
    onOpenRecent: vi.fn(),
    onRemoveRecent: vi.fn(),
    onClearRecents: vi.fn(),
  };
  const { container } = renderInLang('en', <SidebarFooter {...props} />);
  const button = () => container.querySelectorAll<HTMLButtonElement>('.sidebar-footer > .tool-btn')[3];
  const popover = () => container.querySelector('.sidebar-footer > .recents-popover');
  return { props, button, popover };
}

describe('RecentsPopover', () => {
  it.each<[Lang, string[]]>([
    ['en', ['Recent', 'Clear', 'Remove from recent', 'No recent items']],
    ['zh', ['最近打开', '清空', '从最近打开中删除', '暂无最近打开']],
  ])('in %s lists the items with their icons, names and folders', (lang, [title, clear, remove, empty]) => {
    const handlers = { onOpen: vi.fn(), onRemove: vi.fn(), onClear: vi.fn(), onClose: vi.fn() };
    const { container, rerender } = renderInLang(lang, <RecentsPopover items={ITEMS} {...handlers} />);
    expect(container.querySelector('.recents-popover > .recents-header > .recents-title')?.textContent).toBe(title);
    expect(container.querySelector('.recents-header > .recents-clear')?.textContent).toBe(clear);
    const rows = Array.from(container.querySelectorAll('.recents-list > .recents-row'));
    expect(
      rows.map((row) => [
        row.querySelector('.recents-item')!.getAttribute('title'),
        row.querySelector('.recents-item > svg.recents-icon path')!.getAttribute('d')!.slice(0, 6),
        row.querySelector('.recents-item > .recents-name')!.textContent,
        row.querySelector('.recents-item > .recents-dir')!.textContent,
        row.querySelector('.recents-item + .recents-remove')!.getAttribute('title'),
      ]),
    ).toEqual([
      ['/home/me/notes', 'M1.5 4', 'notes', '/home/me', remove],
      ['/top.md', 'M4 1.5', 'top.md', '', remove],
    ]);
    rerender(<RecentsPopover items={[]} {...handlers} />);
    expect(container.querySelector('.recents-empty')?.textContent).toBe(empty);
    expect(container.querySelector('.recents-clear')).toBeNull();
    expect(container.querySelector('.recents-list')).toBeNull();
  });

  it.each([
    ['/a/b/c.md', 'c.md', '/a/b'],
    ['/c.md', 'c.md', ''],
  ])('splits %s into %s and %j', (path, name, dir) => {
    expect(splitPath(path)).toEqual({ name, dir });
  });
});

describe('the footer with its popover', () => {
  it('opening an item closes the popover first; removing and clearing leave it open', () => {
    const { props, button, popover } = footer();
    fireEvent.click(button());
    fireEvent.click(popover()!.querySelectorAll('.recents-remove')[1]);
    expect(props.onRemoveRecent).toHaveBeenCalledExactlyOnceWith('/top.md');
    fireEvent.click(popover()!.querySelector('.recents-clear')!);
    expect(props.onClearRecents).toHaveBeenCalledOnce();
    expect(popover()).not.toBeNull();
    fireEvent.click(popover()!.querySelector('.recents-item')!);
    expect(props.onOpenRecent).toHaveBeenCalledExactlyOnceWith(ITEMS[0]);
    expect(popover()).toBeNull();
    expect(button().classList.contains('active')).toBe(false);
  });

  it('closes on Escape anywhere and on a press outside it, not on one inside', async () => {
    const { button, popover } = footer();
    fireEvent.click(button());
    await nextTurn();
    fireEvent.mouseDown(popover()!.querySelector('.recents-title')!);
    expect(popover()).not.toBeNull();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(popover()).toBeNull();
    fireEvent.click(button());
    await nextTurn();
    fireEvent.mouseDown(document.body);
    expect(popover()).toBeNull();
  });

  it('a click on the recents button while it is shown closes it, and it stays closed', async () => {
    const { button, popover } = footer();
    fireEvent.click(button());
    await nextTurn();
    fireEvent.mouseDown(button());
    fireEvent.click(button());
    await nextTurn();
    expect(popover()).toBeNull();
    expect(button().classList.contains('active')).toBe(false);
  });
});
