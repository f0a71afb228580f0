import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SCROLL_SAVE_DELAY_MS } from '../view/Viewer';
import App from './App';
import { createAppController, type AppController } from './controller';
import { forgetFirstDocument, prepareFirstDocument } from './firstDocument';
import { deferred, installFakeShell, readAnswer, type FakeShell } from '../testing/fakeShell';
import { FILE_DROP_EVENT } from '../base/platform';
import { messagesFor } from '../base/messages';
import { PREFS_KEY } from './prefs';
import { WORKSPACE_KEY } from './workspace';

// The render worker, reduced to what these tests look at: Markdown lines become
// headings, raw HTML or paragraphs; code and plain text come back as numbered lines.
const worker = vi.hoisted(() => {
  const requests: Array<Record<string, unknown>> = [];
  const escape = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;');
  const lineOf = (text: string, index: number) =>
    `<div class="code-line"><span class="code-ln">${index + 1}</span><span class="code-content">${escape(text)}</span></div>`;
  const blockOf = (text: string) => {
    const heading = /^(#{1,6}) (.*)$/.exec(text);
    if (heading) return `<h${heading[1].length}>${escape(heading[2])}</h${heading[1].length}>`;
    return text.startsWith('<') ? text : `<p>${escape(text)}</p>`;
  };
  async function renderInWorker(request: { kind: string; content: string }) {
    requests.push(request);
    const rows = request.content.split('\n');
    if (request.kind === 'code' || request.kind === 'plain') return { html: '', lines: rows.map(lineOf) };
    return { html: rows.filter((row) => row !== '').map(blockOf).join(''), lines: null };
  }
  const prefetched: Array<Record<string, unknown>> = [];
  const prefetchRender = (request: Record<string, unknown>) => prefetched.push(request);
  return { requests, renderInWorker, prefetched, prefetchRender };
});

vi.mock('../view/renderClient', () => ({
  renderInWorker: worker.renderInWorker,
  prefetchRender: worker.prefetchRender,
  warmRenderWorker: () => {},
  rendersUnderWay: () => false,
}));

// The office conversion worker, answered by each test.
const office = vi.hoisted(() => ({
  convert: vi.fn<(bytes: ArrayBuffer, ext: string, lang: string, onPiece?: (html: string) => void) => Promise<string>>(),
}));
vi.mock('../viewers/doc/officeClient', () => ({ convertDocInWorker: office.convert, prepareDocConversion: () => undefined }));

let shell: FakeShell;

async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

function storeWorkspace(record: object): void {
  localStorage.setItem(WORKSPACE_KEY, JSON.stringify(record));
}

const storedWorkspace = () => JSON.parse(localStorage.getItem(WORKSPACE_KEY) ?? 'null');
const tabNames = () => [...document.querySelectorAll('.tabbar .tab-name')].map((el) => el.textContent);
const activeTabName = () => document.querySelector('.tabbar .tab.active .tab-name')?.textContent ?? null;
const bannerText = () => document.querySelector('.app-error-text')?.textContent ?? null;

beforeEach(() => {
  worker.requests.length = 0;
  worker.prefetched.length = 0;
  office.convert.mockReset().mockResolvedValue('<p>converted</p>');
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.removeAttribute('data-skin');
  shell = installFakeShell();
  for (const name of ['a', 'b', 'c', 'd']) shell.files.set(`/w/${name}.md`, `text ${name}`);
  shell.folders.set('/w', [{ name: 'a.md', path: '/w/a.md', isDir: false, children: [] }]);
});

afterEach(() => {
  cleanup();
  forgetFirstDocument();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete window.__TOVRIN_INTERNALS__;
});

describe('start-up', () => {
  it('runs its steps in order: opacity, drops, restore (folder, the queue and the saves cut short, tabs, the shown one read), signal', async () => {
    storeWorkspace({ folder: '/w', tabs: ['/w/a.md', '/w/b.md', '/w/c.md'], activeFile: '/w/b.md' });
    localStorage.setItem(PREFS_KEY, JSON.stringify({ windowAlpha: 0.7 }));
    shell.pending.push('/w/d.md');
    const scan = deferred<unknown>();
    shell.handlers.set('scan_tree', () => scan.promise);
    render(<App />);
    await settle();
    // The signal listener starts while the folder is still being scanned.
    expect(shell.log).toEqual([
      'set_window_alpha 0.7',
      `event.listen ${FILE_DROP_EVENT}`,
      'scan_tree /w',
      'event.listen open-file-signal',
      'event.listen window:close-requested',
      'event.listen app:ending',
    ]);
    scan.resolve([]);
    await settle();
    expect(shell.log.slice(6)).toEqual([
      // The handed-over file is shown in place of the restored active tab:
      // only it is read; the restored tabs are read when shown.
      'take_pending_open_files',
      'take_interrupted_saves',
      'watch_path /w/d.md',
      'read_markdown_file /w/d.md',
      // With a document active, its folder's changes are listened for.
      'event.listen file-changed',
    ]);
    expect(tabNames()).toEqual(['a.md', 'b.md', 'c.md', 'd.md']);
    expect(activeTabName()).toBe('d.md');
    expect(storedWorkspace()).toEqual({ folder: '/w', tabs: ['/w/a.md', '/w/b.md', '/w/c.md', '/w/d.md'], activeFile: '/w/d.md' });
  });

  it.each([
    ['a handed-over document', ['/w/a.md'], 'a.md'],
    ['nothing handed over', [], null],
  ])('draws no empty state until the restore and the handed-over files are known: %s', async (_case, handed, shown) => {
    storeWorkspace({ folder: '/w', tabs: [], activeFile: null });
    const scan = deferred<unknown>();
    shell.handlers.set('scan_tree', () => scan.promise);
    const take = deferred<string[]>();
    shell.handlers.set('take_pending_open_files', () => take.promise);
    render(<App />);
    await settle();
    const emptyShown = () => ({
      card: document.querySelector('.viewer-empty') !== null,
      noFile: document.querySelector('.toolbar-filename')?.textContent === '未打开文件',
      list: document.querySelector('.panel-tabs-empty')?.textContent === '暂无打开的文件',
    });
    const none = { card: false, noFile: false, list: false };
    expect(emptyShown()).toEqual(none);
    scan.resolve([]);
    await settle();
    expect(emptyShown()).toEqual(none);
    take.resolve(handed);
    await settle();
    expect(activeTabName()).toBe(shown);
    expect(emptyShown()).toEqual(shown === null ? { card: true, noFile: true, list: true } : none);
  });

  it.each([
    ['the saved active tab', { tabs: ['/w/a.md', '/w/b.md', '/w/c.md'], activeFile: '/w/b.md' }, 'b.md'],
    ['the last tab when the active one is not among them', { tabs: ['/w/a.md', '/w/b.md'], activeFile: '/w/x.md' }, 'b.md'],
    ['the last tab when none was active', { tabs: ['/w/a.md', '/w/b.md'], activeFile: null }, 'b.md'],
    ['nothing from a damaged record', { tabs: 'garbage', activeFile: 3 }, null],
  ])('restores %s', async (_case, record, active) => {
    storeWorkspace({ folder: null, ...record });
    render(<App />);
    await settle();
    expect(activeTabName()).toBe(active);
    expect(shell.log).not.toContain('scan_tree /w');
    // Only the active tab is read; the others are read when shown.
    expect(shell.log.filter((entry) => entry.startsWith('read_markdown_file'))).toEqual(
      active === null ? [] : [`read_markdown_file /w/${active}`],
    );
  });

  it('a restored folder keeps the side panel as stored and the tabs restore even when the scan fails', async () => {
    localStorage.setItem(PREFS_KEY, JSON.stringify({ sidebarVisible: false }));
    storeWorkspace({ folder: '/gone', tabs: ['/w/a.md'], activeFile: null });
    render(<App />);
    await settle();
    expect(bannerText()).toBe('路径不是有效目录');
    expect(document.querySelector('.sidebar')).toBeNull();
    expect(tabNames()).toEqual(['a.md']);
    expect(screen.getByText('text a')).toBeTruthy();
  });

  it('a restored tab that cannot be read is removed and its error shown', async () => {
    shell.files.set('/w/bin.dat', { code: 'binaryFile' });
    storeWorkspace({ folder: null, tabs: ['/w/a.md', '/w/bin.dat'], activeFile: '/w/bin.dat' });
    render(<App />);
    await settle();
    expect(tabNames()).toEqual(['a.md']);
    expect(activeTabName()).toBe('a.md');
    expect(bannerText()).toBe('该文件是二进制文件，无法以文本方式显示');
    expect(storedWorkspace()).toEqual({ folder: null, tabs: ['/w/a.md'], activeFile: '/w/a.md' });
  });

  it('under strict mode makes no duplicate tabs and runs the one-time steps once', async () => {
    storeWorkspace({ folder: '/w', tabs: ['/w/a.md', '/w/b.md'], activeFile: '/w/a.md' });
    shell.pending.push('/w/c.md');
    render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    await settle();
    expect(tabNames()).toEqual(['a.md', 'b.md', 'c.md']);
    const count = (entry: string) => shell.log.filter((e) => e === entry).length;
    expect(count('set_window_alpha 1')).toBe(1);
    expect(count('scan_tree /w')).toBe(1);
    expect(count('take_pending_open_files')).toBe(1);
    expect(shell.listeners('open-file-signal')).toBe(1);
    expect(shell.listeners(FILE_DROP_EVENT)).toBe(1);
    expect(storedWorkspace()).toEqual({ folder: '/w', tabs: ['/w/a.md', '/w/b.md', '/w/c.md'], activeFile: '/w/c.md' });
    // One signal opens the newly queued file once.
    shell.pending.push('/w/d.md');
    act(() => shell.emit('open-file-signal', null));
    await settle();
    expect(tabNames()).toEqual(['a.md', 'b.md', 'c.md', 'd.md']);
  });

  it('applies and writes back the preferences', async () => {
    localStorage.setItem(PREFS_KEY, JSON.stringify({ theme: 'dark', skin: 'saas', fontSize: 20, junk: 1, layout: { mdSidePadding: 40 } }));
    render(<App />);
    await settle();
    const root = document.documentElement;
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(root.getAttribute('data-skin')).toBe('neat');
    expect(root.style.getPropertyValue('--md-side-padding')).toBe('40px');
    const prefs = JSON.parse(localStorage.getItem(PREFS_KEY)!);
    expect(prefs).toMatchObject({ theme: 'dark', skin: 'neat', zoom: 1.25 });
    expect(Object.keys(prefs)).not.toContain('junk');
  });

  it('theme "system" follows the system appearance while the page runs', async () => {
    const listeners = new Set<(event: { matches: boolean }) => void>();
    vi.stubGlobal('matchMedia', () => ({
      matches: false,
      addEventListener: (_: string, fn: (event: { matches: boolean }) => void) => listeners.add(fn),
      removeEventListener: (_: string, fn: (event: { matches: boolean }) => void) => listeners.delete(fn),
    }));
    localStorage.setItem(PREFS_KEY, JSON.stringify({ theme: 'system' }));
    render(<App />);
    await settle();
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    act(() => listeners.forEach((fn) => fn({ matches: true })));
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });
});

describe('files from outside', () => {
  it.each([
    ['enter', ['/w/a.md'], []],
    ['over', ['/w/a.md'], []],
    ['leave', [], []],
    ['drop', ['/w/a.md', '/w/b.md'], ['a.md']],
  ] as const)('a %s event of the drop opens only the first dropped file', async (type, paths, tabs) => {
    render(<App />);
    await settle();
    act(() => shell.emit(FILE_DROP_EVENT, { type, paths, position: { x: 1, y: 1 } }));
    await settle();
    expect(tabNames()).toEqual(tabs);
  });

  it('a dropped folder opens in the tree and shows the side panel', async () => {
    localStorage.setItem(PREFS_KEY, JSON.stringify({ sidebarVisible: false }));
    render(<App />);
    await settle();
    act(() => shell.emit(FILE_DROP_EVENT, { type: 'drop', paths: ['/w'], position: { x: 1, y: 1 } }));
    await settle();
    expect(shell.log).toContain('scan_tree /w');
    expect(document.querySelector('.sidebar')).not.toBeNull();
    expect(document.querySelector('.toolbar-center')?.getAttribute('title')).toBe('/w');
    expect(tabNames()).toEqual([]);
  });
});

describe('the window', () => {
  it('with nothing open: empty state, no corner controls, an empty open-files list', async () => {
    render(<App />);
    await settle();
    expect(screen.getByText('快速浏览本地文本、图片文件')).toBeTruthy();
    expect(screen.getByText('或将文件 / 文件夹拖入窗口')).toBeTruthy();
    expect(screen.getByText('暂无打开的文件')).toBeTruthy();
    expect(document.querySelector('.corner-controls-left')).toBeNull();
    expect(document.querySelector('.corner-controls')).toBeNull();
    expect(document.querySelector('.tabbar-wrap')).toBeNull();
  });

  it('shows the loading card while the active document loads', async () => {
    const read = deferred<ArrayBuffer>();
    shell.handlers.set('read_markdown_file', () => read.promise);
    shell.pending.push('/w/a.md');
    render(<App />);
    await settle();
    expect(document.querySelector('.viewer-pending-name')?.textContent).toBe('正在打开 a.md…');
    read.resolve(readAnswer('loaded text'));
    await settle();
    expect(document.querySelector('.viewer-pending')).toBeNull();
    expect(screen.getByText('loaded text')).toBeTruthy();
  });

  it("shows a workbook's first sheet as soon as it is converted, before the others", async () => {
    const rest = deferred<string>();
    office.convert.mockImplementation((_bytes, _ext, _lang, onPiece) => {
      onPiece?.('<h2>First</h2><p>one</p>');
      return rest.promise;
    });
    shell.files.set('/w/book.xlsx', 'PK');
    shell.pending.push('/w/book.xlsx');
    render(<App />);
    const papers = () => [...document.querySelectorAll('.doc-paper')].map((paper) => paper.textContent);
    await waitFor(() => expect(papers()).toEqual(['Firstone']));
    expect(document.querySelector('.viewer-pending')).toBeNull();
    rest.resolve('<h2>First</h2><p>one</p><h2>Second</h2><p>two</p>');
    await waitFor(() => expect(papers()).toEqual(['Firstone', 'Secondtwo']));
  });

  it.each([
    ['/w/a.md', false],
    ['/w/p.png', true],
    ['/w/r.xlsx', true],
  ])('the edit button on %s is disabled: %s; the view button never', async (path, disabled) => {
    shell.handlers.set('read_markdown_file', async (args) => readAnswer('', args));
    shell.pending.push(path);
    render(<App />);
    await settle();
    const [edit, view] = document.querySelectorAll<HTMLButtonElement>('.mode-switch .mode-btn');
    expect(edit.disabled).toBe(disabled);
    expect(view.disabled).toBe(false);
    expect(view.classList.contains('active')).toBe(true);
  });

  it.each([
    ['a Latin-1 file', new Uint8Array([0x63, 0x61, 0x66, 0xe9, 0x0a]), true, messagesFor('zh').errors.editNotUtf8],
    ['a UTF-8 file', new TextEncoder().encode('café\n'), false, messagesFor('zh').app.editTitle],
  ])('the edit button on %s: disabled or not, its title says why', async (_case, bytes, disabled, title) => {
    shell.files.set('/w/l.txt', bytes);
    shell.pending.push('/w/l.txt');
    render(<App />);
    await settle();
    const [edit] = document.querySelectorAll<HTMLButtonElement>('.mode-switch .mode-btn');
    expect([edit.disabled, edit.title]).toEqual([disabled, title]);
  });

  it('places the expand and outline buttons by panel visibility and active tab', async () => {
    render(<App />);
    await settle();
    fireEvent.click(screen.getByTitle('收起侧边栏'));
    expect(document.querySelector('.sidebar')).toBeNull();
    expect(document.querySelectorAll('.sidebar-float:not(.in-row)')).toHaveLength(1);
    fireEvent.click(screen.getByTitle('收起大纲'));
    expect(document.querySelector('.outline-panel')).toBeNull();
    expect(document.querySelector('.outline-toggle')).toBeNull();

    shell.pending.push('/w/a.md');
    act(() => shell.emit('open-file-signal', null));
    await settle();
    expect(document.querySelectorAll('.sidebar-float:not(.in-row)')).toHaveLength(0);
    expect(document.querySelectorAll('.corner-controls-left .sidebar-float.in-row')).toHaveLength(1);
    expect(document.querySelectorAll('.corner-controls .outline-toggle')).toHaveLength(1);
    fireEvent.click(screen.getByTitle('展开侧边栏'));
    expect(document.querySelector('.sidebar')).not.toBeNull();
    fireEvent.click(screen.getByTitle('展开大纲'));
    expect(document.querySelector('.outline-panel .outline-toggle')).not.toBeNull();
    expect(JSON.parse(localStorage.getItem(PREFS_KEY)!)).toMatchObject({ sidebarVisible: true, outlineVisible: true });
  });

  it.each([
    ['.resize-handle.right', 400, '.sidebar', '500px', 'sidebarWidth', 500],
    ['.resize-handle.right', -400, '.sidebar', '160px', 'sidebarWidth', 160],
    ['.resize-handle.right', 37, '.sidebar', '267px', 'sidebarWidth', 267],
    ['.resize-handle.left', -400, '.outline-panel', '380px', 'outlineWidth', 380],
    ['.resize-handle.left', 400, '.outline-panel', '160px', 'outlineWidth', 160],
  ])('dragging %s by %i px stops within its limits', async (handle, moved, panel, width, field, stored) => {
    render(<App />);
    await settle();
    fireEvent.pointerDown(document.querySelector(handle)!, { clientX: 500 });
    expect(document.body.classList.contains('panel-resizing')).toBe(true);
    act(() => {
      window.dispatchEvent(new MouseEvent('pointermove', { clientX: 500 + moved / 2 }));
      window.dispatchEvent(new MouseEvent('pointermove', { clientX: 500 + moved }));
      window.dispatchEvent(new MouseEvent('pointerup'));
    });
    expect((document.querySelector(panel) as HTMLElement).style.width).toBe(width);
    expect(document.body.classList.contains('panel-resizing')).toBe(false);
    expect(JSON.parse(localStorage.getItem(PREFS_KEY)!)[field]).toBe(stored);
  });

  it('names the active document in the toolbar, without the unsaved mark or badge', async () => {
    shell.pending.push('/w/a.md');
    render(<App />);
    await settle();
    expect(document.querySelector('.toolbar-filename')?.textContent).toBe('a.md');
    expect(document.querySelector('.modified-badge')).toBeNull();
  });
});

describe('the error banner', () => {
  it('shows the last error, follows the language and closes by its button', async () => {
    shell.files.set('/w/x.md', { code: 'readFailed', detail: 'Input/output error' });
    render(<App />);
    await settle();
    shell.pending.push('/w/x.md');
    act(() => shell.emit('open-file-signal', null));
    await settle();
    expect(bannerText()).toBe('读取文件失败: Input/output error');
    fireEvent.click(screen.getByTitle('语言：中文 / Language'));
    expect(bannerText()).toBe('Failed to read file: Input/output error');
    fireEvent.click(screen.getByTitle('Close'));
    expect(bannerText()).toBeNull();
  });

  it('closes 8 seconds after the last of two errors 5 seconds apart', async () => {
    vi.useFakeTimers();
    shell.files.set('/w/x.md', { code: 'binaryFile' });
    shell.files.set('/w/y.md', { code: 'pathIsDirFile' });
    render(<App />);
    const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
    await flush();
    shell.pending.push('/w/x.md');
    act(() => shell.emit('open-file-signal', null));
    await flush();
    expect(bannerText()).toBe('该文件是二进制文件，无法以文本方式显示');
    await act(() => vi.advanceTimersByTimeAsync(5000));
    shell.pending.push('/w/y.md');
    act(() => shell.emit('open-file-signal', null));
    await flush();
    expect(bannerText()).toBe('该路径是目录，不是可打开的文件');
    await act(() => vi.advanceTimersByTimeAsync(7999));
    expect(bannerText()).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(bannerText()).toBeNull();
  });
});

describe('the document view', () => {
  let app: AppController;

  beforeEach(() => {
    app = createAppController();
  });

  const pane = () => document.querySelector<HTMLElement>('.viewer-scroll')!;
  const clickTab = (name: string) =>
    fireEvent.click([...document.querySelectorAll('.tabbar .tab-name')].find((el) => el.textContent === name)!);
  const tabOf = (path: string) => app.store.get().tabs.find((tab) => tab.path === path)!;

  async function scrollTo(offset: number, wait: number): Promise<void> {
    pane().scrollTop = offset;
    fireEvent.scroll(pane());
    await act(() => new Promise((resolve) => setTimeout(resolve, wait)));
  }

  async function open(...paths: string[]): Promise<void> {
    shell.pending.push(...paths);
    act(() => shell.emit('open-file-signal', null));
    await settle();
  }

  it('the empty state is the view\'s own, drawn once', async () => {
    render(<App controller={app} />);
    await settle();
    expect(document.querySelectorAll('.viewer-empty')).toHaveLength(1);
    const card = document.querySelector('.viewer-empty .viewer-empty-card')!;
    expect(card.querySelector('h1')?.textContent).toBe('Tovrin');
    expect([...card.querySelectorAll('kbd')].map((kbd) => kbd.textContent)).toEqual(['Ctrl+O', 'Ctrl+Shift+O', 'Ctrl+P', 'Ctrl+F']);
    expect(worker.requests).toEqual([]);
  });

  it.each([
    ['/w/a.md', { kind: 'markdown', fileDir: '/w', language: undefined }, '.viewer-content.markdown-body:not(.full-width)'],
    ['/w/src/b.py', { kind: 'code', fileDir: '/w/src', language: 'python' }, '.viewer-content.full-width .code-line'],
    ['/w/notes.txt', { kind: 'plain', fileDir: '/w', language: undefined }, '.viewer-content.full-width .code-line'],
    ['/c.csv', { kind: 'csv', fileDir: '/', language: undefined }, '.viewer-content.csv-view'],
  ])('%s is rendered as its kind, from its folder', async (path, request, shown) => {
    shell.files.set(path, 'one\ntwo');
    render(<App controller={app} />);
    await open(path);
    expect(worker.requests).toEqual([{ ...request, content: 'one\ntwo', uiLang: 'zh' }]);
    expect(document.querySelector(shown)).not.toBeNull();
    expect(pane().textContent).toContain('two');
  });

  it.each([
    ['/w/a.md', 'zh'],
    ['/w/src/b.py', 'en'],
    ['/c.csv', 'en'],
  ])('%s handed over at launch is rendered ahead at page entry (%s) exactly as its view asks for it', async (path, lang) => {
    shell.files.set(path, 'one\ntwo');
    shell.pending.push(path);
    localStorage.setItem(PREFS_KEY, JSON.stringify({ lang }));
    prepareFirstDocument();
    await settle();
    expect(worker.prefetched).toHaveLength(1);
    render(<App controller={createAppController()} />);
    await settle();
    expect(worker.requests).toEqual(worker.prefetched);
    expect(pane().textContent).toContain('two');
  });

  it.each([
    ['Markdown', 'md'],
    ['code', 'py'],
  ])('each %s tab keeps its own scroll offset across switches', async (_kind, ext) => {
    for (const name of ['a', 'b']) shell.files.set(`/w/${name}.${ext}`, `${name}\n`.repeat(50));
    render(<App controller={app} />);
    await open(`/w/a.${ext}`, `/w/b.${ext}`);
    await scrollTo(120, SCROLL_SAVE_DELAY_MS + 30);
    expect(tabOf(`/w/b.${ext}`).scrollTop).toBe(120);
    clickTab(`a.${ext}`);
    await settle();
    expect(pane().scrollTop).toBe(0);
    await scrollTo(300, SCROLL_SAVE_DELAY_MS + 30);
    // Switched away before the save is due: it is dropped, not put on the next tab.
    await scrollTo(333, 0);
    clickTab(`b.${ext}`);
    await settle();
    await act(() => new Promise((resolve) => setTimeout(resolve, SCROLL_SAVE_DELAY_MS + 30)));
    expect([tabOf(`/w/a.${ext}`).scrollTop, tabOf(`/w/b.${ext}`).scrollTop]).toEqual([300, 120]);
    expect(pane().scrollTop).toBe(120);
    clickTab(`a.${ext}`);
    await settle();
    expect(pane().scrollTop).toBe(300);
  });

  it('the outline of the shown document reaches the root and leaves with it', async () => {
    shell.files.set('/w/a.md', '# Alpha\ntext\n## Beta');
    shell.files.set('/w/b.md', '### Gamma');
    shell.files.set('/w/p.png', '');
    render(<App controller={app} />);
    const outline = () => app.store.get().outlineItems.map((item) => [item.id, item.text, item.level]);
    await open('/w/a.md');
    expect(outline()).toEqual([['h-0', 'Alpha', 1], ['h-1', 'Beta', 2]]);
    expect(document.getElementById('h-1')?.textContent).toBe('Beta');
    // A tab still loading, a picture and no tab at all have no headings.
    const read = deferred<ArrayBuffer>();
    shell.handlers.set('read_markdown_file', () => read.promise);
    await open('/w/b.md');
    expect(document.querySelector('.viewer-pending')).not.toBeNull();
    expect(outline()).toEqual([]);
    read.resolve(readAnswer('### Gamma'));
    await settle();
    expect(outline()).toEqual([['h-0', 'Gamma', 3]]);
    await open('/w/p.png');
    expect(outline()).toEqual([]);
    clickTab('b.md');
    await settle();
    expect(outline()).toEqual([['h-0', 'Gamma', 3]]);
    await act(() => app.closeAllTabs());
    expect(outline()).toEqual([]);
    expect(document.querySelector('.viewer-empty')).not.toBeNull();
  });

  it('a link to another Markdown file opens it in a tab', async () => {
    shell.files.set('/w/docs/a.md', '<a href="../b.md">next</a>');
    shell.files.set('/w/b.md', 'text b');
    render(<App controller={app} />);
    await open('/w/docs/a.md');
    fireEvent.click(screen.getByText('next'));
    await settle();
    expect(tabNames()).toEqual(['a.md', 'b.md']);
    expect(activeTabName()).toBe('b.md');
    expect(screen.getByText('text b')).toBeTruthy();
  });

  it('go to line reaches the view of a code tab', async () => {
    shell.files.set('/w/b.py', 'x = 1\ny = 2\nz = 3');
    render(<App controller={app} />);
    await open('/w/b.py');
    act(() => app.store.set({ gotoLine: { line: 2, ts: 1 } }));
    const flashed = [...document.querySelectorAll('.code-line-flash .code-content')].map((el) => el.textContent);
    expect(flashed).toEqual(['y = 2']);
  });

  it('Ctrl+L opens the go-to-line bar over a code tab, and Enter takes the view to the line', async () => {
    shell.files.set('/w/b.py', 'x = 1\ny = 2\nz = 3');
    render(<App controller={app} />);
    await open('/w/b.py');
    const press = () => fireEvent.keyDown(window, { key: 'l', ctrlKey: true });
    expect(press()).toBe(false);
    const bar = document.querySelector('.viewer-wrap > .tabbar-wrap + .goto-line');
    const input = bar?.querySelector<HTMLInputElement>('input.goto-line-input');
    expect(document.activeElement).toBe(input);
    fireEvent.change(input!, { target: { value: '3' } });
    fireEvent.keyDown(input!, { key: 'Enter' });
    expect(document.querySelector('.goto-line')).toBeNull();
    expect(app.store.get().gotoLine).toEqual({ line: 3, ts: expect.any(Number) });
    const flashed = [...document.querySelectorAll('.code-line-flash .code-content')].map((el) => el.textContent);
    expect(flashed).toEqual(['z = 3']);
    // Opened again, it leaves when the focus goes elsewhere.
    press();
    fireEvent.blur(document.querySelector('.goto-line-input')!);
    expect(document.querySelector('.goto-line')).toBeNull();
  });

  it.each([
    ['a Markdown tab changes the global zoom', '/w/a.md', 1.4918, 1],
    ['a picture tab changes only its own zoom', '/w/p.png', 1, 1.4918],
    ['a board tab changes only its own zoom', '/w/m.drawio', 1, 1.4918],
  ])('a pinch on %s', async (_case, path, zoom, imageZoom) => {
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => setTimeout(() => callback(0), 0));
    shell.files.set(path, 'text');
    render(<App controller={app} />);
    await open(path);
    act(() => {
      window.dispatchEvent(new WheelEvent('wheel', { ctrlKey: true, deltaY: -100, cancelable: true }));
    });
    await settle();
    expect(app.store.get().zoom).toBe(zoom);
    expect(tabOf(path).imageZoom).toBe(imageZoom);
    expect(JSON.parse(localStorage.getItem(PREFS_KEY)!).zoom).toBe(zoom);
  });

  it('the zoom controls in the corner show and set the zoom the active document follows', async () => {
    shell.files.set('/w/p.png', '');
    render(<App controller={app} />);
    await settle();
    expect(document.querySelector('.zoom-controls')).toBeNull();
    await open('/w/a.md', '/w/p.png');
    // Of the two handed over, only the last was read; the first is read when shown.
    clickTab('a.md');
    await settle();
    const corner = () => [...document.querySelectorAll('.corner-controls > *')].map((el) => el.className);
    const label = () => document.querySelector('.corner-controls .zoom-label')?.textContent;
    const press = (key: string) => fireEvent.keyDown(window, { key, ctrlKey: true });
    act(() => app.store.set({ outlineVisible: false }));
    expect(corner()).toEqual(['zoom-controls', 'outline-toggle']);
    expect(label()).toBe('100%');
    press('=');
    press('+');
    expect([label(), app.store.get().zoom]).toEqual(['121%', 1.21]);
    expect(document.querySelector<HTMLElement>('.viewer-content')?.style.zoom).toBe('1.21');
    fireEvent.click(document.querySelector('.zoom-controls .tool-btn')!);
    expect(label()).toBe('110%');
    // The picture has its own zoom; the text keeps the global one.
    clickTab('p.png');
    expect(label()).toBe('100%');
    press('=');
    expect([label(), tabOf('/w/p.png').imageZoom, app.store.get().zoom]).toEqual(['110%', 1.1, 1.1]);
    press('0');
    expect(label()).toBe('100%');
    clickTab('a.md');
    expect(label()).toBe('110%');
    fireEvent.click(document.querySelector('.zoom-controls .zoom-label')!);
    expect([label(), app.store.get().zoom]).toEqual(['100%', 1]);
  });

  it('edit mode shows the source in the editor, loaded on first use, and view mode renders the edited text', async () => {
    // jsdom measures no text; the editor asks for it while it draws its selection.
    Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
    Range.prototype.getBoundingClientRect ??= () => new DOMRect();
    shell.files.set('/w/a.md', '# Alpha');
    render(<App controller={app} />);
    await open('/w/a.md');
    fireEvent.click(screen.getByText('编辑'));
    expect(document.querySelector('.app-loading')?.textContent).toBe('正在加载编辑器…');
    // The editor's module is fetched now, which on a busy machine takes a while.
    await waitFor(() => expect(document.querySelector('.editor-wrap .cm-content')?.textContent).toBe('# Alpha'), {
      timeout: 20_000,
    });
    expect(document.querySelector('h1')).toBeNull();
    act(() => app.onEditorChange('# Alpha beta'));
    expect(document.querySelector('.modified-badge')?.textContent).toBe('未保存');
    fireEvent.click(screen.getByText('阅读'));
    await settle();
    expect(document.querySelector('.viewer-content h1')?.textContent).toBe('Alpha beta');
  });
});
