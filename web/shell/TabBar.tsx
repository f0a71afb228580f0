// The strip of open documents above the document area.

import { memo, useEffect, useLayoutEffect, useRef, type MouseEvent } from 'react';
import { useI18n } from '../base/i18n';
import { shownName, shownPath } from '../base/shownNames';
import { ChevronLeftIcon, ChevronRightIcon, CrossIcon } from './icons';
import { entryStart, scrollToShow, useListWindow, type Track } from '../base/listWindow';

/** One entry of the tab strip and of the open-files list. */
export interface TabStripEntry {
  path: string;
  name: string;
  modified: boolean;
}

export interface TabBarProps {
  tabs: TabStripEntry[];
  activePath: string | null;
  onSelect: (path: string) => void;
  onClose: (path: string) => void;
}

/** Share of the strip's visible width that one scroll button moves it by. */
const SCROLL_STEP = 0.8;
const MIDDLE_BUTTON = 1;
// A strip of many tabs has every tab at its narrowest (the style sheet's
// .tab min-width, and the strip's gap and left padding): a long strip draws
// only the tabs near its view, each at that width.
const TAB_WIDTH = 120;
const TAB_GAP = 2;
const STRIP_PADDING = 6;

export const TabBar = memo(function TabBar({ tabs, activePath, onSelect, onClose }: TabBarProps) {
  const { t } = useI18n();
  const stripRef = useRef<HTMLDivElement>(null);
  const shown = tabs.length > 0;
  const track: Track = { count: tabs.length, pitch: TAB_WIDTH + TAB_GAP, lead: STRIP_PADDING };
  const { span, windowed, follow } = useListWindow(stripRef, 'x', track);

  // A vertical wheel turn scrolls an overflowing strip sideways. React's own
  // wheel handlers are passive, so the page's scroll can only be taken from a
  // listener added here.
  useEffect(() => {
    const strip = stripRef.current;
    if (!shown || !strip) return;
    const onWheel = (event: WheelEvent) => {
      if (event.deltaX !== 0 || strip.scrollWidth <= strip.clientWidth) return;
      event.preventDefault();
      strip.scrollLeft += event.deltaY;
    };
    strip.addEventListener('wheel', onWheel, { passive: false });
    return () => strip.removeEventListener('wheel', onWheel);
  }, [shown]);

  useLayoutEffect(() => {
    const strip = stripRef.current;
    if (!strip) return;
    if (windowed) {
      const index = tabs.findIndex((tab) => tab.path === activePath);
      if (index < 0) return;
      scrollToShow(strip, 'x', entryStart(track, index), TAB_WIDTH);
      follow();
      return;
    }
    const active = strip.querySelector<HTMLElement>('.tab.active');
    active?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [activePath, tabs, windowed, follow]);

  if (!shown) return null;

  const scrollBy = (direction: 1 | -1) => {
    const strip = stripRef.current;
    if (!strip) return;
    const left = direction * SCROLL_STEP * strip.clientWidth;
    if (typeof strip.scrollBy === 'function') strip.scrollBy({ left, behavior: 'smooth' });
    else strip.scrollLeft += left;
  };

  return (
    <div className="tabbar-wrap">
      <button
        type="button"
        className="tab-scroll-btn"
        title={t.tabBar.scrollLeft}
        aria-label={t.tabBar.scrollLeft}
        onClick={() => scrollBy(-1)}
      >
        <ChevronLeftIcon size={15} />
      </button>
      <div className={windowed ? 'tabbar windowed' : 'tabbar'} ref={stripRef} role="tablist">
        {span.first > 0 && <Spacer length={span.first * track.pitch - TAB_GAP} />}
        {tabs.slice(span.first, span.end).map((tab) => (
          <Tab
            key={tab.path}
            entry={tab}
            active={tab.path === activePath}
            modifiedTitle={t.tabBar.modified}
            closeTitle={t.tabBar.close}
            onSelect={onSelect}
            onClose={onClose}
          />
        ))}
        {span.end < tabs.length && <Spacer length={(tabs.length - span.end) * track.pitch - TAB_GAP} />}
      </div>
      <button
        type="button"
        className="tab-scroll-btn"
        title={t.tabBar.scrollRight}
        aria-label={t.tabBar.scrollRight}
        onClick={() => scrollBy(1)}
      >
        <ChevronRightIcon size={15} />
      </button>
    </div>
  );
});

/** The room of the tabs not drawn, before or after those that are. */
function Spacer({ length }: { length: number }) {
  return <div className="tab-spacer" aria-hidden="true" style={{ width: length }} />;
}

interface TabProps {
  entry: TabStripEntry;
  active: boolean;
  modifiedTitle: string;
  closeTitle: string;
  onSelect: (path: string) => void;
  onClose: (path: string) => void;
}

function Tab({ entry, active, modifiedTitle, closeTitle, onSelect, onClose }: TabProps) {
  const { path } = entry;
  const onMouseDown = (event: MouseEvent) => {
    if (event.button !== MIDDLE_BUTTON) return;
    // The middle press closes the tab; its default (auto-scroll, pasting the
    // primary selection) must not happen as well.
    event.preventDefault();
    onClose(path);
  };
  const stop = (event: MouseEvent) => event.stopPropagation();
  return (
    <div
      className={active ? 'tab active' : 'tab'}
      role="tab"
      aria-selected={active}
      title={shownPath(path)}
      onClick={() => onSelect(path)}
      onDoubleClick={() => onClose(path)}
      onMouseDown={onMouseDown}
      onAuxClick={(event) => {
        if (event.button === MIDDLE_BUTTON) event.preventDefault();
      }}
    >
      <span className="tab-name">{shownName(entry.name)}</span>
      {entry.modified && (
        <span className="tab-modified" title={modifiedTitle}>
          ●
        </span>
      )}
      <button
        type="button"
        className="tab-close"
        title={closeTitle}
        aria-label={closeTitle}
        onClick={(event) => {
          event.stopPropagation();
          onClose(path);
        }}
        onDoubleClick={stop}
      >
        <CrossIcon size={12} />
      </button>
    </div>
  );
}
