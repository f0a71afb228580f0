// Reaching a file of the open folder without the tree: quick open, and
// stepping the active tab to the next or previous file of the folder.

import type { FileNode } from '../../base/types';
import { flattenFiles, warmQuickOpenResults } from '../../tree/quickOpen';
import * as quickOpen from '../slices/quickOpen';
import type { FlowContext } from './context';
import { openTabOnce } from './tabs';

const QUICK_OPEN_WARM_MS = 300;

/** The files of the open folder, depth first, whatever is expanded or filtered. */
export function fileList(ctx: FlowContext): FileNode[] {
  const { nodes } = ctx.get();
  if (ctx.held.files.nodes !== nodes) ctx.held.files = { nodes, list: flattenFiles(nodes) };
  return ctx.held.files.list;
}

/**
 * Quick open's first list of a large folder costs tens of milliseconds, of a
 * vast one hundreds (the names lower-cased, every file ranked); made a moment
 * after the folder is drawn, a slice at a time, it is ready when quick open is
 * first shown and never held the page meanwhile.
 */
export function warmQuickOpen(ctx: FlowContext): void {
  let warmedNodes: FileNode[] = [];
  ctx.store.subscribe(() => {
    const { nodes } = ctx.get();
    if (nodes === warmedNodes) return;
    warmedNodes = nodes;
    if (nodes.length === 0) return;
    setTimeout(() => {
      const current = () => ctx.get().nodes === nodes;
      if (current()) void warmQuickOpenResults(fileList(ctx), { wanted: current });
    }, QUICK_OPEN_WARM_MS);
  });
}

/** Replaces the active tab by the next (+1) or previous (-1) file of the open folder. */
export function stepFile(ctx: FlowContext, step: 1 | -1): void {
  const target = quickOpen.stepTarget(fileList(ctx), ctx.get().activePath, step);
  if (target !== null) void openTabOnce(ctx, target, { replaceCurrent: true });
}

export function showQuickOpen(ctx: FlowContext): void {
  ctx.set(quickOpen.showQuickOpen(ctx.get(), fileList(ctx).length));
}

export function hideQuickOpen(ctx: FlowContext): void {
  ctx.set(quickOpen.hideQuickOpen(ctx.get()));
}

/** Quick open's choice: the dialog goes, then the file opens (or its tab is selected). */
export function openQuickOpenResult(ctx: FlowContext, path: string): void {
  hideQuickOpen(ctx);
  void openTabOnce(ctx, path);
}
