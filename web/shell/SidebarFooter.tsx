// The button row at the bottom of the side panel.

import { memo, useCallback, useRef, useState } from 'react';
import { useI18n } from '../base/i18n';
import { ClockIcon, FileIcon, FolderIcon, SidebarIcon } from './icons';
import { RecentsPopover } from './RecentsPopover';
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
  recents,
  onOpenRecent,
  onRemoveRecent,
  onClearRecents,
}: SidebarFooterProps) {
  const { t } = useI18n();
  // Whether the recent-items popover is shown. Its outside-press closing
  // ignores presses on the recents button, which toggles it on its own.
  const [recentsOpen, setRecentsOpen] = useState(false);
  const toggleRecents = useCallback(() => setRecentsOpen((open) => !open), []);
  const closeRecents = useCallback(() => setRecentsOpen(false), []);
  const recentsButton = useRef<HTMLButtonElement>(null);
  const openRecent = useCallback(
    (item: RecentItem) => {
      setRecentsOpen(false);
      onOpenRecent(item);
    },
    [onOpenRecent],
  );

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
      <ToolButton title={t.sidebar.recents} active={recentsOpen} onClick={toggleRecents} buttonRef={recentsButton}>
        <ClockIcon size={ICON_SIZE} />
      </ToolButton>
      {recentsOpen && (
        <RecentsPopover
          items={recents}
          onOpen={openRecent}
          onRemove={onRemoveRecent}
          onClear={onClearRecents}
          onClose={closeRecents}
          toggleRef={recentsButton}
        />
      )}
    </div>
  );
});
