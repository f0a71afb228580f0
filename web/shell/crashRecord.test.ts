import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, installFakeShell, readAnswer, type FakeShell } from '../testing/fakeShell';
import { createAppController, type AppController } from './controller';
import { CRASH_RECORD_KEY, heldBackAtStart, loadCrashRecord } from './crashRecord';
import { SHOWN_SAFELY_MS } from './flows/session';
import { WORKSPACE_KEY } from './workspace';

let shell: FakeShell;
let app: AppController;
let stop: (() => void) | null = null;

async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
  await vi.advanceTimersByTimeAsync(0);
}

const storedRecord = () => JSON.parse(localStorage.getItem(CRASH_RECORD_KEY) ?? 'null');
const reads = () => shell.log.filter((entry) => entry.startsWith('read_markdown_file'));
const standing = () =>
  app.store.get().tabs.map((tab) => `${tab.path} ${tab.content !== null ? 'loaded' : tab.pending ? 'loading' : 'unread'}`);

/** Starts the page's session over the stored records, as a page load does. */
async function startPage(): Promise<void> {
  app = createAppController();
  stop = app.start();
  await settle();
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  shell = installFakeShell();
  for (const name of ['a', 'b', 'c']) shell.files.set(`/w/${name}.md`, `# ${name}`);
});

afterEach(() => {
  stop?.();
  stop = null;
  vi.useRealTimers();
  delete window.__TOVRIN_INTERNALS__;
});

describe('the crash-restore record', () => {
  it.each([
    {
      name: 'absent: every tab restores, the active one read',
      stored: null,
      activeFile: '/w/b.md',
      tabs: ['/w/a.md unread', '/w/b.md loaded', '/w/c.md unread'],
      active: '/w/b.md',
      banner: null,
      heldBack: [],
    },
    {
      name: 'damaged: read as empty',
      stored: '{"showing":"/w/b.md","heldBack":[3,null]}',
      activeFile: '/w/b.md',
      tabs: ['/w/a.md unread', '/w/b.md loaded', '/w/c.md unread'],
      active: '/w/b.md',
      banner: null,
      heldBack: [],
    },
    {
      name: 'the active document was being shown: held back, another becomes active',
      stored: '{"showing":["/w/b.md"],"heldBack":[]}',
      activeFile: '/w/b.md',
      tabs: ['/w/a.md unread', '/w/b.md unread', '/w/c.md loaded'],
      active: '/w/c.md',
      banner: 'b.md',
      heldBack: ['/w/b.md'],
    },
    {
      name: 'held back from an earlier end and not shown since: still held back, not named again',
      stored: '{"showing":[],"heldBack":["/w/c.md"]}',
      activeFile: '/w/c.md',
      tabs: ['/w/a.md unread', '/w/b.md loaded', '/w/c.md unread'],
      active: '/w/b.md',
      banner: null,
      heldBack: ['/w/c.md'],
    },
    {
      name: 'every tab held back: none active, none read, those of the last end named',
      stored: '{"showing":["/w/a.md","/w/c.md"],"heldBack":["/w/b.md"]}',
      activeFile: '/w/a.md',
      tabs: ['/w/a.md unread', '/w/b.md unread', '/w/c.md unread'],
      active: null,
      banner: 'a.md, c.md',
      heldBack: ['/w/a.md', '/w/b.md', '/w/c.md'],
    },
    {
      name: 'a path that is no tab any more is forgotten',
      stored: '{"showing":["/w/gone.md"],"heldBack":["/w/old.md"]}',
      activeFile: '/w/a.md',
      tabs: ['/w/a.md loaded', '/w/b.md unread', '/w/c.md unread'],
      active: '/w/a.md',
      banner: null,
      heldBack: [],
    },
  ])('$name', async ({ stored, activeFile, tabs, active, banner, heldBack }) => {
    localStorage.setItem(WORKSPACE_KEY, JSON.stringify({ folder: null, tabs: ['/w/a.md', '/w/b.md', '/w/c.md'], activeFile }));
    if (stored !== null) localStorage.setItem(CRASH_RECORD_KEY, stored);
    await startPage();
    expect(standing()).toEqual(tabs);
    expect(app.store.get().activePath).toBe(active);
    expect(reads()).toEqual(active === null ? [] : [`read_markdown_file ${active}`]);
    const error = app.store.get().banner?.error ?? null;
    expect(error).toEqual(banner === null ? null : { code: 'shownAtCrash', detail: banner });
    // What a crash now would leave for the next start: the shown document, and
    // those still held back.
    expect(storedRecord()).toEqual({ showing: active === null ? [] : [active], heldBack });
  });

  it('keeps what it holds back while the restored folder is scanned', async () => {
    const scan = deferred<unknown>();
    shell.handlers.set('scan_tree', () => scan.promise);
    localStorage.setItem(WORKSPACE_KEY, JSON.stringify({ folder: '/w', tabs: ['/w/a.md', '/w/b.md'], activeFile: '/w/b.md' }));
    localStorage.setItem(CRASH_RECORD_KEY, '{"showing":["/w/b.md"],"heldBack":[]}');
    await startPage();
    // Other changes of the state meanwhile (here the side panel) do not touch it.
    app.toggleSidebar();
    expect(storedRecord()).toEqual({ showing: ['/w/b.md'], heldBack: [] });
    scan.resolve([]);
    await settle();
    expect(standing()).toEqual(['/w/a.md loaded', '/w/b.md unread']);
    expect(storedRecord()).toEqual({ showing: ['/w/a.md'], heldBack: ['/w/b.md'] });
  });

  it('reads paths as texts, each once, and holds back only restored tabs', () => {
    localStorage.setItem(CRASH_RECORD_KEY, '{"showing":["/a","",7,"/a","/b"],"heldBack":["/c"],"other":1}');
    const record = loadCrashRecord();
    expect(record).toEqual({ showing: ['/a', '/b'], heldBack: ['/c'] });
    expect(heldBackAtStart(record, ['/c', '/x', '/a'])).toEqual(['/c', '/a']);
  });

  it('forgets a shown document once nothing has loaded or rendered for a while', async () => {
    localStorage.setItem(WORKSPACE_KEY, JSON.stringify({ folder: null, tabs: ['/w/a.md'], activeFile: '/w/a.md' }));
    await startPage();
    expect(storedRecord().showing).toEqual(['/w/a.md']);
    await vi.advanceTimersByTimeAsync(SHOWN_SAFELY_MS - 2000);
    // Another document shown: the quiet starts again, and both are listed.
    shell.pending.push('/w/b.md');
    shell.emit('open-file-signal', null);
    await settle();
    expect(storedRecord().showing).toEqual(['/w/a.md', '/w/b.md']);
    await vi.advanceTimersByTimeAsync(SHOWN_SAFELY_MS - 2000);
    expect(storedRecord().showing).toEqual(['/w/a.md', '/w/b.md']);
    await vi.advanceTimersByTimeAsync(3000);
    expect(storedRecord()).toEqual({ showing: [], heldBack: [] });
  });

  it('keeps a document listed while it is still loading, and for the quiet after', async () => {
    const read = deferred<ArrayBuffer>();
    shell.handlers.set('read_markdown_file', () => read.promise);
    shell.pending.push('/w/a.md');
    await startPage();
    await vi.advanceTimersByTimeAsync(SHOWN_SAFELY_MS * 3);
    expect(storedRecord().showing).toEqual(['/w/a.md']);
    read.resolve(readAnswer('# a'));
    await settle();
    await vi.advanceTimersByTimeAsync(SHOWN_SAFELY_MS - 2000);
    expect(storedRecord().showing).toEqual(['/w/a.md']);
    await vi.advanceTimersByTimeAsync(3000);
    expect(storedRecord().showing).toEqual([]);
  });

  it('a held-back tab leaves the record when shown (it is then being shown) or closed', async () => {
    localStorage.setItem(WORKSPACE_KEY, JSON.stringify({ folder: null, tabs: ['/w/a.md', '/w/b.md', '/w/c.md'], activeFile: '/w/c.md' }));
    localStorage.setItem(CRASH_RECORD_KEY, '{"showing":["/w/b.md","/w/c.md"],"heldBack":[]}');
    await startPage();
    expect(storedRecord()).toEqual({ showing: ['/w/a.md'], heldBack: ['/w/b.md', '/w/c.md'] });
    app.selectTab('/w/b.md');
    await settle();
    expect(standing()).toEqual(['/w/a.md loaded', '/w/b.md loaded', '/w/c.md unread']);
    expect(storedRecord()).toEqual({ showing: ['/w/a.md', '/w/b.md'], heldBack: ['/w/c.md'] });
    await app.closeTab('/w/c.md');
    expect(storedRecord()).toEqual({ showing: ['/w/a.md', '/w/b.md'], heldBack: [] });
  });

  it.each([
    ['the window closed', () => shell.emit('window:close-requested', null)],
    ['the program told to stop', () => shell.emit('app:ending', null)],
    ['the page going away', () => window.dispatchEvent(new Event('pagehide'))],
  ])('a clean end (%s) forgets what is shown but not what is held back', async (_case, end) => {
    shell.handlers.set('window.answer_close', async () => null);
    localStorage.setItem(WORKSPACE_KEY, JSON.stringify({ folder: null, tabs: ['/w/a.md', '/w/b.md'], activeFile: '/w/b.md' }));
    localStorage.setItem(CRASH_RECORD_KEY, '{"showing":["/w/b.md"],"heldBack":[]}');
    await startPage();
    expect(storedRecord()).toEqual({ showing: ['/w/a.md'], heldBack: ['/w/b.md'] });
    end();
    await settle();
    expect(storedRecord()).toEqual({ showing: [], heldBack: ['/w/b.md'] });
  });
});
