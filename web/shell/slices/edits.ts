// The unsaved copies of documents and their marks, as pure transitions over the
// tab state (the copies and marks live beside the tabs, which the tab
// operations also clear and count).
//
// The editor holds its text with "\n" line ends only. A copy is therefore
// compared with the content after its line ends are made "\n" too, and a save
// writes the copy back with the document's own separator, so a file with
// "\r\n" line ends keeps them.

import { copyDiffers, lineSeparatorOf } from '../../base/lineEnds';
import { recordOf } from '../../viewers/registry';
import { setTabMode, type Tab, type TabsState } from './tabs';

/** The editor's font size in px: the layout's size at the zoom, a half rounding up. */
export function editorFontSize(size: number, zoom: number): number {
  // The product of two decimals can land a hair under a half (15 × 0.5 is exact,
  // 15 × 1.1 is not); a small tolerance keeps halves rounding up.
  return Math.floor(size * zoom + 0.5 + 1e-9);
}

function activeTab(state: TabsState): Tab | undefined {
  return state.activePath === null ? undefined : state.tabs.find((tab) => tab.path === state.activePath);
}

function withMark(marks: ReadonlySet<string>, path: string, marked: boolean): ReadonlySet<string> {
  if (marks.has(path) === marked) return marks;
  const next = new Set(marks);
  if (marked) next.add(path);
  else next.delete(path);
  return next;
}

function withoutCopy(copies: ReadonlyMap<string, string>, path: string): ReadonlyMap<string, string> {
  if (!copies.has(path)) return copies;
  const next = new Map(copies);
  next.delete(path);
  return next;
}

/** Puts the active tab in `mode`; documents that cannot be edited stay as they are. */
export function setMode(state: TabsState, mode: Tab['mode']): TabsState {
  const path = state.activePath;
  if (path === null || !recordOf(path).editable) return state;
  const tabs = setTabMode(state.tabs, path, mode);
  return tabs === state.tabs ? state : { ...state, tabs };
}

/**
 * The editor reported `text`, for the active document unless it names its
 * `path` (a report held back by the editor may arrive after another tab has
 * become active): it becomes the copy, and the mark follows whether the copy
 * differs from the tab's content.
 */
export function editorChanged(state: TabsState, text: string, path: string | null = state.activePath): TabsState {
  if (path === null) return state;
  const editBuffers = new Map(state.editBuffers);
  editBuffers.set(path, text);
  const tab = state.tabs.find((t) => t.path === path);
  if (tab === undefined) return { ...state, editBuffers };
  return { ...state, editBuffers, modifiedPaths: withMark(state.modifiedPaths, path, copyDiffers(text, tab.content)) };
}

/** What a save of the active document writes: its copy, with the document's own line ends. */
export interface SavePlan {
  path: string;
  /** The copy as it was when the save began. */
  copy: string;
  /** The bytes' text: the copy with its line ends made the document's separator. */
  text: string;
}

/** The save due for the active document; null without an active tab or a copy. */
export function planSave(state: TabsState): SavePlan | null {
  const tab = activeTab(state);
  if (tab === undefined) return null;
  const copy = state.editBuffers.get(tab.path);
  if (copy === undefined) return null;
  const separator = lineSeparatorOf(tab.content ?? '');
  return { path: tab.path, copy, text: separator === '\n' ? copy : copy.replace(/\n/g, separator) };
}

/**
 * The save of `plan` succeeded: the written text becomes the tab's content. The
 * copy goes only if it is still the one that was written; text typed while the
 * write was under way stays as the copy, marked against the new content.
 */
export function saved(state: TabsState, plan: SavePlan): TabsState {
  const { path } = plan;
  const tabs = state.tabs.map((tab) => (tab.path === path ? { ...tab, content: plan.text } : tab));
  const copy = state.editBuffers.get(path);
  if (copy === undefined || copy === plan.copy) {
    return { ...state, tabs, editBuffers: withoutCopy(state.editBuffers, path), modifiedPaths: withMark(state.modifiedPaths, path, false) };
  }
  return { ...state, tabs, modifiedPaths: withMark(state.modifiedPaths, path, copyDiffers(copy, plan.text)) };
}

/**
 * The content of `path` was read again after a change on disk. A marked copy
 * keeps priority and is shown and saved as it stands; an unmarked copy holds
 * nothing the user would lose, so it goes and the new content is shown, and a
 * later save cannot write the old text over the change.
 */
export function contentReloaded(state: TabsState, path: string, content: string): TabsState {
  if (!state.tabs.some((tab) => tab.path === path)) return state;
  const tabs = state.tabs.map((tab) => (tab.path === path ? { ...tab, content } : tab));
  const editBuffers = state.modifiedPaths.has(path) ? state.editBuffers : withoutCopy(state.editBuffers, path);
  return { ...state, tabs, editBuffers };
}
