// The list of open files at the bottom of the outline panel.

import { memo, type PointerEvent as ReactPointerEvent } from 'react';
import { hasTextSelection } from '../base/chrome';
import { useI18n } from '../base/i18n';
import { shownName, shownPath } from '../base/shownNames';
import { CrossIcon } from './icons';
import type { TabStripEntry } from './TabBar';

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
        <div className="panel-tabs-list">
          {tabs.map((tab) => (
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
        </div>
      )}
    </div>
  );
});
