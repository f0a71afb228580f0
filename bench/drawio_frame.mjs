// What the drawio benchmarks share: whether the diagram in the view's frame is
// all drawn. A large diagram is drawn in slices after the frame first shows,
// so the benchmarks look inside the frame (through the driver) for its last
// links. Imported by the benchmarks; run by itself it takes no arguments and
// does nothing.
import { setTimeout as sleep } from 'node:timers/promises';
import { checkArgs, isMain } from '../scripts/cli.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** The links drawn so far in the view's frame, or null when there is no frame. */
async function linksInFrame(session) {
  let frame;
  try {
    frame = await session.find('.drawio-canvas iframe');
  } catch {
    return null;
  }
  await session.cmd('POST', '/frame', { id: { [ELEMENT]: frame } });
  try {
    return await session.run(() => document.querySelectorAll('#diagram svg path').length);
  } finally {
    await session.cmd('POST', '/frame/parent', {});
  }
}

/**
 * Waits until the view's frame has drawn at least `links` links (each link is
 * one path at least): the moment, by Date.now(), it saw them, or null after
 * `timeout` ms or when the frame is gone.
 */
export async function untilAllDrawn(session, links, { timeout = 180_000 } = {}) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    let drawn = null;
    try {
      drawn = await linksInFrame(session);
    } catch {
      // the page did not answer within the request's time: still drawing
    }
    if (drawn !== null && drawn >= links) return Date.now();
    await sleep(100);
  }
  return null;
}

if (isMain(import.meta.url)) checkArgs(import.meta.url);
