// Dropping files on the program's window with a real X drag and drop: a small
// window of ours offers the paths as text/uri-list and the X pointer (xdotool)
// carries them onto the program's window.
import { spawn } from 'node:child_process';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { dragWithPointer } from './x11.mjs';

export const DRAG_SOURCE = process.env.TOVRIN_DRAG_SOURCE;

// The program's window opens at the screen's top-left corner (1200 by 800);
// the drag source sits below and to the right of it.
const SOURCE_AT = { x: 1300, y: 850 };
const PRESS = { x: 1400, y: 900 };
const DROP = { x: 600, y: 400 };

/** Starts the drag source offering `paths`; resolves once its window is up. */
function startDragSource(paths) {
  const child = spawn(DRAG_SOURCE, [String(SOURCE_AT.x), String(SOURCE_AT.y), ...paths], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let out = '';
  child.stdout.on('data', (chunk) => (out += chunk));
  const ready = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the drag source did not come up')), 10000);
    child.stdout.on('data', () => {
      if (out.includes('ready\n')) {
        clearTimeout(timer);
        resolve();
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the drag source exited (${code})`));
    });
  });
  return {
    ready,
    ended: () => out.includes('drag-end\n'),
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) return resolve();
        child.once('exit', resolve);
        child.kill('SIGTERM');
      }),
  };
}

/** Drags `paths` from the drag source onto the program's window. */
export async function drop(paths) {
  const source = startDragSource(paths);
  try {
    await source.ready;
    await dragWithPointer(PRESS, DROP);
    const end = Date.now() + 5000;
    while (!source.ended() && Date.now() < end) await sleep(50);
    assert.ok(source.ended(), 'the drag finished');
  } finally {
    await source.stop();
  }
}
