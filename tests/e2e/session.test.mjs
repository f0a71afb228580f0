// The page's session on the real program: a document being shown when the
// page's process is killed is not read again at the next start (it could end
// the process again, at every start), and thousands of paths handed over at
// once open as tabs without blocking the page, only the shown one read.
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { expectSoon, handOver } from './lib/app.mjs';
import { programs } from './lib/wd.mjs';
import { running, xdo } from './lib/x11.mjs';

/** The processes whose parent is one of `parents` (and whose name starts with `name`). */
function children(parents, name = '') {
  return execFileSync('ps', ['-eo', 'pid=,ppid=,comm='], { encoding: 'utf8' })
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter((r) => r.length >= 3 && parents.includes(Number(r[1])) && r[2].startsWith(name))
    .map((r) => Number(r[0]));
}

/** Where the web view keeps the local storage of the program run in `sandbox`. */
const storageOf = (sandbox) => join(sandbox.env.XDG_DATA_HOME, 'tovrin', 'localstorage');

/**
 * The crash record as committed to the web view's local storage under
 * `folder` (SQLite files, read from a copy so that the program's own stay as
 * they are), or null while there is none.
 */
function storedShowing(folder) {
  if (!existsSync(folder)) return null;
  const copy = mkdtempSync(join(tmpdir(), 'tovrin-storage-'));
  try {
    cpSync(folder, copy, { recursive: true });
    const read = `
import glob, sqlite3, sys
for path in glob.glob(sys.argv[1] + '/*.localstorage'):
    for (value,) in sqlite3.connect(path).execute("select value from ItemTable where key = 'tovrin.showing'"):
        print(bytes(value).decode('utf-16-le'))
`;
    const text = execFileSync('python3', ['-c', read, copy], { encoding: 'utf8' }).trim();
    return text === '' ? null : JSON.parse(text);
  } finally {
    rmSync(copy, { recursive: true, force: true });
  }
}

// In the page: the tab strip, the active tab and the shown heading.
const seen = () => ({
  tabs: [...document.querySelectorAll('.tabbar .tab-name')].map((el) => el.textContent),
  active: document.querySelector('.tabbar .tab.active .tab-name')?.textContent ?? null,
  heading: document.querySelector('.viewer-content h1')?.textContent ?? null,
  banner: document.querySelector('.app-error-text')?.textContent ?? null,
});

describe('the session', () => {
  const runs = programs('tovrin-session-');

  after(async () => {
    await runs.cleanUp();
  });

  it('the killed-while-showing document is not reloaded at the next start', async () => {
    const sandbox = runs.sandbox();
    const other = join(sandbox.files, 'other.md');
    const shown = join(sandbox.files, 'shown.md');
    writeFileSync(other, '# Other\n');
    writeFileSync(shown, '# Shown when killed\n');
    const driver = await runs.start(sandbox);
    const s = await driver.newSession([other, shown]);
    await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Shown when killed');

    // The page's process dies for real while the document is shown.
    const program = children([driver.child.pid]);
    const web = children(program, 'WebKitWebProces');
    assert.ok(web.length > 0, 'the page has a process of its own');
    for (const pid of web) process.kill(pid, 'SIGKILL');
    // The page comes back (the guard loads it again; the driver's session ends
    // with the old one) and restores the tabs, the shown one held back: the
    // record it keeps on disk says so.
    for (const end = Date.now() + 20000; !(storedShowing(storageOf(sandbox))?.heldBack ?? []).includes(shown); await sleep(100)) {
      assert.ok(Date.now() < end, 'the page comes back and holds the shown document back');
    }

    // The user closes the window with its close button (real pointer), and
    // the program ends.
    xdo('mousemove', 19, 19);
    xdo('click', 1);
    for (let i = 0; i < 100 && program.some(running); i++) await sleep(100);
    assert.ok(!program.some(running), 'the program ended');

    // The next start: both tabs are back, the killed one still unread; the
    // other one is shown. The banner named it when the page came back, and
    // a start after a clean end names nothing again.
    const again = await (await runs.start(sandbox)).newSession([]);
    try {
      await expectSoon(again, seen, { tabs: ['other.md', 'shown.md'], active: 'other.md', heading: 'Other', banner: null });
      const record = await again.run(() => JSON.parse(localStorage.getItem('tovrin.showing') ?? '{}'));
      assert.deepEqual(record.heldBack, [shown], 'still held back until shown');
      // A click on it (in the list of open files) reads and shows it.
      await again.click((await again.findAll('.panel-tab'))[1]);
      await again.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Shown when killed');
    } finally {
      await again.close();
    }
  });

  it('a program stopped with SIGTERM starts again with the document it showed, read, and no banner', async () => {
    const sandbox = runs.sandbox();
    const shown = join(sandbox.files, 'shown.md');
    writeFileSync(shown, '# Shown when stopped\n');
    const driver = await runs.start(sandbox);
    const s = await driver.newSession([shown]);
    await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Shown when stopped');
    // The record naming it as being shown has been committed to the web
    // view's storage on disk: a stop that left it there would hold the
    // document back at the next start.
    for (const end = Date.now() + 20000; !(storedShowing(storageOf(sandbox))?.showing ?? []).includes(shown); await sleep(100)) {
      assert.ok(Date.now() < end, 'the record of the shown document reaches the disk');
    }

    const program = children([driver.child.pid]);
    for (const pid of program) process.kill(pid, 'SIGTERM');
    for (const end = Date.now() + 20000; program.some(running); await sleep(100)) {
      assert.ok(Date.now() < end, 'the program ends on SIGTERM');
    }

    const again = await (await runs.start(sandbox)).newSession([]);
    try {
      await again.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Shown when stopped');
      assert.deepEqual(await again.run(seen), { tabs: ['shown.md'], active: 'shown.md', heading: 'Shown when stopped', banner: null });
    } finally {
      await again.close();
    }
  });

  it('2,000 handed-over paths leave the page answering and show the last one', async () => {
    const sandbox = runs.sandbox();
    const folder = join(sandbox.files, 'many');
    mkdirSync(folder);
    const paths = [];
    for (let n = 1; n <= 2000; n++) {
      const path = join(folder, `doc-${String(n).padStart(4, '0')}.md`);
      writeFileSync(path, `# Doc ${n}\n\nText of document ${n}.\n`);
      paths.push(path);
    }
    const s = await (await runs.start(sandbox)).newSession([]);
    try {
      await s.waitFor(() => !!document.querySelector('.viewer-empty'));
      await handOver(sandbox, paths);
      // A click on the language button takes effect within a second while the
      // tabs open.
      await s.click(await s.find('.lang-btn-text'));
      await s.waitFor(() => document.querySelector('.lang-btn-text')?.textContent === 'EN', { timeout: 1000 });
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Doc 2000');
      // The strip holds the room of all 2,000 tabs, drawing those in view.
      const strip = await s.run(() => ({
        width: document.querySelector('.tabbar').scrollWidth,
        tab: document.querySelector('.tabbar .tab').getBoundingClientRect().width,
      }));
      assert.ok(strip.width >= 2000 * strip.tab, JSON.stringify(strip));
      const record = JSON.parse(await s.run(() => localStorage.getItem('tovrin.recent')));
      assert.equal(record.tabs.length, 2000);
      assert.equal(record.activeFile, paths[1999]);
      // A tab not shown yet is read when it is shown: the first, scrolled to.
      await s.run(() => {
        document.querySelector('.tabbar').scrollLeft = 0;
      });
      await s.waitFor(() => document.querySelector('.tabbar .tab')?.title.endsWith('doc-0001.md'));
      await s.click((await s.findAll('.tabbar .tab'))[0]);
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Doc 1');
    } finally {
      await s.close();
    }
  });
});
