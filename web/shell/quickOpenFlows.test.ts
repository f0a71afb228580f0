import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';
import type { FileNode } from '../base/types';
import { createAppController, type AppController } from './controller';
import { loadRecents, MAX_RECENTS, RECENTS_KEY } from './recents';

let shell: FakeShell;
let app: AppController;
let clock: number;

async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
}

const file = (path: string): FileNode => ({ name: path.slice(path.lastIndexOf('/') + 1), path, isDir: false, children: [] });
const dir = (path: string, children: FileNode[]): FileNode => ({ ...file(path), isDir: true, children });
const state = () => app.store.get();
const strip = () => state().tabs.map((tab) => tab.path);
const recentPaths = () => state().recents.map((item) => `${item.path}${item.isFolder ? '/' : ''}`);
const storedPaths = () => loadRecents().map((item) => `${item.path}${item.isFolder ? '/' : ''}`);

beforeEach(async () => {
  localStorage.clear();
  shell = installFakeShell();
  // Files in the order of the folder list: the subfolder's file first.
  shell.folders.set('/w', [dir('/w/sub', [file('/w/sub/s.md')]), file('/w/a.md'), file('/w/b.md')]);
  for (const path of ['/w/sub/s.md', '/w/a.md', '/w/b.md', '/x/out.md']) shell.files.set(path, `text of ${path}`);
  clock = 1000;
  app = createAppController({ now: () => ++clock });
  await app.openFolder('/w', false, false);
});
afterEach(() => {
  delete window.__TOVRIN_INTERNALS__;
});

describe('stepping through the folder', () => {
  it.each<[string, string, 1 | -1, string]>([
    ['forward from the first file', '/w/sub/s.md', 1, '/w/a.md'],
    ['forward from the last file does nothing', '/w/b.md', 1, '/w/b.md'],
    ['backward from the first file does nothing', '/w/sub/s.md', -1, '/w/sub/s.md'],
    ['backward from the last file', '/w/b.md', -1, '/w/a.md'],
  ])('%s: in place of the current tab', async (_case, from, step, to) => {
    await app.openTabOnce('/x/out.md');
    await app.openTabOnce(from);
    app.stepFile(step);
    await settle();
    expect(strip()).toEqual(['/x/out.md', to]);
    expect(state().activePath).toBe(to);
  });

  it('does nothing from a document outside the folder or with no tab', async () => {
    app.stepFile(1);
    await app.openTabOnce('/x/out.md');
    app.stepFile(1);
    app.stepFile(-1);
    await settle();
    expect(strip()).toEqual(['/x/out.md']);
  });

  it('selects a file open in another tab and keeps the current one', async () => {
    await app.openTabOnce('/w/b.md');
    await app.openTabOnce('/w/a.md');
    app.stepFile(1);
    expect(strip()).toEqual(['/w/b.md', '/w/a.md']);
    expect(state().activePath).toBe('/w/b.md');
  });

  it('replaces a tab with unsaved changes without asking, and the copy comes back with its file', async () => {
    await app.openTabOnce('/w/a.md');
    await settle();
    app.onEditorChange('changed');
    app.stepFile(1);
    await settle();
    expect(shell.log).not.toContain('dialog.message');
    expect(strip()).toEqual(['/w/b.md']);
    app.stepFile(-1);
    await settle();
    expect(strip()).toEqual(['/w/a.md']);
    expect(state().editBuffers.get('/w/a.md')).toBe('changed');
  });

  it('follows a rescan of the folder', async () => {
    await app.openTabOnce('/w/b.md');
    shell.folders.set('/w', [file('/w/a.md'), file('/w/b.md'), file('/w/c.md')]);
    shell.files.set('/w/c.md', 'c');
    await app.refreshTree();
    app.stepFile(1);
    await settle();
    expect(state().activePath).toBe('/w/c.md');
  });
});

describe('quick open', () => {
  it('shows over a folder with files, and a chosen file opens once the dialog is gone', async () => {
    expect(app.fileList().map((f) => f.path)).toEqual(['/w/sub/s.md', '/w/a.md', '/w/b.md']);
    app.showQuickOpen();
    expect(state().quickOpenVisible).toBe(true);
    app.openQuickOpenResult('/w/b.md');
    await settle();
    expect(state().quickOpenVisible).toBe(false);
    expect(strip()).toEqual(['/w/b.md']);
    expect(state().recents).toEqual([]);
    app.showQuickOpen();
    app.hideQuickOpen();
    expect(state().quickOpenVisible).toBe(false);
  });

  it('is not shown over a folder without files', async () => {
    shell.folders.set('/empty', [dir('/empty/d', [])]);
    await app.openFolder('/empty');
    app.showQuickOpen();
    expect(state().quickOpenVisible).toBe(false);
  });
});

describe('the recent items', () => {
  it('keeps the ten newest, one per path, each change stored at once', async () => {
    for (let i = 0; i < MAX_RECENTS + 1; i++) {
      shell.files.set(`/d/${i}.md`, 'x');
      await app.openPath(`/d/${i}.md`);
    }
    await app.openPath('/d/5.md');
    const expected = ['/d/5.md', '/d/10.md', '/d/9.md', '/d/8.md', '/d/7.md', '/d/6.md', '/d/4.md', '/d/3.md', '/d/2.md', '/d/1.md'];
    expect(recentPaths()).toEqual(expected);
    expect(storedPaths()).toEqual(expected);
    expect(state().recents[0].ts).toBeGreaterThan(state().recents[1].ts);
  });

  it('puts a file at the top before it is read, even when the read fails', async () => {
    await app.openPath('/gone.md');
    await settle();
    expect(recentPaths()).toEqual(['/gone.md']);
    expect(strip()).toEqual([]);
  });

  it('a folder opened from the list moves to the top, a file does not', async () => {
    await app.openPath('/w/a.md');
    await app.openPath('/w');
    await app.openPath('/w/b.md');
    expect(recentPaths()).toEqual(['/w/b.md', '/w/', '/w/a.md']);
    app.openRecent(state().recents[2]);
    await settle();
    expect(recentPaths()).toEqual(['/w/b.md', '/w/', '/w/a.md']);
    expect(state().activePath).toBe('/w/a.md');
    app.openRecent(state().recents[1]);
    await settle();
    expect(recentPaths()).toEqual(['/w/', '/w/b.md', '/w/a.md']);
  });

  it('a failed scan does not add the folder', async () => {
    await app.openPath('/w/a.md');
    shell.folders.set('/bad', { code: 'notADir' });
    await app.openFolder('/bad', true, true);
    expect(recentPaths()).toEqual(['/w/a.md']);
  });

  it('removing and clearing start from the list left by the change before, in one turn', async () => {
    await app.openPath('/w/a.md');
    await app.openPath('/w/b.md');
    app.removeRecent('/w/a.md');
    app.removeRecent('/nowhere');
    expect(storedPaths()).toEqual(['/w/b.md']);
    app.clearRecents();
    expect(recentPaths()).toEqual([]);
    expect(localStorage.getItem(RECENTS_KEY)).toBe('{"items":[]}');
  });

  it('renaming or trashing a listed file takes it out, and the new name is not added', async () => {
    await app.openPath('/w/a.md');
    await app.openPath('/w/b.md');
    await app.renamePath('/w/a.md', 'z.md');
    expect(recentPaths()).toEqual(['/w/b.md']);
    await app.deletePath('/w/b.md');
    expect(recentPaths()).toEqual([]);
  });

  it('are read from storage when the controller is made', () => {
    localStorage.setItem(RECENTS_KEY, JSON.stringify({ items: [{ path: '/r.md', isFolder: false, ts: 5 }] }));
    expect(createAppController().store.get().recents).toEqual([{ path: '/r.md', isFolder: false, ts: 5 }]);
  });
});
