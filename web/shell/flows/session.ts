// The page's session: the start-up steps after the first render, the restore
// of the last run's workspace, the documents the system hands over or the
// user drops on the window, the window's close request, and the record of
// what is being shown that keeps a document which ends the page's process
// from being shown again at every start.

import { setWindowAlpha, takeInterruptedSaves, takePendingOpenFiles, type InterruptedSave } from '../../base/bridge';
import { EVENT } from '../../base/names';
import { flushPendingEdits } from '../../base/pendingEdits';
import { answerClose, listenUntilStopped, type FileDropPayload } from '../../base/platform';
import { nameOf } from '../../base/paths';
import { shownName } from '../../base/shownNames';
import { rendersUnderWay } from '../../view/renderClient';
import { registerShortcuts } from '../actions';
import { heldBackAtStart, loadCrashRecord, saveCrashRecord } from '../crashRecord';
import { forgetFirstDocument, pathsOf, takeEarlyPendingFiles } from '../firstDocument';
import type { AppController } from '../operations';
import * as edits from '../slices/edits';
import * as folder from '../slices/folder';
import * as tabOps from '../slices/tabs';
import { loadWorkspaceState } from '../workspace';
import { applyTabs, ask, showError, tabsState, texts, type FlowContext } from './context';
import { openFolder, openPath } from './folder';

/**
 * Milliseconds with nothing loading or rendering after which the documents
 * shown count as shown safely and leave the crash record. A document that
 * ends the page's process mostly does so while it is read, rendered or first
 * drawn; this leaves room for what is drawn after the render (diagrams, the
 * first pages of a PDF).
 */
export const SHOWN_SAFELY_MS = 30_000;
/** How often the quiet after a document became shown is looked at. */
const QUIET_CHECK_MS = 1000;

/** The handed-over paths of a take's answer, or none when it failed. */
async function handedOver(take: Promise<unknown>): Promise<string[]> {
  try {
    return pathsOf(await take);
  } catch {
    return [];
  }
}

/**
 * Opens the paths the system handed over as tabs, in their order, the last
 * one active. Only that one is read now; the others are read when shown, so
 * that thousands of paths handed over at once neither block the page nor
 * fill its memory.
 */
export async function openPendingFiles(ctx: FlowContext): Promise<void> {
  const paths = await handedOver(takePendingOpenFiles());
  if (paths.length > 0) applyTabs(ctx, tabOps.openTabs(tabsState(ctx), paths, ctx.now()));
}

/** The saves that were cut short, or none when the question failed. */
async function interruptedSaves(): Promise<InterruptedSave[]> {
  try {
    return await takeInterruptedSaves();
  } catch {
    return [];
  }
}

/**
 * Brings back the saves that were cut short: the tab of each document opens
 * (the last one active) with the text that was being written as its unsaved
 * copy, and the banner says so.
 */
function restoreInterruptedSaves(ctx: FlowContext, saves: readonly InterruptedSave[]): void {
  const paths = saves.map((save) => save.path);
  applyTabs(ctx, tabOps.openTabs(tabsState(ctx), paths, ctx.now()));
  ctx.set(edits.interruptedSavesRestored(tabsState(ctx), saves));
  showError(ctx, { code: 'saveInterrupted', detail: saves.map((save) => shownName(nameOf(save.path))).join(', ') });
}

/**
 * Brings back the last run's folder and tabs, then the saves the last run did
 * not finish, then opens the handed-over files. Only the document shown is
 * read: the restored active tab, or the last handed-over file when there are
 * any. Documents that were being shown when the last page ended abnormally
 * come back as tabs that are not read until shown, and the banner says why.
 */
export async function restoreWorkspaceState(ctx: FlowContext): Promise<void> {
  try {
    const record = loadWorkspaceState();
    ctx.held.workspaceRead = true;
    const stored = loadCrashRecord();
    const heldBack = heldBackAtStart(stored, record.tabs);
    // Named once, at the start after the end they were shown at; those held
    // back from an earlier end stay unread without saying so again.
    const newlyHeldBack = heldBack.filter((path) => stored.showing.includes(path));
    if (record.folder !== null) await openFolder(ctx, record.folder, false, false);
    // What the page entry took already, then what came since; the saves cut
    // short are asked for beside the latter.
    const early = takeEarlyPendingFiles();
    const earlyPaths = early === null ? [] : await handedOver(early);
    const later = handedOver(takePendingOpenFiles());
    const interrupted = interruptedSaves();
    const handed = [...earlyPaths, ...(await later)];
    ctx.apply(folder.restoreTabs(ctx.get(), record, ctx.now(), new Set(heldBack), handed.length === 0));
    // Only now, with the tabs back, does the crash record follow what is shown:
    // until then it keeps the last page's entries, which a crash meanwhile
    // leaves as they are.
    const crash = ctx.held.crash;
    crash.record = { showing: [], heldBack };
    crash.read = true;
    saveCrashRecord(crash.record);
    followShown(ctx);
    if (newlyHeldBack.length > 0) {
      showError(ctx, { code: 'shownAtCrash', detail: newlyHeldBack.map((path) => shownName(nameOf(path))).join(', ') });
    }
    const saves = await interrupted;
    if (saves.length > 0) restoreInterruptedSaves(ctx, saves);
    if (handed.length > 0) applyTabs(ctx, tabOps.openTabs(tabsState(ctx), handed, ctx.now()));
  } finally {
    forgetFirstDocument();
    ctx.set({ starting: false });
  }
}

/**
 * Follows the shown document into the crash record: a document that becomes
 * active joins the documents being shown (and is no longer held back); a tab
 * that is closed is no longer held back. Runs after every change of the state.
 */
function followShown(ctx: FlowContext): void {
  const crash = ctx.held.crash;
  if (!crash.read) return;
  const { activePath, tabs } = ctx.get();
  let { showing, heldBack } = crash.record;
  if (activePath !== crash.active) {
    crash.active = activePath;
    if (activePath !== null) {
      if (!showing.includes(activePath)) showing = [...showing, activePath];
      heldBack = heldBack.filter((path) => path !== activePath);
      crash.busyAt = Date.now();
    }
  }
  if (tabs !== crash.tabs) {
    crash.tabs = tabs;
    if (heldBack.length > 0) {
      const open = new Set(tabs.map((tab) => tab.path));
      if (heldBack.some((path) => !open.has(path))) heldBack = heldBack.filter((path) => open.has(path));
    }
  }
  if (showing === crash.record.showing && heldBack === crash.record.heldBack) return;
  crash.record = { showing, heldBack };
  saveCrashRecord(crash.record);
  watchQuiet(ctx);
}

// Empties the list of documents being shown once nothing has been loading or
// rendering for SHOWN_SAFELY_MS.
function watchQuiet(ctx: FlowContext): void {
  const crash = ctx.held.crash;
  if (crash.timer !== null || crash.record.showing.length === 0) return;
  crash.timer = setInterval(() => {
    const now = Date.now();
    if (ctx.get().tabs.some((tab) => tab.pending) || rendersUnderWay()) crash.busyAt = now;
    if (now - crash.busyAt < SHOWN_SAFELY_MS) return;
    stopQuietWatch(ctx);
    forgetShowing(ctx);
  }, QUIET_CHECK_MS);
}

function stopQuietWatch(ctx: FlowContext): void {
  const crash = ctx.held.crash;
  if (crash.timer !== null) clearInterval(crash.timer);
  crash.timer = null;
}

// Nothing is being shown any more that could have ended the page.
function forgetShowing(ctx: FlowContext): void {
  const crash = ctx.held.crash;
  if (!crash.read || crash.record.showing.length === 0) return;
  crash.record = { ...crash.record, showing: [] };
  saveCrashRecord(crash.record);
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
  // A clean exit: nothing shown now ended the page.
  forgetShowing(ctx);
  await answerClose('close').catch(() => {});
}

/**
 * The program is asked to stop (the system ends the session, a `kill`): a
 * clean end, which asks nothing; unsaved copies go as at any quit.
 */
export async function onEnding(ctx: FlowContext): Promise<void> {
  forgetShowing(ctx);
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
  // The restore reads the crash record before anything follows the shown
  // document into it.
  if (first) void restoreWorkspaceState(ctx);
  const stopFollowing = ctx.store.subscribe(() => followShown(ctx));
  followShown(ctx);
  watchQuiet(ctx);
  // The page going away (the window closed, a reload) is a clean end; a
  // process that dies sends no such event.
  const onPageHide = () => forgetShowing(ctx);
  window.addEventListener('pagehide', onPageHide);
  const stopSignal = listenUntilStopped<unknown>(EVENT.openFileSignal, () => void openPendingFiles(ctx));
  const stopClose = listenUntilStopped<unknown>(EVENT.closeRequested, () => void onCloseRequested(ctx));
  const stopEnding = listenUntilStopped<unknown>(EVENT.ending, () => void onEnding(ctx));
  return () => {
    stopDrops();
    stopShortcuts();
    stopFollowing();
    stopQuietWatch(ctx);
    window.removeEventListener('pagehide', onPageHide);
    stopSignal();
    stopClose();
    stopEnding();
  };
}
