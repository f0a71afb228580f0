// The open panels: a chosen file or folder opens; a cancelled panel does nothing.

import { pickFile, pickFolder } from '../../base/bridge';
import { showError, texts, type FlowContext } from './context';
import { openFolder, openPath } from './folder';

export async function openFileDialog(ctx: FlowContext): Promise<void> {
  let path: string | null;
  try {
    path = await pickFile(texts(ctx).fileDialog.openFile);
  } catch (error) {
    showError(ctx, error);
    return;
  }
  if (path) await openPath(ctx, path);
}

export async function openFolderDialog(ctx: FlowContext): Promise<void> {
  let path: string | null;
  try {
    path = await pickFolder(texts(ctx).fileDialog.openFolder);
  } catch (error) {
    showError(ctx, error);
    return;
  }
  if (path) await openFolder(ctx, path);
}
