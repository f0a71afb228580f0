// The documents' files: edit mode and the unsaved copies, saving in place,
// reading the active document again after a change on disk, renaming, and
// moving to the trash.

import { deleteFileToTrash, renameFile, writeFile, type DocumentText } from '../../base/bridge';
import { nameOf } from '../../base/paths';
import { shownName } from '../../base/shownNames';
import { flushPendingEdits } from '../../base/pendingEdits';
import { topLineShown } from '../../base/readingLine';
import { readContent } from '../../viewers/content';
import { recordOf } from '../../viewers/registry';
import { saveExpandedDirs } from '../expanded';
import * as edits from '../slices/edits';
import * as tabOps from '../slices/tabs';
import * as tree from '../slices/tree';
import { ask, showError, tabsState, texts, type FlowContext } from './context';
import { refreshTree, removeRecent } from './folder';
import { closeTab } from './tabs';

/**
 * Switches the active tab between view and edit, keeping the reader's place:
 * the line at the top of what shows it now is where the other starts. Kinds
 * that cannot be edited stay in view; a document of a kind that is edited but
 * that cannot be (loaded in part, not UTF-8) stays too, and the banner says
 * why, as the edit button's title does.
 */
export function setMode(ctx: FlowContext, mode: 'view' | 'edit'): void {
  const refused = mode === 'edit' ? edits.editRefusedForActive(tabsState(ctx)) : null;
  if (refused !== null) {
    showError(ctx, refused);
    return;
  }
  ctx.set(edits.setMode(tabsState(ctx), mode, topLineShown()));
}

/** The editor's report of the whole text of its document (the active one unless it names `path`). */
export function onEditorChange(ctx: FlowContext, text: string, path?: string): void {
  ctx.set(edits.editorChanged(tabsState(ctx), text, path));
}

/**
 * Writes the active document's unsaved copy in place. The editor stays usable
 * while the write is under way; what is typed meanwhile stays as the copy. A
 * failed or refused write shows its error and leaves the copy and the mark as
 * they were. Saves of one document run one after another, so that each is
 * planned from the file the one before it left.
 */
export async function saveActive(ctx: FlowContext): Promise<void> {
  flushPendingEdits();
  const path = ctx.get().activePath;
  if (path === null) return;
  const { saving } = ctx.held;
  const save = (saving.get(path) ?? Promise.resolve())
    .then(() => saveDocument(ctx, path))
    .catch((error: unknown) => showError(ctx, error));
  saving.set(path, save);
  await save;
  if (saving.get(path) === save) saving.delete(path);
}

/** A file changed on disk since its copy was started is written only after Yes; No keeps the copy. */
async function saveDocument(ctx: FlowContext, path: string): Promise<void> {
  const plan = edits.planSave(tabsState(ctx), path);
  if (plan === null) return;
  if ('refused' in plan) {
    showError(ctx, plan.refused);
    return;
  }
  let identity: string | null;
  try {
    identity = await writeFile(plan.path, plan.written, plan.expected);
  } catch (error) {
    if (!edits.changedOnDisk(error)) {
      showError(ctx, error);
      return;
    }
    const t = texts(ctx);
    if (!(await ask(t.dialog.fileChangedMessage, t.dialog.fileChangedTitle))) return;
    try {
      identity = await writeFile(plan.path, plan.written, null);
    } catch (again) {
      showError(ctx, again);
      return;
    }
  }
  ctx.set(edits.saved(tabsState(ctx), plan, identity));
}

/** The document at `path` was read again after a change on disk. */
export function contentReloaded(ctx: FlowContext, path: string, content: string): void {
  ctx.set(edits.contentReloaded(tabsState(ctx), path, content));
}

/**
 * Reads the active document again after a change in its folder. Reads of one
 * document never overlap: a reload asked for while one runs waits for it,
 * whose answer, older than the wanted one, is dropped.
 */
export async function reloadActiveFile(ctx: FlowContext): Promise<void> {
  const path = ctx.get().activePath;
  if (path === null) return;
  const { content } = recordOf(path);
  if (content === 'none') {
    ctx.set({ imageVersion: ctx.get().imageVersion + 1 });
    return;
  }
  const { reloading } = ctx.held;
  if (reloading.has(path)) {
    reloading.set(path, true);
    return;
  }
  try {
    for (;;) {
      reloading.set(path, false);
      let loaded: DocumentText | null = null;
      let failure: unknown = null;
      try {
        loaded = await readContent(
          path,
          () => ctx.get().lang,
          () => ctx.set({ tabs: tabOps.showArriving(ctx.get().tabs, path) }),
        );
      } catch (error) {
        failure = error;
      }
      if (reloading.get(path) === true) continue;
      if (loaded !== null) {
        ctx.set({ tabs: tabOps.storeContent(ctx.get().tabs, path, loaded) });
        // An unsaved copy without a mark still holds the old text: it goes, so
        // that the view shows the change and no later save writes it back.
        contentReloaded(ctx, path, loaded.text);
      } else if (content === 'text' && failure !== null) showError(ctx, tree.goneMessage(path));
      return;
    }
  } finally {
    reloading.delete(path);
  }
}

/** Moves a file to the trash after asking, closing its tab (which may ask again). */
export async function deletePath(ctx: FlowContext, path: string): Promise<void> {
  const t = texts(ctx);
  if (!(await ask(t.dialog.deleteMessage(shownName(nameOf(path))), t.dialog.deleteTitle))) return;
  try {
    await deleteFileToTrash(path);
  } catch (error) {
    showError(ctx, error);
    return;
  }
  // The tab's own question is not waited for: the file is in the trash already.
  if (ctx.get().tabs.some((tab) => tab.path === path)) void closeTab(ctx, path);
  removeRecent(ctx, path);
  await refreshTree(ctx);
}

/**
 * Renames a file or folder within its folder and moves everything that refers
 * to it. A tab left open on the new path (its file was removed outside) goes;
 * when it holds unsaved changes, the user is asked first. The watch follows
 * the active document when it moves: the watcher of a folder that moved has
 * ended.
 */
export async function renamePath(ctx: FlowContext, path: string, name: string): Promise<void> {
  const newPath = tree.renamedPath(path, name);
  if (newPath === path) return;
  if (tabOps.renameDropsUnsaved(tabsState(ctx), path, newPath)) {
    const t = texts(ctx);
    if (!(await ask(t.dialog.closeTabMessage, t.dialog.closeTabTitle))) return;
  }
  try {
    await renameFile(path, newPath);
  } catch (error) {
    showError(ctx, error);
    return;
  }
  const before = ctx.get().activePath;
  const { state, expandedChanged } = tree.renameReferences(ctx.get(), path, newPath);
  const root = ctx.get().treeRoot;
  if (expandedChanged && root !== null) saveExpandedDirs(root, state.expandedDirs);
  ctx.held.loads = tabOps.renameLoads(ctx.held.loads, path, newPath);
  const moved = state.activePath !== null && state.activePath !== before;
  ctx.apply({ state, effects: moved ? [{ type: 'watch', path: state.activePath! }] : [] });
  removeRecent(ctx, path);
  await refreshTree(ctx);
}
