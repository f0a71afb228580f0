// Long work over a large folder done in slices, the page getting its turn
// between them: input is answered and frames are drawn while it goes on.

/** Milliseconds of work before the page gets its turn again. */
export const SLICE_MS = 12;

/** How a sliced piece of work waits for its turn and tells the time; tests give their own. */
export interface Pace {
  /** Resolves once the page has had its turn. */
  nextTurn: () => Promise<void>;
  now: () => number;
}

/** Runs the next task soon, without the clamping of nested timers. */
export function nextTask(): Promise<void> {
  if (typeof MessageChannel !== 'function') return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

export const PAGE_PACE: Pace = { nextTurn: nextTask, now: () => performance.now() };
