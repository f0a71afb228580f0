// The button row at the bottom of the side panel.

import { memo, useCallback, useState } from 'react';
import { useI18n } from '../base/i18n';
import { ClockIcon, FileIcon, FolderIcon, SidebarIcon } from './icons';
import { ToolButton } from './ToolButton';
import type { RecentItem } from '../base/types';

export interface SidebarFooterProps {
  onToggleSidebar: () => void;
  onOpenFile: () => void;
  onOpenFolder: () => void;
  recents: RecentItem[];
  onOpenRecent: (item: RecentItem) => void;
  onRemoveRecent: (path: string) => void;
  onClearRecents: () => void;
}

const ICON_SIZE = 25;

export const SidebarFooter = memo(function SidebarFooter({
  onToggleSidebar,
  onOpenFile,
  onOpenFolder,
}: SidebarFooterProps) {
  const { t } = useI18n();
  // Whether the recent-items popover is shown. The popover draws `recents` and
  // reports through onOpenRecent / onRemoveRecent / onClearRecents; it belongs
  // inside this footer (it opens above it), and its outside-press closing must
  // ignore presses on the recents button, which toggles it on its own.
  const [recentsOpen, setRecentsOpen] = useState(false);
  const toggleRecents = useCallback(() => setRecentsOpen((open) => !open), []);

  return (
    <div className="sidebar-footer">
      <ToolButton title={t.sidebar.collapse} onClick={onToggleSidebar}>
        <SidebarIcon size={ICON_SIZE} />
      </ToolButton>
      <ToolButton title={t.sidebar.openFile} onClick={onOpenFile}>
        <FileIcon size={ICON_SIZE} />
      </ToolButton>
      <ToolButton title={t.sidebar.openFolder} onClick={onOpenFolder}>
        <FolderIcon size={ICON_SIZE} />
      </ToolButton>
      <ToolButton title={t.sidebar.recents} active={recentsOpen} onClick={toggleRecents}>
        <ClockIcon size={ICON_SIZE} />
      </ToolButton>
    </div>
  );
});
