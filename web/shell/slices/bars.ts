// The bars and dialogs over the document (quick open, settings, go to line,
// search) and what the view reports back (the outline), with the filters.

import type { GoToLineTarget, OutlineItem } from '../../view/types';
import { recordOf } from '../../viewers/registry';

export interface BarsSlice {
  quickOpenVisible: boolean;
  settingsVisible: boolean;
  goToLineVisible: boolean;
  searchVisible: boolean;
  gotoLine: GoToLineTarget | null;
  /** Change counter of pictures, which their views add to their URLs. */
  imageVersion: number;
  outlineItems: OutlineItem[];
  treeFilter: string;
  outlineFilter: string;
}

export function initialBars(): BarsSlice {
  return {
    quickOpenVisible: false,
    settingsVisible: false,
    goToLineVisible: false,
    searchVisible: false,
    gotoLine: null,
    imageVersion: 0,
    outlineItems: [],
    treeFilter: '',
    outlineFilter: '',
  };
}

type Change = Partial<BarsSlice>;

export const openSettings = (): Change => ({ settingsVisible: true });
export const closeSettings = (): Change => ({ settingsVisible: false });

/** Shows the go-to-line bar when the active document has numbered lines. */
export function showGoToLine(state: BarsSlice, hasNumberedLines: boolean): Change {
  return state.goToLineVisible || !hasNumberedLines ? {} : { goToLineVisible: true };
}

/** Asks the view for `line`; every request is new, so the same line can be asked for again. */
export function goToLine(line: number, now: number): Change {
  return Number.isInteger(line) && line >= 1 ? { gotoLine: { line, ts: now } } : {};
}

export function closeGoToLine(state: BarsSlice): Change {
  return state.goToLineVisible ? { goToLineVisible: false } : {};
}

/** Whether the active document can be searched: any but a picture. */
export function canSearch(activePath: string | null): boolean {
  return activePath !== null && recordOf(activePath).kind !== 'image';
}

/** Shows the content search bar when a document that can be searched is active. */
export function showSearch(state: BarsSlice, searchable: boolean): Change {
  return state.searchVisible || !searchable ? {} : { searchVisible: true };
}

export function closeSearch(state: BarsSlice): Change {
  return state.searchVisible ? { searchVisible: false } : {};
}

function sameOutline(a: readonly OutlineItem[], b: readonly OutlineItem[]): boolean {
  return (
    a === b ||
    (a.length === b.length &&
      a.every((item, i) => item.id === b[i].id && item.text === b[i].text && item.level === b[i].level))
  );
}

/** The headings the view reports for the active document; the same list again changes nothing. */
export function setOutlineItems(state: BarsSlice, items: OutlineItem[]): Change {
  return sameOutline(state.outlineItems, items) ? {} : { outlineItems: items };
}

/**
 * Another active document (or none) takes the outline of the one before with
 * it: a view that is not there (loading card, empty state) reports nothing.
 * Returns `patch` with that rule applied.
 */
export function outlineFollowsActivePath<P extends object>(state: BarsSlice & { activePath: string | null }, patch: P): P {
  const change = patch as { activePath?: string | null; outlineItems?: OutlineItem[] };
  if (
    change.activePath !== undefined &&
    change.activePath !== state.activePath &&
    change.outlineItems === undefined &&
    state.outlineItems.length > 0
  ) {
    return { ...patch, outlineItems: [] };
  }
  return patch;
}
