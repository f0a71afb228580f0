// Long lists (the tab strip, the open-files list, the folder tree, the
// outline) draw only the entries near their view. Every entry of such a list
// has the same size, so which entries are on screen, and where an entry lies,
// is arithmetic: the thousands of documents the system can hand over at once
// stay open as tabs, and a filter matching most of a large folder lists it,
// while the page lays out a screenful of them. The list keeps its full length
// with spacers around the entries drawn.

import { useCallback, useLayoutEffect, useState, type RefObject } from 'react';

/** From this many entries on, a list draws only the entries near its view; below it, all. */
export const WINDOW_FROM = 100;
/** Entries drawn beyond each edge of the view, so that a short scroll shows no gap. */
export const OVERSCAN = 10;

/** How a list is drawn by `useListWindow`; every field has a default. */
export interface WindowShape {
  /** From this many entries on, only those near the view are drawn (default WINDOW_FROM). */
  from?: number;
  /** Entries drawn beyond each edge of the view (default OVERSCAN). */
  overscan?: number;
  /**
   * When the list does not scroll itself but lies in a scrolling ancestor
   * among other content: the ancestor's selector, found with `closest` (the
   * list's parent when none matches). Offsets are then measured from where
   * the list element begins.
   */
  scroller?: string;
}
/** The view's length assumed until the list has been measured. */
export const UNMEASURED_VIEW = 2000;

/** The entries drawn: indices `first` up to, not including, `end`. */
export interface Span {
  first: number;
  end: number;
}

/** Where the entries lie along the list: `lead` before the first, one each `pitch`. */
export interface Track {
  count: number;
  pitch: number;
  lead: number;
}

/** The entries that lie within the view [offset, offset + view), with `overscan` more on each side. */
export function visibleSpan(track: Track, offset: number, view: number, overscan: number = OVERSCAN): Span {
  const { count, pitch, lead } = track;
  if (count <= 0 || pitch <= 0) return { first: 0, end: 0 };
  const from = Math.floor((offset - lead) / pitch) - overscan;
  const to = Math.ceil((offset + Math.max(0, view) - lead) / pitch) + overscan;
  const first = Math.min(count, Math.max(0, from));
  return { first, end: Math.min(count, Math.max(first, to)) };
}

/**
 * The scroll offset that brings [start, start + size) into the view
 * [offset, offset + view) with the least movement: unchanged when it is in
 * view, else its near edge at the view's near edge; an entry longer than the
 * view shows its start.
 */
export function nearestOffset(start: number, size: number, offset: number, view: number): number {
  if (start < offset || size > view) return start;
  if (start + size > offset + view) return start + size - view;
  return offset;
}

/** The offset at which entry `index` starts. */
export function entryStart(track: Track, index: number): number {
  return track.lead + index * track.pitch;
}

export type Axis = 'x' | 'y';

function offsetOf(element: HTMLElement, axis: Axis): number {
  return axis === 'x' ? element.scrollLeft : element.scrollTop;
}

function viewOf(element: HTMLElement, axis: Axis): number {
  return axis === 'x' ? element.clientWidth : element.clientHeight;
}

/** The element that scrolls the list `list` of shape `shape`. */
function scrollerOf(list: HTMLElement, shape: WindowShape): HTMLElement | null {
  if (shape.scroller === undefined) return list;
  return list.closest<HTMLElement>(shape.scroller) ?? list.parentElement;
}

/** How far the view of `scroller` begins past the start of `list`, along `axis`. */
function offsetWithin(list: HTMLElement, scroller: HTMLElement, axis: Axis): number {
  if (scroller === list) return offsetOf(list, axis);
  const from = scroller.getBoundingClientRect();
  const to = list.getBoundingClientRect();
  return axis === 'x' ? from.left - to.left : from.top - to.top;
}

/**
 * The span of entries to draw of the list `ref`: every entry while the list
 * is shorter than the shape's `from`, else those near the view, followed as
 * the list (or its scrolling ancestor) scrolls or changes size. `follow`
 * reads the offset again at once (after the list has been scrolled by its
 * owner), so that the entries there are drawn before the next paint.
 */
export function useListWindow(
  ref: RefObject<HTMLElement | null>,
  axis: Axis,
  track: Track,
  shape: WindowShape = {},
): { span: Span; windowed: boolean; follow: () => void } {
  const windowed = track.count >= (shape.from ?? WINDOW_FROM);
  const [place, setPlace] = useState({ offset: 0, view: UNMEASURED_VIEW });
  const scrollerSelector = shape.scroller;

  const follow = useCallback(() => {
    const list = ref.current;
    const scroller = list && scrollerOf(list, { scroller: scrollerSelector });
    if (!list || !scroller) return;
    const offset = offsetWithin(list, scroller, axis);
    const view = viewOf(scroller, axis) || UNMEASURED_VIEW;
    setPlace((old) => (old.offset === offset && old.view === view ? old : { offset, view }));
  }, [ref, axis, scrollerSelector]);

  useLayoutEffect(() => {
    const list = ref.current;
    const scroller = list && scrollerOf(list, { scroller: scrollerSelector });
    if (!windowed || !scroller) return;
    follow();
    scroller.addEventListener('scroll', follow, { passive: true });
    const resize = typeof ResizeObserver === 'function' ? new ResizeObserver(follow) : null;
    resize?.observe(scroller);
    window.addEventListener('resize', follow);
    return () => {
      scroller.removeEventListener('scroll', follow);
      resize?.disconnect();
      window.removeEventListener('resize', follow);
    };
  }, [ref, windowed, follow, scrollerSelector]);

  // Entries coming or going above a list within other content move it in its ancestor.
  useLayoutEffect(() => {
    if (windowed && scrollerSelector !== undefined) follow();
  }, [windowed, follow, scrollerSelector, track.count]);

  if (!windowed) return { span: { first: 0, end: track.count }, windowed, follow };
  return { span: visibleSpan(track, place.offset, place.view, shape.overscan ?? OVERSCAN), windowed, follow };
}

/** Scrolls `element` along `axis` so that [start, start + size) is in view, moving it the least. */
export function scrollToShow(element: HTMLElement, axis: Axis, start: number, size: number): void {
  const offset = offsetOf(element, axis);
  const target = nearestOffset(start, size, offset, viewOf(element, axis));
  if (target === offset) return;
  if (axis === 'x') element.scrollLeft = target;
  else element.scrollTop = target;
}
