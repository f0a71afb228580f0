// The page's session: the start-up steps after the first render, the restore
// of the last run's workspace, the documents the system hands over or the
// user drops on the window, and the window's close request.

import { setWindowAlpha, takePendingOpenFiles } from '../../base/bridge';
import { EVENT } from '../../base/names';
import { flushPendingEdits } from '../../base/pendingEdits';
import { answerClose, listenUntilStopped, type FileDropPayload } from '../../base/platform';
import { registerShortcuts } from '../actions';
import type { AppController } from '../operations';
import * as folder from '../slices/folder';
import * as tabOps from '../slices/tabs';
import { loadWorkspaceState } from '../workspace';
import { applyTabs, ask, tabsState, texts, type FlowContext } from './context';
import { openFolder, openPath } from './folder';

/**
 * Opens the paths the system handed over as tabs, in their order, the last
 * one active. Only that one is read now; the others are read when shown, so
 * that thousands of paths handed over at once neither block the page nor
 * fill its memory.
 */
export async function openPendingFiles(ctx: FlowContext): Promise<void> {
  let paths: unknown;
  try {
    paths = await takePendingOpenFiles();
  } catch {
    return;
  }
  if (!Array.isArray(paths)) return;
  const wanted = paths.filter((path): path is string => typeof path === 'string' && path !== '');
  if (wanted.length > 0) applyTabs(ctx, tabOps.openTabs(tabsState(ctx), wanted, ctx.now()));
}

/** Brings back the last run's folder and tabs, then opens the handed-over files. */
export async function restoreWorkspaceState(ctx: FlowContext): Promise<void> {
  const record = loadWorkspaceState();
  ctx.held.workspaceRead = true;
  if (record.folder !== null) await openFolder(ctx, record.folder, false, false);
  ctx.apply(folder.restoreTabs(ctx.get(), record, ctx.now()));
  await openPendingFiles(ctx);
}

/** A drop on the window opens its first path (a folder in the tree, else a tab). */
export function onFileDrop(ctx: FlowContext, payload: FileDropPayload | null | undefined): void {
  if (!payload || payload.type !== 'drop' || !Array.isArray(payload.paths)) return;
  const first = payload.paths[0];
  if (typeof first === 'string' && first !== '') void openPath(ctx, first);
}

/**
 * The window is asked to close. With copies that differ from their documents
 * the user is asked first (No keeps the window and every copy); else it
 * closes at once.
 */
export async function onCloseRequested(ctx: FlowContext): Promise<void> {
  flushPendingEdits();
  const count = tabOps.unsavedCopyCount(tabsState(ctx));
  if (count > 0) {
    void answerClose('asking').catch(() => {});
    const t = texts(ctx);
    if (!(await ask(t.dialog.closeAllMessage(count), t.dialog.closeAllTitle))) {
      await answerClose('keep').catch(() => {});
      return;
    }
  }
  await answerClose('close').catch(() => {});
}

/**
 * The start-up steps after the first render that run once for the page: the
 * window opacity and the restore. The listeners are started on every call and
 * stopped by the returned function, so a component that is mounted twice (as
 * React's strict mode does) keeps exactly one of each. The shortcuts act on
 * `app`, the operations made of this context.
 */
export function start(ctx: FlowContext, app: AppController): () => void {
  const first = !ctx.held.startedOnce;
  ctx.held.startedOnce = true;
  if (first) {
    setWindowAlpha(ctx.get().windowAlpha).catch(() => {
      // Opacity is a nicety; the window stays as it is.
    });
  }
  const stopDrops = listenUntilStopped<FileDropPayload>(EVENT.fileDrop, (payload) => onFileDrop(ctx, payload));
  const stopShortcuts = registerShortcuts(app);
  if (first) void restoreWorkspaceState(ctx);
  const stopSignal = listenUntilStopped<unknown>(EVENT.openFileSignal, () => void openPendingFiles(ctx));
  const stopClose = listenUntilStopped<unknown>(EVENT.closeRequested, () => void onCloseRequested(ctx));
  return () => {
    stopDrops();
    stopShortcuts();
    stopSignal();
    stopClose();
  };
}
