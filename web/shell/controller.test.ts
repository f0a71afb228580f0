import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BANNER_TIMEOUT_MS, createAppController, registerShortcuts, type AppController } from './controller';
import { deferred, fakeIdentity, installFakeShell, readAnswer, type FakeShell } from '../testing/fakeShell';
import { DEFAULT_LAYOUT } from './prefs';
import { WORKSPACE_KEY } from './workspace';
import { addPendingEditsFlusher } from '../base/pendingEdits';
import { provideTopLine } from '../base/readingLine';

let shell: FakeShell;
let app: AppController;
let clock: number;

// Lets every pending command answer and every continuation run.
async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
}

const strip = () => app.store.get().tabs.map((tab) => tab.path);
const stored = () => JSON.parse(localStorage.getItem(WORKSPACE_KEY) ?? 'null');

beforeEach(() => {
  localStorage.clear();
  shell = installFakeShell();
  for (const name of ['a', 'b', 'c', 'd']) shell.files.set(`/w/${name}.md`, `# ${name}`);
  clock = 1000;
  app = createAppController({ now: () => ++clock });
});

afterEach(() => {
  vi.useRealTimers();
  delete window.__TOVRIN_INTERNALS__;
});

describe('operations read the state current when they act', () => {
  it('close all, answered after more tabs opened, closes those too and asks about every copy', async () => {
    await app.restoreWorkspaceState();
    await app.openTabOnce('/w/a.md');
    await app.openTabOnce('/w/b.md');
    await settle();
    const copies = new Map([['/w/a.md', 'edited a']]);
    app.store.set({ editBuffers: copies, modifiedPaths: new Set(copies.keys()) });
    const first = deferred<string>();
    shell.answers.push(first.promise);
    const closing = app.closeAllTabs();
    await settle();
    // While the question is open: another tab opens and gets an unsaved copy.
    await app.openTabOnce('/w/c.md');
    await settle();
    app.store.set({
      editBuffers: new Map([...copies, ['/w/c.md', 'edited c']]),
      modifiedPaths: new Set(['/w/a.md', '/w/c.md']),
    });
    first.resolve('Yes');
    await closing;
    const questions = shell.log.filter((entry) => entry.startsWith('dialog.message'));
    expect(questions).toHaveLength(2);
    expect(strip()).toEqual([]);
    expect(app.store.get().closedTabs).toEqual(['/w/c.md', '/w/b.md', '/w/a.md']);
    expect(stored()).toEqual({ folder: null, tabs: [], activeFile: null });
  });

  it('close all asks about the copy of a tab replaced in place, and No keeps everything', async () => {
    await app.openTabOnce('/w/a.md');
    await settle();
    app.store.set({ editBuffers: new Map([['/w/a.md', 'edited']]), modifiedPaths: new Set(['/w/a.md']) });
    await app.openTabOnce('/w/b.md', { replaceCurrent: true });
    await settle();
    expect(strip()).toEqual(['/w/b.md']);
    const messages: string[] = [];
    shell.handlers.set('dialog.message', async (args) => {
      messages.push(args.message as string);
      return 'No';
    });
    await app.closeAllTabs();
    expect(messages).toEqual(['有 1 个未保存修改的标签，全部关闭将丢弃这些修改，确定吗？']);
    expect(strip()).toEqual(['/w/b.md']);
    expect(app.store.get().editBuffers.get('/w/a.md')).toBe('edited');
  });

  it('closing a tab after its question removes it from the list as it is then', async () => {
    for (const name of ['a', 'b', 'c']) await app.openTabOnce(`/w/${name}.md`);
    await settle();
    app.store.set({ editBuffers: new Map([['/w/b.md', 'edited']]) });
    app.selectTab('/w/b.md');
    const answer = deferred<string>();
    shell.answers.push(answer.promise);
    const closing = app.closeTab('/w/b.md');
    await settle();
    await app.openTabOnce('/w/d.md');
    app.selectTab('/w/b.md');
    answer.resolve('Yes');
    await closing;
    expect(strip()).toEqual(['/w/a.md', '/w/c.md', '/w/d.md']);
    expect(app.store.get().activePath).toBe('/w/c.md');
  });

  it('a question that cannot be asked keeps the tab', async () => {
    await app.openTabOnce('/w/a.md');
    await settle();
    app.store.set({ editBuffers: new Map([['/w/a.md', 'edited']]) });
    shell.handlers.set('dialog.message', () => Promise.reject('no dialog'));
    await app.closeTab('/w/a.md');
    expect(strip()).toEqual(['/w/a.md']);
  });
});

describe('loading content', () => {
  it.each([
    ['a text document is read and decoded', '/w/a.md', true, '# a'],
    ['a picture is not read', '/w/p.png', false, ''],
    ['a PDF is not read', '/w/doc.pdf', false, ''],
  ])('%s', async (_case, path, read, content) => {
    await app.openTabOnce(path);
    await settle();
    expect(shell.log.includes(`read_markdown_file ${path}`)).toBe(read);
    expect(app.store.get().tabs[0]).toMatchObject({ path, content, pending: false });
  });

  it('a .doc document goes through the converter', async () => {
    shell.handlers.set('convert_doc_html', async () => '<p>converted</p>');
    await app.openTabOnce('/w/old.DOC');
    await settle();
    expect(shell.log).toContain('convert_doc_html /w/old.DOC');
    expect(app.store.get().tabs[0].content).toBe('<p>converted</p>');
  });

  // A .doc the converter cannot read: [what is in the file, its content in the
  // fake shell (none: missing), the content its tab shows (none: the
  // converter's failure in the banner and no tab), the file is not UTF-8].
  const silent = { code: 'docConvertFailed', detail: 'not a Word document (wvWare exited with status 255)' };
  it.each<[string, string | Uint8Array | object | undefined, string | null, boolean]>([
    ['notes in plain text', 'Old notes\r\n\r\n  indented <b>\r\n', 'Old notes\r\n\r\n  indented <b>\r\n', false],
    ['text in a legacy encoding', new Uint8Array([0x63, 0x61, 0x66, 0xe9, 0x0a, 0x0c, 0x1a]), 'caf\ufffd\n\f\x1a', true],
    ['a binary file', { code: 'binaryFile' }, null, false],
    ['a missing file', undefined, null, false],
    ['bytes with control characters but no NUL', new Uint8Array([0x57, 0x6f, 0x72, 0x64, 0x01, 0x02, 0x1b, 0x41]), null, false],
    ['an empty file', '', null, false],
  ])('a .doc the converter cannot read holding %s', async (_what, content, shown, notUtf8) => {
    shell.handlers.set('convert_doc_html', () => Promise.reject(silent));
    if (content !== undefined) shell.files.set('/w/old.doc', content as string);
    await app.openTabOnce('/w/old.doc');
    await settle();
    if (shown === null) {
      expect(strip()).toEqual([]);
      expect(app.store.get().banner?.error).toEqual(silent);
      return;
    }
    expect(app.store.get().tabs[0]).toMatchObject({ content: shown, asPlainText: true, notUtf8, pending: false, mode: 'view' });
    expect(app.store.get().banner).toBeNull();
    // Still a legacy Word document: never edited.
    app.setMode('edit');
    expect(app.store.get().tabs[0].mode).toBe('view');
  });

  it('a .doc whose converter cannot be started is shown as text when it is text', async () => {
    shell.handlers.set('convert_doc_html', () => Promise.reject({ code: 'textutilFailed', detail: 'No such file or directory (os error 2)' }));
    shell.files.set('/w/old.doc', 'hello\n');
    await app.openTabOnce('/w/old.doc');
    await settle();
    expect(app.store.get().tabs[0]).toMatchObject({ content: 'hello\n', asPlainText: true });
  });

  it('any other failure of a .doc, and of the other office documents, reads nothing more', async () => {
    shell.handlers.set('convert_doc_html', () => Promise.reject('convert_doc_html: path must be a text'));
    shell.files.set('/w/old.doc', 'hello\n');
    shell.files.set('/w/new.docx', { code: 'accessFailed', detail: 'Permission denied (os error 13)' });
    await app.openTabOnce('/w/old.doc');
    await settle();
    expect(app.store.get().banner?.error).toBe('convert_doc_html: path must be a text');
    await app.openTabOnce('/w/new.docx');
    await settle();
    expect(app.store.get().banner?.error).toEqual({ code: 'accessFailed', detail: 'Permission denied (os error 13)' });
    expect(shell.log.filter((call) => call.startsWith('read_markdown_file'))).toEqual(['read_markdown_file /w/new.docx']);
    expect(strip()).toEqual([]);
  });

  it.each([
    ['binary file', { code: 'binaryFile' }],
    ['folder', { code: 'pathIsDirFile' }],
  ])('a failed read (%s) shows the error and removes the tab; the right neighbour follows', async (_case, error) => {
    shell.files.set('/w/bad.bin', error);
    await app.openTabOnce('/w/a.md');
    await app.openTabOnce('/w/bad.bin');
    await app.openTabOnce('/w/c.md');
    app.selectTab('/w/bad.bin');
    await settle();
    expect(strip()).toEqual(['/w/a.md', '/w/c.md']);
    expect(app.store.get().activePath).toBe('/w/c.md');
    expect(app.store.get().banner?.error).toEqual(error);
  });

  it('a load that finishes after its tab was closed brings nothing back', async () => {
    const read = deferred<ArrayBuffer>();
    shell.handlers.set('read_markdown_file', () => read.promise);
    await app.openTabOnce('/w/a.md');
    await app.closeTab('/w/a.md');
    read.resolve(readAnswer('late'));
    await settle();
    expect(strip()).toEqual([]);
  });
});

describe('handed-over files and opening', () => {
  it('opens the queued paths in order, each once, the last one active', async () => {
    shell.pending.push('/w/a.md', '/w/b.md', '/w/a.md', '/w/c.md');
    await app.openPendingFiles();
    expect(strip()).toEqual(['/w/a.md', '/w/b.md', '/w/c.md']);
    expect(app.store.get().activePath).toBe('/w/c.md');
  });

  it('a failed take changes nothing and shows nothing', async () => {
    shell.handlers.set('take_pending_open_files', () => Promise.reject({ code: 'x' }));
    await app.openPendingFiles();
    expect(strip()).toEqual([]);
    expect(app.store.get().banner).toBeNull();
  });

  it.each([
    ['a file opens as a tab', '/w/a.md', ['/w/a.md'], null, true],
    ['a folder opens in the tree and shows the side panel', '/w', [], '/w', true],
  ])('openPath: %s', async (_case, path, tabs, treeRoot, sidebar) => {
    shell.folders.set('/w', [{ name: 'a.md', path: '/w/a.md', isDir: false, children: [] }]);
    app.store.set({ sidebarVisible: false });
    await app.openPath(path);
    await settle();
    expect(strip()).toEqual(tabs);
    expect(app.store.get().treeRoot).toBe(treeRoot);
    expect(app.store.get().sidebarVisible).toBe(treeRoot === null ? false : sidebar);
  });

  it('the open-folder panel opens the folder without showing the side panel and records it', async () => {
    shell.folders.set('/w', []);
    shell.panels.push('/w');
    app.store.set({ sidebarVisible: false });
    await app.restoreWorkspaceState();
    await app.openFolderDialog();
    expect(shell.log).toContain('dialog.open');
    expect(app.store.get()).toMatchObject({ treeRoot: '/w', sidebarVisible: false });
    expect(stored()).toEqual({ folder: '/w', tabs: [], activeFile: null });
  });

  it('a folder that cannot be scanned shows the error and keeps the open folder', async () => {
    shell.folders.set('/w', []);
    await app.openFolder('/w');
    await app.openFolder('/gone');
    expect(app.store.get().treeRoot).toBe('/w');
    expect(app.store.get().banner?.error).toEqual({ code: 'notADir' });
  });

  it('a cancelled panel does nothing', async () => {
    shell.panels.push(null);
    await app.openFileDialog();
    expect(shell.log).toEqual(['dialog.open']);
  });
});

describe('the error banner', () => {
  it('stays 8 seconds after the last error; every new error restarts the time', async () => {
    vi.useFakeTimers();
    app.showError({ code: 'readFailed' });
    vi.advanceTimersByTime(5000);
    app.showError({ code: 'binaryFile' });
    vi.advanceTimersByTime(BANNER_TIMEOUT_MS - 1);
    expect(app.store.get().banner?.error).toEqual({ code: 'binaryFile' });
    vi.advanceTimersByTime(1);
    expect(app.store.get().banner).toBeNull();
  });

  it('the same error again gets its own 8 seconds', async () => {
    vi.useFakeTimers();
    const error = { code: 'readFailed' };
    app.showError(error);
    vi.advanceTimersByTime(7000);
    app.showError(error);
    vi.advanceTimersByTime(7000);
    expect(app.store.get().banner?.error).toBe(error);
  });

  it('closing cancels the timer, so a later error is not cut short', async () => {
    vi.useFakeTimers();
    app.showError('first');
    vi.advanceTimersByTime(3000);
    app.closeBanner();
    expect(app.store.get().banner).toBeNull();
    vi.advanceTimersByTime(4000);
    app.showError('second');
    vi.advanceTimersByTime(7999);
    expect(app.store.get().banner?.error).toBe('second');
  });
});

describe('the workspace record', () => {
  it('is not written before the restore has read it', async () => {
    localStorage.setItem(WORKSPACE_KEY, '{"folder":null,"tabs":["/w/a.md"],"activeFile":null}');
    await app.openTabOnce('/w/b.md');
    expect(stored()).toEqual({ folder: null, tabs: ['/w/a.md'], activeFile: null });
    await app.restoreWorkspaceState();
    // The tab opened before the restore stays, after the restored one.
    expect(strip()).toEqual(['/w/a.md', '/w/b.md']);
    expect(stored()).toEqual({ folder: null, tabs: ['/w/a.md', '/w/b.md'], activeFile: '/w/a.md' });
  });

  it('follows every change of the tabs and the active tab', async () => {
    await app.restoreWorkspaceState();
    await app.openTabOnce('/w/a.md');
    await app.openTabOnce('/w/b.md');
    app.selectTab('/w/a.md');
    expect(stored()).toEqual({ folder: null, tabs: ['/w/a.md', '/w/b.md'], activeFile: '/w/a.md' });
    await app.closeTab('/w/a.md');
    expect(stored()).toEqual({ folder: null, tabs: ['/w/b.md'], activeFile: '/w/b.md' });
  });
});

describe('mode switch', () => {
  it.each([
    ['/w/a.md', 'edit'],
    ['/w/p.png', 'view'],
    ['/w/r.docx', 'view'],
  ])('%s switched to edit ends in %s', async (path, mode) => {
    shell.handlers.set('read_markdown_file', async (args) => readAnswer('', args));
    await app.openTabOnce(path);
    app.setMode('edit');
    expect(app.store.get().tabs[0].mode).toBe(mode);
  });
});

describe('saving', () => {
  it.each([
    ['a marked copy is written and the mark goes', 'edited', 'edited'],
    ['a copy typed back to the saved text is still written', '# a', '# a'],
  ])('%s', async (_case, copy, bytes) => {
    const writes: unknown[] = [];
    shell.handlers.set('write_file', async (args) => {
      writes.push(args);
      return null;
    });
    await app.openTabOnce('/w/a.md');
    await settle();
    app.setMode('edit');
    app.onEditorChange('typing');
    app.onEditorChange(copy);
    await app.saveActive();
    expect(writes).toEqual([{ path: '/w/a.md', content: bytes, expected: fakeIdentity('# a') }]);
    expect(app.store.get().editBuffers.size).toBe(0);
    expect(app.store.get().modifiedPaths.size).toBe(0);
    expect(app.store.get().tabs[0].content).toBe(bytes);
  });

  it('a failed write shows its error and keeps the copy, the content and the mark', async () => {
    shell.handlers.set('write_file', async () => {
      throw { code: 'accessFailed', detail: 'No such file or directory (os error 2)' };
    });
    await app.openTabOnce('/w/a.md');
    await settle();
    app.onEditorChange('edited');
    await app.saveActive();
    const state = app.store.get();
    expect(state.banner?.error).toEqual({ code: 'accessFailed', detail: 'No such file or directory (os error 2)' });
    expect([state.editBuffers.get('/w/a.md'), state.tabs[0].content, state.modifiedPaths.has('/w/a.md')]).toEqual([
      'edited',
      '# a',
      true,
    ]);
  });

  it('a change an editor still holds back is asked for before the write', async () => {
    const writes: unknown[] = [];
    shell.handlers.set('write_file', async (args) => {
      writes.push(args.content);
      return null;
    });
    await app.openTabOnce('/w/a.md');
    await settle();
    app.onEditorChange('typed');
    const remove = addPendingEditsFlusher(() => app.onEditorChange('typed more'));
    await app.saveActive();
    remove();
    expect(writes).toEqual(['typed more']);
  });

  // The file /w/a.md ("# a") is open and "edited" typed into it; then `outside`
  // happens on disk, the document may be read again, and the copy is saved.
  it.each([
    ['unchanged: written, no question', null, false, [], 'edited'],
    ['changed on disk, No: nothing written, the change stays', '# theirs', false, ['No'], '# theirs'],
    ['changed on disk, Yes: written', '# theirs', false, ['Yes'], 'edited'],
    ['changed and read again before the save, No: the change stays', '# theirs', true, ['No'], '# theirs'],
    ['changed and read again before the save, Yes: written', '# theirs', true, ['Yes'], 'edited'],
  ])('a save when the file is %s', async (_case, outside, reread, replies, onDisk) => {
    shell.answers.push(...replies);
    await app.openTabOnce('/w/a.md');
    await settle();
    app.onEditorChange('edited');
    if (outside !== null) shell.files.set('/w/a.md', outside);
    if (reread) await app.reloadActiveFile();
    await app.saveActive();
    const questions = shell.log.filter((entry) => entry.startsWith('dialog.message'));
    expect(questions).toHaveLength(replies.length);
    expect(shell.files.get('/w/a.md')).toBe(onDisk);
    const state = app.store.get();
    const kept = onDisk !== 'edited';
    expect([state.editBuffers.get('/w/a.md'), state.modifiedPaths.has('/w/a.md'), state.banner]).toEqual([
      kept ? 'edited' : undefined,
      kept,
      null,
    ]);
  });

  it('what the program wrote itself is no change: later saves, also two asked at once, ask nothing', async () => {
    await app.openTabOnce('/w/a.md');
    await settle();
    app.onEditorChange('one');
    await app.saveActive();
    // Its own write read back after the watcher's report.
    await app.reloadActiveFile();
    app.onEditorChange('two');
    const first = app.saveActive();
    app.onEditorChange('three');
    const second = app.saveActive();
    await Promise.all([first, second]);
    expect(shell.log.filter((entry) => entry.startsWith('dialog.message'))).toEqual([]);
    expect(shell.files.get('/w/a.md')).toBe('three');
    expect(app.store.get().modifiedPaths.size).toBe(0);
  });

  it('the question names the change on disk in the interface language', async () => {
    const asked: unknown[] = [];
    shell.handlers.set('dialog.message', async (args) => {
      asked.push([args.title, args.message]);
      return 'No';
    });
    await app.openTabOnce('/w/a.md');
    await settle();
    app.onEditorChange('edited');
    shell.files.set('/w/a.md', '# theirs');
    await app.saveActive();
    app.setLang('en');
    await app.saveActive();
    expect(asked).toEqual([
      ['文件已更改', '该文件已在磁盘上被修改，确定用你的修改覆盖它吗？'],
      ['File Changed', 'This file has changed on disk. Overwrite it with your changes?'],
    ]);
  });

  it('a Latin-1 file cannot be put in edit mode, and a copy of it is never written', async () => {
    const bytes = new Uint8Array([0x63, 0x61, 0x66, 0xe9, 0x0a]);
    shell.files.set('/w/l.txt', bytes);
    await app.openTabOnce('/w/l.txt');
    await settle();
    app.setMode('edit');
    expect(app.store.get().tabs[0]).toMatchObject({ mode: 'view', notUtf8: true });
    app.onEditorChange('caf\uFFFD!\n');
    await app.saveActive();
    expect(app.store.get().banner?.error).toEqual({ code: 'saveNotUtf8' });
    expect(shell.files.get('/w/l.txt')).toBe(bytes);
  });

  it.each([
    // the document, what was learnt of its file, the banner after asking for edit mode, the mode after it
    ['/w/a.md', { cut: true }, { code: 'editCut' }, 'view'],
    ['/w/a.md', { notUtf8: true }, { code: 'editNotUtf8' }, 'view'],
    ['/w/a.md', { cut: true, notUtf8: true }, { code: 'editCut' }, 'view'],
    ['/w/a.md', {}, null, 'edit'],
    ['/w/p.png', {}, null, 'view'],
  ] as const)('edit mode asked for %s read with %j: the banner shows %j and the tab is in %s mode', async (path, learnt, error, mode) => {
    shell.files.set('/w/p.png', new Uint8Array([0x89, 0x50, 0x4e, 0x47]));
    await app.openTabOnce(path);
    await settle();
    app.store.set({ tabs: app.store.get().tabs.map((tab) => ({ ...tab, ...learnt })) });
    app.setMode('edit');
    expect(app.store.get().banner?.error ?? null).toEqual(error);
    expect(app.store.get().tabs[0].mode).toBe(mode);
  });

  it('a file that begins with a byte-order mark keeps it', async () => {
    shell.files.set('/w/bom.md', '\uFEFF# a\n');
    await app.openTabOnce('/w/bom.md');
    await settle();
    expect(app.store.get().tabs[0]).toMatchObject({ content: '# a\n', bom: true });
    app.onEditorChange('# b\n');
    await app.saveActive();
    expect(shell.files.get('/w/bom.md')).toBe('\uFEFF# b\n');
    expect(app.store.get().tabs[0].content).toBe('# b\n');
  });

  it('a save after one that failed and left the file as it was asks nothing', async () => {
    const failures = [{ code: 'writeFailed', detail: 'No space left on device (os error 28)' }];
    shell.handlers.set('write_file', async (args) => {
      const failure = failures.shift();
      if (failure !== undefined) throw failure;
      const path = args.path as string;
      if (args.expected !== fakeIdentity(shell.files.get(path) as string)) throw { code: 'fileChanged' };
      shell.files.set(path, args.content as string);
      return fakeIdentity(args.content as string);
    });
    await app.openTabOnce('/w/a.md');
    await settle();
    app.onEditorChange('# a, edited');
    await app.saveActive();
    expect(app.store.get().banner?.error).toEqual({ code: 'writeFailed', detail: 'No space left on device (os error 28)' });
    expect(shell.files.get('/w/a.md')).toBe('# a');
    await app.saveActive();
    expect(shell.log.filter((entry) => entry.startsWith('dialog.message'))).toEqual([]);
    expect(shell.files.get('/w/a.md')).toBe('# a, edited');
    expect(app.store.get().modifiedPaths.size).toBe(0);
  });

  it('without a copy nothing is written and nothing is shown', async () => {
    await app.openTabOnce('/w/a.md');
    await settle();
    await app.saveActive();
    expect(shell.log.some((entry) => entry.startsWith('write_file'))).toBe(false);
    expect(app.store.get().banner).toBeNull();
  });
});

describe('saves cut short in the last run', () => {
  // The last run showed a and b, a active; a save was cut short as it wrote
  // over `path` in place, leaving the file part old and part new.
  it.each([
    ['of a document among the restored tabs', '/w/b.md', ['/w/a.md', '/w/b.md']],
    ['of a document whose tab was gone', '/w/c.md', ['/w/a.md', '/w/b.md', '/w/c.md']],
  ])('a save %s comes back as its unsaved copy, shown, with the banner', async (_case, path, tabs) => {
    localStorage.setItem(WORKSPACE_KEY, JSON.stringify({ folder: null, tabs: ['/w/a.md', '/w/b.md'], activeFile: '/w/a.md' }));
    const mixed = 'new head\r\nold tail\r\n';
    shell.files.set(path, mixed);
    shell.handlers.set('take_interrupted_saves', async () => [
      { path, content: '\uFEFFnew head\r\nnew tail\r\n', identity: fakeIdentity(mixed) },
    ]);
    await app.restoreWorkspaceState();
    await settle();
    const state = app.store.get();
    expect([strip(), state.activePath]).toEqual([tabs, path]);
    expect(state.editBuffers.get(path)).toBe('new head\nnew tail\n');
    expect(state.modifiedPaths.has(path)).toBe(true);
    expect(state.banner?.error).toEqual({ code: 'saveInterrupted', detail: path.slice(3) });

    // Saved again, it is written over the file as the interrupted save left it, unasked.
    await app.saveActive();
    expect(shell.log.filter((entry) => entry.startsWith('dialog.message'))).toEqual([]);
    expect(shell.files.get(path)).toBe('new head\r\nnew tail\r\n');
    expect(app.store.get().modifiedPaths.size).toBe(0);
  });

  it('a save whose file holds the new text already is not given back: nothing is shown', async () => {
    localStorage.setItem(WORKSPACE_KEY, JSON.stringify({ folder: null, tabs: ['/w/a.md', '/w/b.md'], activeFile: '/w/a.md' }));
    shell.handlers.set('take_interrupted_saves', async () => []);
    await app.restoreWorkspaceState();
    await settle();
    const state = app.store.get();
    expect([strip(), state.activePath, state.editBuffers.size, state.modifiedPaths.size, state.banner]).toEqual([
      ['/w/a.md', '/w/b.md'],
      '/w/a.md',
      0,
      0,
      null,
    ]);
  });

  it('the text comes back whole and can be saved even where the file was cut in the middle of a character', async () => {
    // "中" is three bytes; the save was cut after the first of them.
    const mixed = new Uint8Array([0x61, 0xe4, 0x62, 0x0a]);
    shell.files.set('/w/z.md', mixed);
    shell.handlers.set('take_interrupted_saves', async () => [{ path: '/w/z.md', content: 'a中\n', identity: fakeIdentity(mixed) }]);
    const writes: unknown[] = [];
    shell.handlers.set('write_file', async (args) => {
      writes.push([args.content, args.expected]);
      return 'written';
    });
    await app.restoreWorkspaceState();
    await settle();
    expect(app.store.get().tabs[0]).toMatchObject({ path: '/w/z.md', notUtf8: true, interruptedSave: true });
    await app.saveActive();
    expect(writes).toEqual([['a中\n', fakeIdentity(mixed)]]);
    expect(app.store.get().tabs[0]).toMatchObject({ content: 'a中\n', identity: 'written' });
    expect(app.store.get().tabs[0].interruptedSave).toBeUndefined();
  });
});

describe('a close request of the window', () => {
  it.each([
    ['no copy: it closes without a question', 'window:close-requested', null, [], ['close']],
    ['a copy equal to its document: it closes without a question', 'window:close-requested', '# a', [], ['close']],
    ['an unsaved copy, answered No: the window and the copy stay', 'window:close-requested', 'edited', ['No'], ['asking', 'keep']],
    ['an unsaved copy, answered Yes: it closes', 'window:close-requested', 'edited', ['Yes'], ['asking', 'close']],
    ['the program told to stop, with an unsaved copy: it closes without a question', 'app:ending', 'edited', [], ['close']],
  ])('%s', async (_case, event, copy, replies, answers) => {
    const sent: unknown[] = [];
    shell.handlers.set('window.answer_close', async (args) => {
      sent.push(args.answer);
      return null;
    });
    shell.answers.push(...replies);
    const stop = app.start();
    await settle();
    await app.openTabOnce('/w/a.md');
    await settle();
    if (copy !== null) app.onEditorChange(copy);
    shell.emit(event, null);
    await settle();
    stop();
    const questions = shell.log.filter((entry) => entry.startsWith('dialog.message'));
    expect(questions).toHaveLength(replies.length);
    expect(sent).toEqual(answers);
    expect(app.store.get().editBuffers.get('/w/a.md') ?? null).toBe(copy);
  });
});

describe('what the document view reports', () => {
  it('a scroll offset goes to the tab active when it is saved, and only a change is written', async () => {
    await app.restoreWorkspaceState();
    await app.openTabOnce('/w/a.md');
    await app.openTabOnce('/w/b.md');
    const offsets = () => app.store.get().tabs.map((tab) => tab.scrollTop);
    app.saveTabScroll(250);
    expect(offsets()).toEqual([0, 250]);
    app.selectTab('/w/a.md');
    app.saveTabScroll(40.5);
    expect(offsets()).toEqual([40.5, 250]);
    const before = app.store.get().tabs;
    for (const offset of [40.5, NaN, Infinity]) app.saveTabScroll(offset);
    expect(app.store.get().tabs).toBe(before);
    await app.closeAllTabs();
    app.saveTabScroll(10);
    expect(app.store.get().tabs).toEqual([]);
  });

  it('a switch between view and edit starts at the line at the top of what showed the document, until the view saves its own offset', async () => {
    await app.openTabOnce('/w/a.md');
    const tab = () => app.store.get().tabs[0];
    const fromView = provideTopLine(() => 42);
    app.setMode('edit');
    expect([tab().mode, tab().readingLine]).toEqual(['edit', 42]);
    fromView();
    const fromEditor = provideTopLine(() => 7.6);
    app.setMode('view');
    expect([tab().mode, tab().readingLine]).toEqual(['view', 7]);
    fromEditor();
    app.saveTabScroll(120);
    expect([tab().scrollTop, tab().readingLine]).toEqual([120, undefined]);
    // Nothing says where the reader is: each starts where it would.
    app.setMode('edit');
    expect(tab().readingLine).toBeUndefined();
  });

  it('the outline is kept until the active document changes; the same list again changes nothing', async () => {
    await app.openTabOnce('/w/a.md');
    const items = [{ id: 'h-0', text: 'A', level: 1 }];
    app.setOutlineItems(items);
    let notified = 0;
    app.store.subscribe(() => notified++);
    app.setOutlineItems([{ id: 'h-0', text: 'A', level: 1 }]);
    expect(notified).toBe(0);
    app.setMode('edit');
    expect(app.store.get().outlineItems).toBe(items);
    await app.openTabOnce('/w/b.md');
    expect(app.store.get().outlineItems).toEqual([]);
  });

  it.each([
    ['no tab: the global zoom', null, 2.5, { zoom: 2.5 }],
    ['no tab, beyond the bound', null, 9, { zoom: 3 }],
    ['a Markdown tab: the global zoom', '/w/a.md', 0.1, { zoom: 0.5, imageZoom: 1 }],
    ['a code tab: the global zoom, rounded', '/w/x.py', 1.23456, { zoom: 1.2346, imageZoom: 1 }],
    ['a picture: its own zoom within 0.5 to 3', '/w/p.png', 5, { zoom: 1, imageZoom: 3 }],
    ['a PDF: its own zoom', '/w/d.pdf', 0.75, { zoom: 1, imageZoom: 0.75 }],
    ['a board: its own zoom within 1 to 10', '/w/m.drawio', 9.5, { zoom: 1, imageZoom: 9.5 }],
    ['a board: never below 1', '/w/s.scap', 0.6, { zoom: 1, imageZoom: 1 }],
    ['no number: nothing changes', '/w/a.md', NaN, { zoom: 1, imageZoom: 1 }],
  ])('zoomTo on %s', async (_case, path, value, expected) => {
    shell.handlers.set('read_markdown_file', async (args) => readAnswer('', args));
    app.store.set({ zoom: 1 });
    if (path !== null) await app.openTabOnce(path);
    app.zoomTo(value);
    const state = app.store.get();
    expect({ zoom: state.zoom, ...(path === null ? {} : { imageZoom: state.tabs[0].imageZoom }) }).toEqual(expected);
  });

  it('a picture\'s zoom stays with its tab; another picture keeps its own', async () => {
    await app.openTabOnce('/w/p.png');
    app.zoomTo(2);
    await app.openTabOnce('/w/q.png');
    app.zoomTo(0.8);
    app.selectTab('/w/p.png');
    expect(app.store.get().tabs.map((tab) => tab.imageZoom)).toEqual([2, 0.8]);
  });

  it('zoomBy steps the zoom the active tab follows; a picture\'s own zoom is back to 1 after a restart', async () => {
    await app.restoreWorkspaceState();
    await app.openTabOnce('/w/a.md');
    app.zoomBy(1.1);
    await app.openTabOnce('/w/p.png');
    app.zoomBy(1.1);
    app.zoomBy(1.1);
    expect([app.store.get().zoom, app.store.get().tabs.map((tab) => tab.imageZoom)]).toEqual([1.1, [1, 1.21]]);
    const again = createAppController({ now: () => ++clock });
    await again.restoreWorkspaceState();
    expect(again.store.get().tabs.map((tab) => [tab.path, tab.imageZoom])).toEqual([['/w/a.md', 1], ['/w/p.png', 1]]);
  });
});

describe('the keyboard shortcuts', () => {
  let stop: () => void = () => {};

  afterEach(() => stop());

  // Sends a key press to the window as the page would see it; true when its default survived.
  const press = (init: KeyboardEventInit) =>
    window.dispatchEvent(new KeyboardEvent('keydown', { cancelable: true, bubbles: true, ...init }));

  it.each<[string, string | null, KeyboardEventInit, boolean, boolean]>([
    ['Ctrl+L on a code tab', '/w/x.py', { key: 'l', ctrlKey: true }, true, false],
    ['Meta+L on a code tab', '/w/x.py', { key: 'l', metaKey: true }, true, false],
    ['Ctrl+Shift+L on a plain-text tab', '/w/notes.txt', { key: 'L', ctrlKey: true, shiftKey: true }, true, false],
    ['Meta+L on a file without extension', '/w/README', { key: 'l', metaKey: true }, true, false],
    ['Ctrl+L on a Markdown tab', '/w/a.md', { key: 'l', ctrlKey: true }, false, false],
    ['Ctrl+L with no tab', null, { key: 'l', ctrlKey: true }, false, false],
    ['L alone on a code tab', '/w/x.py', { key: 'l' }, false, true],
    ['Alt+L on a code tab', '/w/x.py', { key: 'l', altKey: true }, false, true],
    ['Ctrl+K on a code tab', '/w/x.py', { key: 'k', ctrlKey: true }, false, true],
  ])('%s: bar shown %s, default kept %s', async (_case, path, init, shown, defaultKept) => {
    for (const file of ['/w/x.py', '/w/notes.txt', '/w/README']) shell.files.set(file, 'one\ntwo');
    if (path !== null) await app.openTabOnce(path);
    await settle();
    stop = registerShortcuts(app);
    expect(press(init)).toBe(defaultKept);
    expect(app.store.get().goToLineVisible).toBe(shown);
  });

  it('acts on the tab active at the key press and stops when removed', async () => {
    shell.files.set('/w/x.py', 'x = 1');
    stop = registerShortcuts(app);
    await app.openTabOnce('/w/a.md');
    await app.openTabOnce('/w/x.py');
    press({ key: 'l', ctrlKey: true });
    expect(app.store.get().goToLineVisible).toBe(true);
    app.closeGoToLine();
    app.selectTab('/w/a.md');
    press({ key: 'l', ctrlKey: true });
    expect(app.store.get().goToLineVisible).toBe(false);
    app.selectTab('/w/x.py');
    stop();
    expect(press({ key: 'l', ctrlKey: true })).toBe(true);
    expect(app.store.get().goToLineVisible).toBe(false);
  });

  it('a request for a line carries its time, so the same line can be asked for again', () => {
    app.goToLine(40);
    const first = app.store.get().gotoLine;
    app.goToLine(40);
    const second = app.store.get().gotoLine;
    expect(first).toEqual({ line: 40, ts: 1001 });
    expect(second).toEqual({ line: 40, ts: 1002 });
    for (const bad of [0, -3, 2.5, Number.NaN]) app.goToLine(bad);
    expect(app.store.get().gotoLine).toBe(second);
  });
});

describe('the settings operations', () => {
  it('apply the opacity to the window at once and reset only the layout numbers', async () => {
    app.setSkin('typora');
    app.setTheme('dark');
    app.changeLayout({ gutterLeft: 40, codeFontSize: 0.75 });
    shell.handlers.set('set_window_alpha', () => Promise.reject({ code: 'nsWindowFailed' }));
    app.changeWindowAlpha(0.3);
    await settle();
    expect(shell.log).toContain('set_window_alpha 0.3');
    app.resetLayout();
    const { skin, theme, windowAlpha, layout, banner } = app.store.get();
    expect({ skin, theme, windowAlpha, banner }).toEqual({ skin: 'typora', theme: 'dark', windowAlpha: 0.3, banner: null });
    expect(layout).toEqual(DEFAULT_LAYOUT);
    app.openSettings();
    expect(app.store.get().settingsVisible).toBe(true);
    app.closeSettings();
    expect(app.store.get().settingsVisible).toBe(false);
  });
});
