// The list of open files at the bottom of the outline panel.

import { memo, useLayoutEffect, useRef, type PointerEvent as ReactPointerEvent } from 'react';
import { hasTextSelection } from '../base/chrome';
import { useI18n } from '../base/i18n';
import { shownName, shownPath } from '../base/shownNames';
import { CrossIcon } from './icons';
import { entryStart, scrollToShow, useListWindow, type Track } from '../base/listWindow';
import type { TabStripEntry } from './TabBar';

/** The height of one entry (the style sheet's .panel-tab), in pixels. */
export const PANEL_TAB_HEIGHT = 28;

export interface PanelTabsProps {
  tabs: TabStripEntry[];
  activePath: string | null;
  onSelect: (path: string) => void;
  onClose: (path: string) => void;
  onCloseAll: () => void;
  height: number;
  onResizeStart: (event: ReactPointerEvent<HTMLElement>) => void;
  /** The start-up restore runs: an empty list says nothing yet. */
  starting?: boolean;
}

export const PanelTabs = memo(function PanelTabs({
  tabs,
  activePath,
  onSelect,
  onClose,
  onCloseAll,
  height,
  onResizeStart,
  starting = false,
}: PanelTabsProps) {
  const { t } = useI18n();
  const listRef = useRef<HTMLDivElement>(null);
  const track: Track = { count: tabs.length, pitch: PANEL_TAB_HEIGHT, lead: 0 };
  const { span, follow } = useListWindow(listRef, 'y', track);
  const hasTabs = tabs.length > 0;

  // The entry of the newly active document is brought into the list's view,
  // moving the list the least; the list alone scrolls, never the panel.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list || activePath === null) return;
    const index = tabs.findIndex((tab) => tab.path === activePath);
    if (index < 0) return;
    scrollToShow(list, 'y', entryStart(track, index), PANEL_TAB_HEIGHT);
    follow();
    // Only a change of the active document (or the list's first showing) moves
    // the view: closing other entries leaves it where the user scrolled it.
  }, [activePath, hasTabs]);

  return (
    <div className="panel-tabs" style={{ height }}>
      <div className="resize-handle-h" onPointerDown={onResizeStart} />
      <div className="panel-tabs-header">
        <span className="panel-tabs-title">{t.panelTabs.title}</span>
        {tabs.length > 0 && (
          <button type="button" className="panel-tabs-close-all" onClick={() => onCloseAll()}>
            {t.panelTabs.closeAll}
          </button>
        )}
      </div>
      {tabs.length === 0 ? (
        <div className="panel-tabs-empty">{starting ? '' : t.panelTabs.empty}</div>
      ) : (
        <div className="panel-tabs-list" ref={listRef}>
          {span.first > 0 && <div aria-hidden="true" style={{ height: span.first * PANEL_TAB_HEIGHT }} />}
          {tabs.slice(span.first, span.end).map((tab) => (
            <div
              key={tab.path}
              className={tab.path === activePath ? 'panel-tab active' : 'panel-tab'}
              title={shownPath(tab.path)}
              onClick={() => {
                // The list's text can be selected; the release that ends a
                // selection is not a choice of this entry.
                if (!hasTextSelection()) onSelect(tab.path);
              }}
            >
              <span className="panel-tab-name">{shownName(tab.name)}</span>
              {tab.modified && (
                <span className="panel-tab-modified" title={t.panelTabs.modified}>
                  ●
                </span>
              )}
              <button
                type="button"
                className="panel-tab-close"
                title={t.panelTabs.close}
                aria-label={t.panelTabs.close}
                onClick={(event) => {
                  event.stopPropagation();
                  onClose(tab.path);
                }}
              >
                <CrossIcon size={12} />
              </button>
            </div>
          ))}
          {span.end < tabs.length && <div aria-hidden="true" style={{ height: (tabs.length - span.end) * PANEL_TAB_HEIGHT }} />}
        </div>
      )}
    </div>
  );
});
