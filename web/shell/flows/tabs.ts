// The life of a tab: loading its content, opening, selecting, closing one or
// all (asking first about unsaved copies), reopening, cycling, and the scroll
// offset it keeps for its next view.

import type { DocumentText } from '../../base/bridge';
import { flushPendingEdits } from '../../base/pendingEdits';
import { readContent } from '../../viewers/content';
import { takeReadAhead } from '../firstDocument';
import * as tabOps from '../slices/tabs';
import { applyTabs, ask, showError, tabsState, texts, type FlowContext } from './context';

/**
 * Fills the content of the tab of `path`; a failed read shows the error and
 * removes the tab. When the file is renamed meanwhile, the content fills the
 * renamed tab, and a read that failed because the file had moved is made
 * again at its new path.
 */
export async function loadTabContent(ctx: FlowContext, path: string): Promise<void> {
  const { held } = ctx;
  const id = held.nextLoad++;
  held.loads = new Map(held.loads).set(id, path);
  let loaded: DocumentText | null = null;
  let failure: unknown = null;
  try {
    // The first document may have been read while the page started.
    // An office document shows its first pages as soon as they are converted.
    const arriving = () => ctx.set({ tabs: tabOps.showArriving(ctx.get().tabs, held.loads.get(id) ?? path) });
    loaded = await (takeReadAhead(path) ?? readContent(path, () => ctx.get().lang, arriving));
  } catch (error) {
    failure = error;
  }
  const landing = held.loads.get(id) ?? path;
  const loads = new Map(held.loads);
  loads.delete(id);
  held.loads = loads;
  if (loaded !== null) {
    ctx.set({ tabs: tabOps.storeContent(ctx.get().tabs, landing, loaded) });
  } else if (landing !== path && ctx.get().tabs.some((tab) => tab.path === landing)) {
    await loadTabContent(ctx, landing);
  } else {
    showError(ctx, failure);
    applyTabs(ctx, tabOps.removeTab(tabsState(ctx), landing));
  }
}

/** Opens `path` in a tab, ignoring a request for a path that is being opened. */
export async function openTabOnce(
  ctx: FlowContext,
  path: string,
  opts: { replaceCurrent?: boolean } = {},
): Promise<void> {
  const { openingPaths } = ctx.held;
  if (openingPaths.has(path)) return;
  openingPaths.add(path);
  try {
    applyTabs(ctx, tabOps.openTab(tabsState(ctx), path, opts.replaceCurrent ?? false, ctx.now()));
  } finally {
    openingPaths.delete(path);
  }
}

export function selectTab(ctx: FlowContext, path: string): void {
  applyTabs(ctx, tabOps.selectTab(tabsState(ctx), path, ctx.now()));
}

export async function closeTab(ctx: FlowContext, path: string): Promise<void> {
  flushPendingEdits();
  if (tabOps.closeNeedsQuestion(tabsState(ctx), path)) {
    const t = texts(ctx);
    if (!(await ask(t.dialog.closeTabMessage, t.dialog.closeTabTitle))) return;
  }
  applyTabs(ctx, tabOps.closeTab(tabsState(ctx), path));
}

export async function closeAllTabs(ctx: FlowContext): Promise<void> {
  // The count is taken again after each answer: should more copies have become
  // unsaved while the question was open, they are asked about too.
  let agreed = 0;
  for (;;) {
    flushPendingEdits();
    const state = tabsState(ctx);
    if (state.tabs.length === 0) return;
    const count = tabOps.unsavedCopyCount(state);
    if (count <= agreed) break;
    const t = texts(ctx);
    if (!(await ask(t.dialog.closeAllMessage(count), t.dialog.closeAllTitle))) return;
    agreed = count;
  }
  ctx.set(tabOps.closeAllTabs(tabsState(ctx)));
}

export function reopenClosedTab(ctx: FlowContext): void {
  const { state, path } = tabOps.reopenClosedTab(tabsState(ctx));
  ctx.set({ closedTabs: state.closedTabs });
  if (path !== null) void openTabOnce(ctx, path);
}

export function cycleTab(ctx: FlowContext, step: 1 | -1): void {
  applyTabs(ctx, tabOps.cycleTab(tabsState(ctx), step));
}

/** Keeps the view's scroll offset in the tab that is active now, for its next view. */
export function saveTabScroll(ctx: FlowContext, offset: number): void {
  if (!Number.isFinite(offset)) return;
  const { activePath, tabs } = ctx.get();
  ctx.set({ tabs: tabOps.setTabScroll(tabs, activePath, Math.max(0, offset)) });
}
