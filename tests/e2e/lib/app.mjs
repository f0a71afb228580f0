// Running the real program for one test: a fresh home and a driver, files
// written into the sandbox, and files handed to the running program.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { BINARY, Driver, makeSandbox } from './wd.mjs';
import { removeSandbox } from './sandbox.mjs';
import { chooseFolderInPanel } from './x11.mjs';

/** A fresh home for the program and a driver for it, removed afterwards. */
export async function withApp(fn, prefix = 'tovrin-e2e-') {
  const sandbox = makeSandbox(prefix);
  const driver = await Driver.start(sandbox.env);
  try {
    await fn(sandbox, driver);
  } finally {
    await driver.stop();
    await removeSandbox(sandbox);
  }
}

/** Writes `files` ({name: text or bytes}) into the sandbox and returns their paths by name. */
export function writeFiles(sandbox, files) {
  const paths = {};
  for (const [name, data] of Object.entries(files)) {
    paths[name] = join(sandbox.files, name);
    writeFileSync(paths[name], data);
  }
  return paths;
}

/** The program the driver started (its own process), or null before it runs. */
export function programOf(driver) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === driver.child.pid) return Number(entry);
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

/**
 * Whether the process `pid` has the folder `dir` under an inotify watch: each
 * inotify descriptor lists in its /proc entry the inodes it watches.
 */
export function watchesFolder(pid, dir) {
  const inode = statSync(dir).ino.toString(16);
  const watch = new RegExp(`^inotify wd:\\S+ ino:${inode} `, 'm');
  for (const fd of readdirSync(`/proc/${pid}/fdinfo`)) {
    try {
      if (watch.test(readFileSync(`/proc/${pid}/fdinfo/${fd}`, 'utf8'))) return true;
    } catch {
      // closed meanwhile
    }
  }
  return false;
}

/** Hands `paths` to the running program the way a second launch does. */
export async function handOver(sandbox, paths) {
  const child = spawn(BINARY, paths, { env: { ...process.env, ...sandbox.env }, stdio: 'ignore' });
  const code = await new Promise((resolve) => child.once('exit', resolve));
  assert.equal(code, 0, 'the second launch hands its files over and exits');
}

/** Waits until the page function `fn` gives `want` (compared as JSON); fails with what it gave last. */
export async function expectSoon(s, fn, want, label) {
  try {
    await s.waitFor(`(w) => JSON.stringify((${fn})()) === w`, { args: [JSON.stringify(want)] });
  } catch {
    assert.deepEqual(await s.run(fn), want, label);
  }
}

/**
 * Switches the page of session `s` to English (so that windows and texts are
 * named as shown) and opens `folder` from the open-folder panel with real keys.
 * Resolves once the tree shows rows.
 */
export async function openFolderInEnglish(s, folder, { timeout = 10000 } = {}) {
  await s.waitFor(() => !!document.querySelector('.tree-empty-btn'));
  await s.run(() => {
    localStorage.setItem('tovrin.prefs', JSON.stringify({ lang: 'en' }));
    location.reload();
  });
  await s.waitFor(() => document.querySelector('.tree-empty-btn')?.textContent === 'Open Folder');
  await s.click(await s.find('.tree-empty-btn'));
  await chooseFolderInPanel('Open Folder (browse Markdown inside)', folder);
  await s.waitFor(() => document.querySelectorAll('.tree-row').length > 0, { timeout });
}
