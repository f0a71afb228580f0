// The unsaved copies of documents and their marks, as pure transitions over the
// tab state (the copies and marks live beside the tabs, which the tab
// operations also clear and count).
//
// The editor holds its text with "\n" line ends only. A copy is therefore
// compared with the content after its line ends are made "\n" too, and a save
// writes the copy back with the document's own separator, so a file with
// "\r\n" line ends keeps them.
//
// A save never corrupts the file it writes: a copy is not written over a file
// the program holds only the start of, or whose bytes are not UTF-8 (its
// content is not the file's text); a file that begins with a byte-order mark
// keeps it; and a copy is written unasked only over the file it was started
// from (the identity of the file then, `copyBases`): a file changed or replaced
// on disk since is written only after the user agrees.

import type { InterruptedSave } from '../../base/bridge';
import { copyDiffers, lineSeparatorOf } from '../../base/lineEnds';
import { recordOf } from '../../viewers/registry';
import { editRefusal, setTabMode, type Tab, type TabsState } from './tabs';

/** The editor's font size in px: the layout's size at the zoom, a half rounding up. */
export function editorFontSize(size: number, zoom: number): number {
  // The product of two decimals can land a hair under a half (15 × 0.5 is exact,
  // 15 × 1.1 is not); a small tolerance keeps halves rounding up.
  return Math.floor(size * zoom + 0.5 + 1e-9);
}

function withMark(marks: ReadonlySet<string>, path: string, marked: boolean): ReadonlySet<string> {
  if (marks.has(path) === marked) return marks;
  const next = new Set(marks);
  if (marked) next.add(path);
  else next.delete(path);
  return next;
}

function without<V>(map: ReadonlyMap<string, V>, path: string): ReadonlyMap<string, V> {
  if (!map.has(path)) return map;
  const next = new Map(map);
  next.delete(path);
  return next;
}

function withBase(bases: ReadonlyMap<string, string | null>, path: string, base: string | null): ReadonlyMap<string, string | null> {
  if (bases.has(path) && bases.get(path) === base) return bases;
  return new Map(bases).set(path, base);
}

/** The error record that says why the tab cannot be edited; null when it can. */
export function editRefusedError(tab: Pick<Tab, 'cut' | 'notUtf8'>): { code: 'editCut' | 'editNotUtf8' } | null {
  const refusal = editRefusal(tab);
  return refusal === null ? null : { code: refusal === 'cut' ? 'editCut' : 'editNotUtf8' };
}

/**
 * Why the active document, of a kind that is edited, cannot go to edit mode
 * (only the start of its file is loaded, or it is not UTF-8); null when it can
 * or when there is nothing to say.
 */
export function editRefusedForActive(state: TabsState): { code: 'editCut' | 'editNotUtf8' } | null {
  const path = state.activePath;
  if (path === null || !recordOf(path).editable) return null;
  const tab = state.tabs.find((t) => t.path === path);
  return tab === undefined ? null : editRefusedError(tab);
}

/** Puts the active tab in `mode`; documents that cannot be edited stay as they are. */
export function setMode(state: TabsState, mode: Tab['mode'], readingLine: number | null = null): TabsState {
  const path = state.activePath;
  if (path === null || !recordOf(path).editable) return state;
  const tabs = setTabMode(state.tabs, path, mode, readingLine);
  return tabs === state.tabs ? state : { ...state, tabs };
}

/**
 * The editor reported `text`, for the active document unless it names its
 * `path` (a report held back by the editor may arrive after another tab has
 * become active): it becomes the copy, and the mark follows whether the copy
 * differs from the tab's content. A new copy starts from the file the content
 * was read from; so does a copy that holds the content again, since writing it
 * over that file loses nothing.
 */
export function editorChanged(state: TabsState, text: string, path: string | null = state.activePath): TabsState {
  if (path === null) return state;
  const editBuffers = new Map(state.editBuffers);
  editBuffers.set(path, text);
  const isNew = !state.editBuffers.has(path);
  const tab = state.tabs.find((t) => t.path === path);
  if (tab === undefined) {
    return { ...state, editBuffers, copyBases: isNew ? withBase(state.copyBases, path, null) : state.copyBases };
  }
  const changed = copyDiffers(text, tab.content);
  return {
    ...state,
    editBuffers,
    copyBases: isNew || !changed ? withBase(state.copyBases, path, tab.identity) : state.copyBases,
    modifiedPaths: withMark(state.modifiedPaths, path, changed),
  };
}

/** What a save of a document writes: its copy, with the document's own line ends. */
export interface SavePlan {
  path: string;
  /** The copy as it was when the save began. */
  copy: string;
  /** The text saved, which becomes the content: the copy with its line ends made the document's separator. */
  text: string;
  /** What the file receives: the text, after the byte-order mark the file began with. */
  written: string;
  /**
   * The identity the file must still have to be written unasked: the one the
   * copy was started from. A copy whose start is not known is sent with an
   * identity no file has, so that its save asks.
   */
  expected: string;
}

/** A save that must not be made, with the error record that says why. */
export interface SaveRefusal {
  refused: { code: 'saveCut' | 'saveNotUtf8' };
}

/**
 * The save due for the document of `path` (the active one by default); null
 * without its tab or a copy, or while the tab's content is not loaded (the
 * file's line ends and byte-order mark are not known yet); a refusal when the
 * tab's content is not the whole text of its file (only its start, or bytes
 * that are not UTF-8), unless the copy is the text of a save of its own that
 * was cut short.
 */
export function planSave(state: TabsState, path: string | null = state.activePath): SavePlan | SaveRefusal | null {
  const tab = path === null ? undefined : state.tabs.find((t) => t.path === path);
  if (tab === undefined || tab.content === null) return null;
  const copy = state.editBuffers.get(tab.path);
  if (copy === undefined) return null;
  const refusal = tab.interruptedSave ? null : editRefusal(tab);
  if (refusal !== null) return { refused: { code: refusal === 'cut' ? 'saveCut' : 'saveNotUtf8' } };
  const separator = lineSeparatorOf(tab.content ?? '');
  const text = separator === '\n' ? copy : copy.replace(/\n/g, separator);
  return {
    path: tab.path,
    copy,
    text,
    written: tab.bom ? '\uFEFF' + text : text,
    expected: state.copyBases.get(tab.path) ?? '',
  };
}

/** Whether a write was refused because its file changed on disk since the copy was started. */
export function changedOnDisk(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { code?: unknown }).code === 'fileChanged';
}

/**
 * The save of `plan` succeeded, leaving the file with `identity`: the written
 * text becomes the tab's content, read from that file. The copy goes only if it
 * is still the one that was written; text typed while the write was under way
 * stays as the copy, marked against the new content and started from the file
 * as written.
 */
export function saved(state: TabsState, plan: SavePlan, identity: string | null = null): TabsState {
  const { path } = plan;
  const tabs = state.tabs.map((tab): Tab => {
    if (tab.path !== path) return tab;
    // The file is whole again: what the save wrote.
    const { interruptedSave: _done, ...rest } = tab;
    return { ...rest, content: plan.text, identity };
  });
  const copy = state.editBuffers.get(path);
  if (copy === undefined || copy === plan.copy) {
    return {
      ...state,
      tabs,
      editBuffers: without(state.editBuffers, path),
      copyBases: without(state.copyBases, path),
      modifiedPaths: withMark(state.modifiedPaths, path, false),
    };
  }
  return {
    ...state,
    tabs,
    copyBases: withBase(state.copyBases, path, identity),
    modifiedPaths: withMark(state.modifiedPaths, path, copyDiffers(copy, plan.text)),
  };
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
  if (state.modifiedPaths.has(path)) return { ...state, tabs };
  return { ...state, tabs, editBuffers: without(state.editBuffers, path), copyBases: without(state.copyBases, path) };
}

/**
 * The editor's copy of a text as a save wrote it: without the byte-order mark
 * the save put first, with "\n" line ends (the editor holds no other, and a
 * save writes each "\n" as the document's separator).
 */
export function copyOfWritten(written: string): string {
  return (written.startsWith('\uFEFF') ? written.slice(1) : written).replace(/\r\n?/g, '\n');
}

/**
 * Saves cut short come back as unsaved copies of their documents (whose tabs
 * are open): each copy marked, started from the file as the save left it, so
 * that saving it again asks nothing unless the file has changed since.
 */
export function interruptedSavesRestored(state: TabsState, saves: readonly InterruptedSave[]): TabsState {
  const editBuffers = new Map(state.editBuffers);
  const copyBases = new Map(state.copyBases);
  const modifiedPaths = new Set(state.modifiedPaths);
  const restored = new Set<string>();
  for (const { path, content, identity } of saves) {
    editBuffers.set(path, copyOfWritten(content));
    copyBases.set(path, identity);
    modifiedPaths.add(path);
    restored.add(path);
  }
  const tabs = state.tabs.map((tab): Tab => (restored.has(tab.path) ? { ...tab, interruptedSave: true } : tab));
  return { ...state, tabs, editBuffers, copyBases, modifiedPaths };
}
