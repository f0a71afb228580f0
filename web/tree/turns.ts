// Long work over a large folder done in slices, the page getting its turn
// between them: input is answered and frames are drawn while it goes on.

import { nextTask } from '../view/turns';

/** Milliseconds of work before the page gets its turn again. */
export const SLICE_MS = 12;

/** How a sliced piece of work waits for its turn and tells the time; tests give their own. */
export interface Pace {
  /** Resolves once the page has had its turn. */
  nextTurn: () => Promise<void>;
  now: () => number;
}

export const PAGE_PACE: Pace = { nextTurn: nextTask, now: () => performance.now() };
