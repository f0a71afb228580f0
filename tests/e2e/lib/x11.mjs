// Helpers that reach the X server the program runs on: the real pointer
// (xdotool) and window properties (xprop). Both tools come from Debian
// packages (xdotool, x11-utils) that scripts/setup.sh installs.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

function tool(name, args) {
  try {
    return execFileSync(name, args.map(String), { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (error) {
    if (error.code === 'ENOENT') throw new Error(`${name} is not installed (run scripts/setup.sh)`);
    throw error;
  }
}

/** Runs one xdotool command, e.g. xdo('mousemove', 10, 20). */
export function xdo(...args) {
  return tool('xdotool', args);
}

/** The ids of the mapped top-level windows whose title is exactly `title`. */
export function windowsTitled(title) {
  let out = '';
  try {
    out = xdo('search', '--onlyvisible', '--name', `^${title}$`);
  } catch (error) {
    // xdotool exits with 1 when nothing matches.
    if (error.status === 1) return [];
    throw error;
  }
  return out.split('\n').filter(Boolean);
}

/**
 * The window's _NET_WM_WINDOW_OPACITY as a fraction of fully opaque, or null
 * when the property is not set (an opaque window).
 */
export function windowOpacity(id) {
  const out = tool('xprop', ['-id', id, '_NET_WM_WINDOW_OPACITY']);
  const match = /=\s*(\d+)/.exec(out);
  return match ? Number(match[1]) / 0xffffffff : null;
}

/**
 * Presses the primary button at `from`, moves the real pointer to `to` in a
 * few steps (a drag starts only after the pointer has moved with the button
 * held) and releases it there.
 */
export async function dragWithPointer(from, to, { steps = 8, pause = 60 } = {}) {
  xdo('mousemove', from.x, from.y);
  await sleep(pause);
  xdo('mousedown', 1);
  await sleep(pause);
  for (let i = 1; i <= steps; i++) {
    const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
    const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
    xdo('mousemove', x, y);
    await sleep(pause);
  }
  // A last small move over the target, so it sees the pointer settle there.
  xdo('mousemove', to.x + 2, to.y + 2);
  await sleep(pause * 2);
  xdo('mouseup', 1);
}

/** The process id a window names in _NET_WM_PID, or null. */
export function windowPid(id) {
  const out = tool('xprop', ['-id', id, '_NET_WM_PID']);
  const match = /=\s*(\d+)/.exec(out);
  return match ? Number(match[1]) : null;
}

/** Whether the process `pid` still runs (a zombie does not). */
export function running(pid) {
  try {
    // A zombie has let go of everything; only its parent has not looked yet.
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

/**
 * Closes a WebDriver session and waits until the program behind it has exited.
 * The program is a single instance on the session bus: one started while the
 * last is still shutting down would hand its work over to it and quit.
 */
export async function closeAndWait(session, { title = 'Tovrin', timeout = 15000 } = {}) {
  const pids = windowsTitled(title)
    .map(windowPid)
    .filter((pid) => pid !== null);
  await session.close();
  const end = Date.now() + timeout;
  while (pids.some(running)) {
    if (Date.now() > end) throw new Error(`the program (${pids.join(', ')}) did not exit after its session closed`);
    await sleep(50);
  }
}

/**
 * Waits for the window titled `title` (a GTK dialog of the program) and presses
 * `presses` in it with the X keyboard, e.g. ['alt+y'].
 */
export async function pressInWindow(title, presses) {
  const end = Date.now() + 10000;
  let ids = [];
  // The title is matched as a pattern: its own characters stand for themselves.
  const pattern = title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  while ((ids = windowsTitled(pattern)).length === 0 && Date.now() < end) await sleep(50);
  if (ids.length !== 1) throw new Error(`expected one window titled ${title}, found ${ids.length}`);
  xdo('windowfocus', '--sync', ids[0]);
  await sleep(200);
  for (const press of presses) {
    xdo('key', '--clearmodifiers', press);
    await sleep(100);
  }
}

/**
 * Answers the GTK folder chooser titled `title` with `path`: from the home
 * folder (the recent files view takes no typed path), the location field gets
 * the path with a closing "/", less any name the field completes it with; the
 * first Enter goes into the folder, the second chooses it.
 */
export async function chooseFolderInPanel(title, path) {
  await pressInWindow(title, ['alt+Home']);
  await sleep(500);
  xdo('key', '--clearmodifiers', 'ctrl+l');
  await sleep(300);
  xdo('type', '--delay', '20', path.endsWith('/') ? path : path + '/');
  await sleep(500);
  xdo('key', 'Delete');
  await sleep(100);
  xdo('key', 'Return');
  await sleep(500);
  xdo('key', 'Return');
}
