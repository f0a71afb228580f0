import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, installFakeShell, readAnswer, type FakeShell } from '../testing/fakeShell';
import type { FileNode } from '../base/types';
import { createAppController, type AppController } from './controller';
import { EXPANDED_KEY, loadExpandedDirs, saveExpandedDirs } from './expanded';

let shell: FakeShell;
let app: AppController;

async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
}

const file = (path: string): FileNode => ({ name: path.slice(path.lastIndexOf('/') + 1), path, isDir: false, children: [] });
const dir = (path: string, children: FileNode[]): FileNode => ({ ...file(path), isDir: true, children });
const state = () => app.store.get();
const strip = () => state().tabs.map((tab) => `${tab.path}:${tab.name}`);

beforeEach(() => {
  localStorage.clear();
  shell = installFakeShell();
  shell.folders.set('/a', [file('/a/1.md')]);
  shell.folders.set('/b', [file('/b/2.md')]);
  for (const path of ['/w/a/x.md', '/w/a/d/y.md', '/w/ab.md', '/w/n.md']) shell.files.set(path, `text of ${path}`);
  shell.folders.set('/w', [file('/w/n.md')]);
  app = createAppController();
});
afterEach(() => {
  delete window.__TOVRIN_INTERNALS__;
});

describe('opening folders', () => {
  it.each([
    ['in the order asked', [0, 1]],
    ['in the reverse order', [1, 0]],
  ])('two overlapping openings end with the folder asked for last, answered %s', async (_case, order) => {
    const answers = [deferred<unknown>(), deferred<unknown>()];
    let call = 0;
    shell.handlers.set('scan_tree', () => answers[call++].promise);
    const opening = [app.openFolder('/a', true), app.openFolder('/b', true)];
    for (const i of order) {
      answers[i].resolve(i === 0 ? [file('/a/1.md')] : [file('/b/2.md')]);
      await settle();
    }
    await Promise.all(opening);
    expect([state().treeRoot, state().nodes[0].path]).toEqual(['/b', '/b/2.md']);
  });

  it('a rescan of the folder being left does not replace the new list', async () => {
    await app.openFolder('/a');
    const rescan = deferred<unknown>();
    shell.handlers.set('scan_tree', (args) => (args.root === '/a' ? rescan.promise : Promise.resolve([file('/b/2.md')])));
    const refreshing = app.refreshTree();
    await app.openFolder('/b');
    rescan.resolve([file('/a/1.md'), file('/a/new.md')]);
    await refreshing;
    expect(state().nodes.map((node) => node.path)).toEqual(['/b/2.md']);
  });

  it('brings back the remembered expansion; a failed scan shows its error and keeps the tree', async () => {
    saveExpandedDirs('/a', new Set(['/a/d']));
    await app.openFolder('/a');
    expect([...state().expandedDirs]).toEqual(['/a/d']);
    await app.openFolder('/gone');
    expect(state().banner?.error).toEqual({ code: 'notADir' });
    expect([state().treeRoot, [...state().expandedDirs]]).toEqual(['/a', ['/a/d']]);
  });

  describe('a vast folder', () => {
    const many = dir('/big/many', Array.from({ length: 3000 }, (_, i) => file(`/big/many/f${i}.md`)));
    // Each look at the clock finds the reading's slice of time gone, so it
    // gives the page its turn every thousand entries.
    let clock = 0;
    beforeEach(() => {
      shell.folders.set('/big', [many, file('/big/top.md')]);
      vi.spyOn(performance, 'now').mockImplementation(() => (clock += 50));
    });
    afterEach(() => vi.restoreAllMocks());

    it('shows its own entries as soon as they are read, the folders below filling in later', async () => {
      const shown: number[] = [];
      const stop = app.store.subscribe(() => {
        if (state().treeRoot === '/big') shown.push(state().nodes[0].children.length);
      });
      await app.openFolder('/big');
      stop();
      expect(shown[0]).toBe(0);
      expect(shown.at(-1)).toBe(3000);
      expect(state().nodes).toEqual([many, file('/big/top.md')]);
    });

    it('is read to the end while an opening asked meanwhile waits for its scan, which then fails', async () => {
      const gone = deferred<unknown>();
      shell.handlers.set('scan_tree', (args) => (args.root === '/gone' ? gone.promise : Promise.resolve(shell.folders.get('/big'))));
      const opening = app.openFolder('/big');
      while (state().treeRoot !== '/big') await settle();
      const failing = app.openFolder('/gone');
      await opening;
      gone.reject({ code: 'notADir' });
      await failing;
      expect([state().treeRoot, state().nodes[0].children.length]).toEqual(['/big', 3000]);
      expect(state().banner?.error).toEqual({ code: 'notADir' });
    });

    it('is left unread once another folder is open', async () => {
      const opening = app.openFolder('/big');
      while (state().treeRoot !== '/big') await settle();
      await app.openFolder('/a');
      await opening;
      expect([state().treeRoot, state().nodes]).toEqual(['/a', [file('/a/1.md')]]);
    });
  });

  it('a folder toggled open and closed is stored under the open folder', async () => {
    await app.openFolder('/a');
    app.toggleDir('/a/d');
    app.toggleDir('/a/e');
    app.toggleDir('/a/d');
    expect([...state().expandedDirs]).toEqual(['/a/e']);
    expect(JSON.parse(localStorage.getItem(EXPANDED_KEY)!)).toEqual({ '/a': ['/a/e'] });
  });
});

describe('moving a file to the trash', () => {
  it('asks with the file name, trashes, closes its tab and rescans', async () => {
    await app.openFolder('/w');
    await app.openTabOnce('/w/n.md');
    await settle();
    shell.log.length = 0;
    await app.deletePath('/w/n.md');
    await settle();
    expect(shell.log).toEqual(['dialog.message', 'delete_file_to_trash /w/n.md', 'scan_tree /w']);
    expect(strip()).toEqual([]);
  });

  it('asks with the name as shown, its direction control visible, and trashes the exact path', async () => {
    const path = '/w/evil\u202Egpj.md';
    shell.files.set(path, 'text');
    const questions: string[] = [];
    shell.handlers.set('dialog.message', async (args) => {
      questions.push(args.message as string);
      return 'Yes';
    });
    shell.log.length = 0;
    await app.deletePath(path);
    expect(questions).toEqual(['确定将「evil[U+202E]gpj.md」移到废纸篓吗？']);
    expect(shell.log).toContain(`delete_file_to_trash ${path}`);
  });

  it('No stops before the command; a refused command shows its error and keeps the tab', async () => {
    await app.openTabOnce('/w/n.md');
    await settle();
    shell.answers.push('No');
    await app.deletePath('/w/n.md');
    expect(shell.log).not.toContain('delete_file_to_trash /w/n.md');
    shell.handlers.set('delete_file_to_trash', () => Promise.reject({ code: 'trashFailed', detail: 'no trash' }));
    await app.deletePath('/w/n.md');
    expect(state().banner?.error).toEqual({ code: 'trashFailed', detail: 'no trash' });
    expect(strip()).toEqual(['/w/n.md:n.md']);
  });

  it('an open file with unsaved changes asks twice; No to the second keeps its tab', async () => {
    await app.openTabOnce('/w/n.md');
    await settle();
    app.store.set({ editBuffers: new Map([['/w/n.md', 'edited']]), modifiedPaths: new Set(['/w/n.md']) });
    const questions: string[] = [];
    shell.handlers.set('dialog.message', async (args) => {
      questions.push(args.title as string);
      return questions.length === 1 ? 'Yes' : 'No';
    });
    await app.deletePath('/w/n.md');
    await settle();
    expect(questions).toEqual(['删除文件', '关闭标签']);
    expect(strip()).toEqual(['/w/n.md:n.md']);
  });
});

describe('renaming', () => {
  async function openAll() {
    await app.openFolder('/w');
    for (const path of ['/w/a/x.md', '/w/a/d/y.md', '/w/ab.md']) await app.openTabOnce(path);
    await settle();
    app.toggleDir('/w/a');
    app.toggleDir('/w/a/d');
    shell.log.length = 0;
  }

  it('a folder: the tabs below it follow, the expansion is stored, the tree rescanned', async () => {
    await openAll();
    await app.renamePath('/w/a', 'b');
    expect(shell.log).toEqual(['rename_file', 'scan_tree /w']);
    expect(strip()).toEqual(['/w/b/x.md:x.md', '/w/b/d/y.md:y.md', '/w/ab.md:ab.md']);
    expect(state().activePath).toBe('/w/ab.md');
    expect(loadExpandedDirs('/w')).toEqual(new Set(['/w/b', '/w/b/d']));
  });

  it.each([
    ['the same name', '/w/ab.md', 'ab.md', null],
    ['a refused name', '/w/ab.md', 'n.md', { code: 'nameExists' }],
  ])('%s changes nothing', async (_case, path, name, error) => {
    await openAll();
    if (error) shell.handlers.set('rename_file', () => Promise.reject(error));
    await app.renamePath(path, name);
    expect(shell.log).toEqual(error ? ['rename_file'] : []);
    expect(state().banner?.error ?? null).toEqual(error);
    expect(strip()).toEqual(['/w/a/x.md:x.md', '/w/a/d/y.md:y.md', '/w/ab.md:ab.md']);
  });

  it('the active file keeps its place under the new name', async () => {
    await openAll();
    await app.renamePath('/w/ab.md', 'cd.md');
    expect([state().activePath, strip()[2]]).toEqual(['/w/cd.md', '/w/cd.md:cd.md']);
  });

  // The watcher of a folder ends when the folder moves: the active document is
  // watched again at its new path, and only when a rename moved it.
  it.each([
    ['its folder', '/w/a/d/y.md', '/w/a', 'b', ['rename_file', 'watch_path /w/b/d/y.md', 'scan_tree /w']],
    ['the document itself', '/w/ab.md', '/w/ab.md', 'cd.md', ['rename_file', 'watch_path /w/cd.md', 'scan_tree /w']],
    ['another folder', '/w/ab.md', '/w/a', 'b', ['rename_file', 'scan_tree /w']],
  ])('renaming %s of the active document watches it again only when it moved', async (_case, active, path, name, calls) => {
    await openAll();
    app.selectTab(active);
    shell.log.length = 0;
    await app.renamePath(path, name);
    expect(shell.log).toEqual(calls);
  });

  it('a file renamed onto the tab of a file removed outside leaves one tab for the path, also in the stored workspace', async () => {
    await app.restoreWorkspaceState();
    for (const name of ['a', 'b', 'c']) shell.files.set(`/w/${name}.md`, `text of ${name}`);
    for (const name of ['a', 'b', 'c']) await app.openTabOnce(`/w/${name}.md`);
    await settle();
    shell.files.delete('/w/a.md');
    await app.renamePath('/w/b.md', 'a.md');
    expect(strip()).toEqual(['/w/a.md:a.md', '/w/c.md:c.md']);
    expect(state().tabs[0].content).toBe('text of b');
    expect(JSON.parse(localStorage.getItem('tovrin.recent')!)).toMatchObject({ tabs: ['/w/a.md', '/w/c.md'] });
  });

  it.each([
    ['No keeps everything', 'No', ['dialog.message'], ['/w/a.md:a.md', '/w/b.md:b.md']],
    ['Yes renames', 'Yes', ['dialog.message', 'rename_file'], ['/w/a.md:a.md']],
  ])('unsaved changes in the tab a rename pushes out are asked about first: %s', async (_case, answer, calls, after) => {
    for (const name of ['a', 'b']) shell.files.set(`/w/${name}.md`, `text of ${name}`);
    for (const name of ['a', 'b']) await app.openTabOnce(`/w/${name}.md`);
    await settle();
    app.onEditorChange('edited a', '/w/a.md');
    shell.answers.push(answer);
    shell.log.length = 0;
    await app.renamePath('/w/b.md', 'a.md');
    expect(shell.log.filter((call) => !call.startsWith('scan_tree') && !call.startsWith('watch_path'))).toEqual(calls);
    expect(strip()).toEqual(after);
  });

  // [case, whether the read fails because the file had moved]
  it.each([
    ['a read that finishes', false],
    ['a read that fails, the file having moved', true],
  ])('renaming a file while its tab loads: %s fills the renamed tab', async (_case, fails) => {
    shell.files.set('/w/big.txt', 'the whole text');
    const read = deferred<ArrayBuffer>();
    let reads = 0;
    shell.handlers.set('read_markdown_file', (args) => {
      reads++;
      if (reads > 1) return Promise.resolve(readAnswer(shell.files.get(args.path as string) as string));
      return read.promise;
    });
    await app.openTabOnce('/w/big.txt');
    await settle();
    await app.renamePath('/w/big.txt', 'huge.txt');
    shell.files.set('/w/huge.txt', 'the whole text');
    if (fails) read.reject({ code: 'accessFailed', detail: 'No such file or directory (os error 2)' });
    else read.resolve(readAnswer('the whole text'));
    await settle();
    expect(state().tabs.map((tab) => [tab.path, tab.pending, tab.content])).toEqual([['/w/huge.txt', false, 'the whole text']]);
    expect(state().banner).toBeNull();
  });
});

describe('reloading the active document', () => {
  it('puts the new text in its tab; a document gone from disk keeps its text and names itself in the banner', async () => {
    await app.openTabOnce('/w/n.md');
    await settle();
    shell.files.set('/w/n.md', 'changed');
    await app.reloadActiveFile();
    expect(state().tabs[0].content).toBe('changed');
    shell.files.delete('/w/n.md');
    await app.reloadActiveFile();
    expect(state().tabs[0].content).toBe('changed');
    expect(state().banner?.error).toBe('「n.md」已被删除或移动');
  });

  it('names a right-to-left document gone from disk set apart in the banner', async () => {
    shell.files.set('/w/שלום.md', 'text');
    await app.openTabOnce('/w/שלום.md');
    await settle();
    shell.files.delete('/w/שלום.md');
    await app.reloadActiveFile();
    expect(state().banner?.error).toBe('「\u2068שלום.md\u2069」已被删除或移动');
  });

  it('a picture is loaded again by its view, not read', async () => {
    await app.openTabOnce('/w/p.png');
    await settle();
    const before = state().imageVersion;
    shell.log.length = 0;
    await app.reloadActiveFile();
    expect([state().imageVersion - before, shell.log]).toEqual([1, []]);
  });

  it('a burst never reads one document twice at once, and the older answer is dropped', async () => {
    await app.openTabOnce('/w/n.md');
    await settle();
    const reads = [deferred<ArrayBuffer>(), deferred<ArrayBuffer>()];
    let running = 0;
    let most = 0;
    let call = 0;
    shell.handlers.set('read_markdown_file', () => {
      running++;
      most = Math.max(most, running);
      const read = reads[call++];
      return read.promise.finally(() => running--);
    });
    const bytes = (text: string) => readAnswer(text);
    const first = app.reloadActiveFile();
    await settle();
    const second = app.reloadActiveFile();
    const third = app.reloadActiveFile();
    await settle();
    reads[0].resolve(bytes('old'));
    await settle();
    expect(state().tabs[0].content).not.toBe('old');
    reads[1].resolve(bytes('new'));
    await Promise.all([first, second, third]);
    expect([most, call, state().tabs[0].content]).toEqual([1, 2, 'new']);
  });
});
