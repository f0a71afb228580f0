import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';
import { createAppController } from './controller';
import { CRASH_RECORD_KEY } from './crashRecord';
import { forgetFirstDocument, prepareFirstDocument, takeEarlyPendingFiles, takeReadAhead } from './firstDocument';
import { WORKSPACE_KEY } from './workspace';

const worker = vi.hoisted(() => ({ warmed: 0, prefetched: [] as Array<Record<string, unknown>> }));
vi.mock('../view/renderClient', () => ({
  warmRenderWorker: () => {
    worker.warmed++;
  },
  prefetchRender: (request: Record<string, unknown>) => worker.prefetched.push(request),
  rendersUnderWay: () => false,
}));

let shell: FakeShell;

async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
}

const reads = () => shell.log.filter((entry) => entry.startsWith('read_markdown_file'));

beforeEach(() => {
  worker.warmed = 0;
  worker.prefetched = [];
  localStorage.clear();
  forgetFirstDocument();
  shell = installFakeShell();
  for (const name of ['a', 'b', 'c']) shell.files.set(`/w/${name}.md`, `# ${name}`);
});

afterEach(() => {
  forgetFirstDocument();
  delete window.__TOVRIN_INTERNALS__;
});

describe('the first document, prepared at page entry', () => {
  it.each([
    { name: 'the last handed-over file', handed: ['/w/a.md', '/w/b.md'], record: null, crash: null, read: '/w/b.md' },
    {
      name: 'else the restored active tab',
      handed: [],
      record: { folder: null, tabs: ['/w/a.md', '/w/c.md'], activeFile: '/w/a.md' },
      crash: null,
      read: '/w/a.md',
    },
    {
      name: 'never a tab held back after a crash',
      handed: [],
      record: { folder: null, tabs: ['/w/a.md', '/w/c.md'], activeFile: '/w/c.md' },
      crash: { showing: ['/w/c.md'], heldBack: [] },
      read: '/w/a.md',
    },
    { name: 'nothing for a picture (its view loads it)', handed: ['/w/p.png'], record: null, crash: null, read: null },
    { name: 'nothing when nothing will be shown', handed: [], record: null, crash: null, read: null },
  ])('reads $name and starts the render worker for it', async ({ handed, record, crash, read }) => {
    await prepared(handed, record, crash, read, read !== null);
  });

  it('renders nothing ahead for an empty document, for which its view asks nothing', async () => {
    shell.files.set('/w/empty.md', '');
    shell.pending.push('/w/empty.md');
    prepareFirstDocument();
    await settle();
    expect(reads()).toEqual(['read_markdown_file /w/empty.md']);
    expect(worker.prefetched).toEqual([]);
  });

  it('only starts the render worker when the start scans a stored folder first', async () => {
    await prepared(['/w/b.md'], { folder: '/w', tabs: [], activeFile: null }, null, null, true);
  });

  async function prepared(
    handed: string[],
    record: object | null,
    crash: object | null,
    read: string | null,
    warmed: boolean,
  ): Promise<void> {
    shell.pending.push(...handed);
    if (record !== null) localStorage.setItem(WORKSPACE_KEY, JSON.stringify(record));
    if (crash !== null) localStorage.setItem(CRASH_RECORD_KEY, JSON.stringify(crash));
    prepareFirstDocument();
    await settle();
    expect(reads()).toEqual(read === null ? [] : [`read_markdown_file ${read}`]);
    expect(worker.warmed).toBe(warmed ? 1 : 0);
    // The document read is rendered as soon as it is read.
    const rendered = read === null ? [] : [{ kind: 'markdown', content: `# ${read.slice(3, 4)}`, fileDir: '/w', language: undefined, uiLang: 'zh' }];
    expect(worker.prefetched).toEqual(rendered);
    // Nothing is written: the restore still reads the records of the last run.
    expect(localStorage.getItem(CRASH_RECORD_KEY)).toBe(crash === null ? null : JSON.stringify(crash));
    // The take's answer and the read are given once.
    expect(await takeEarlyPendingFiles()).toEqual(handed);
    expect(takeEarlyPendingFiles()).toBeNull();
    if (read !== null) {
      expect((await takeReadAhead(read))?.text).toBe(`# ${read.slice(3, 4)}`);
      expect(takeReadAhead(read)).toBeNull();
    }
  }

  it('the start opens what the entry took and what came since, and shows the document read ahead without reading it again', async () => {
    shell.pending.push('/w/a.md');
    prepareFirstDocument();
    await settle();
    shell.pending.push('/w/b.md', '/w/c.md');
    const app = createAppController();
    await app.restoreWorkspaceState();
    await settle();
    expect(app.store.get().tabs.map((tab) => tab.path)).toEqual(['/w/a.md', '/w/b.md', '/w/c.md']);
    expect(app.store.get().activePath).toBe('/w/c.md');
    expect(reads()).toEqual(['read_markdown_file /w/a.md', 'read_markdown_file /w/c.md']);
    // The document read ahead is not the one shown: its read is dropped, and
    // showing it later reads it afresh.
    expect(takeReadAhead('/w/a.md')).toBeNull();
    app.selectTab('/w/a.md');
    await settle();
    expect(reads().at(-1)).toBe('read_markdown_file /w/a.md');
    expect(app.store.get().tabs[0].content).toBe('# a');
  });

  it('the document read ahead is the one the start shows, read once', async () => {
    shell.pending.push('/w/b.md');
    prepareFirstDocument();
    await settle();
    const app = createAppController();
    await app.restoreWorkspaceState();
    await settle();
    expect(reads()).toEqual(['read_markdown_file /w/b.md']);
    expect(app.store.get().tabs[0]).toMatchObject({ path: '/w/b.md', content: '# b', pending: false });
  });
});
