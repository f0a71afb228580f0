// Work that goes on after the page had its turn: a task after the current
// one, or a task after the next frame has been laid out and painted.

/** Runs `task` in a later task; returns what cancels it. */
export function later(task: () => void): () => void {
  const timer = setTimeout(task, 0);
  return () => clearTimeout(timer);
}

/**
 * Runs `task` in a task after the next frame, so that what went in before is
 * laid out and painted first (and input is answered) before more goes in.
 * Without frames (no window), a later task.
 */
export function afterFrame(task: () => void): () => void {
  if (typeof requestAnimationFrame !== 'function') return later(task);
  let cancelTask: (() => void) | null = null;
  const frame = requestAnimationFrame(() => {
    cancelTask = later(task);
  });
  return () => {
    cancelAnimationFrame(frame);
    cancelTask?.();
  };
}

/**
 * Resolves in a task soon after the current one, without the clamping that
 * nested timers get: long work awaits it between slices, so the page answers
 * input and draws frames meanwhile.
 */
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

/** A run of work in slices; `done` tells whether it ran to its end (false once cancelled). */
export interface Sliced {
  readonly done: Promise<boolean>;
  cancel(): void;
}

export interface SliceOptions {
  /** Waits for the page's next turn (a frame, a task); answers what cancels the wait. */
  turn: (task: () => void) => () => void;
  /**
   * Milliseconds a slice may run, given how long the page had its turn since
   * the last slice ended (null before the first). At least one step runs in
   * every slice, so a budget of 0 is one step a turn.
   */
  budgetMs: (gapMs: number | null) => number;
  now?: () => number;
  /** The first slice runs at once, not after a turn. */
  startNow?: boolean;
  /** Told at the end of every slice. */
  onSliceEnd?: () => void;
}

/**
 * Runs `step` until it answers true, in slices between the page's turns, so
 * that long work never holds the page: each slice steps until its budget is
 * spent, then the page lays out, paints and answers input before the next.
 * Every kind of long work in the view (putting a document in, laying out what
 * comes near, searching) goes through here, each with its own budget and turn.
 */
export function sliced(step: () => boolean, options: SliceOptions): Sliced {
  const now = options.now ?? (() => performance.now());
  let cancelTurn: (() => void) | null = null;
  let over = false;
  let ended: number | null = null;
  let resolve: (completed: boolean) => void = () => undefined;
  const done = new Promise<boolean>((settle) => {
    resolve = settle;
  });
  const finish = (completed: boolean) => {
    if (over) return;
    over = true;
    cancelTurn?.();
    cancelTurn = null;
    resolve(completed);
  };
  const slice = () => {
    cancelTurn = null;
    if (over) return;
    const started = now();
    const budget = options.budgetMs(ended === null ? null : started - ended);
    let finished = false;
    do finished = step();
    while (!finished && !over && now() - started < budget);
    options.onSliceEnd?.();
    if (finished) return finish(true);
    if (over) return;
    ended = now();
    cancelTurn = options.turn(slice);
  };
  if (options.startNow) slice();
  else cancelTurn = options.turn(slice);
  return { done, cancel: () => finish(false) };
}

/** A turn that waits for the promise `next` gives. */
export function promiseTurn(next: () => Promise<void>): (task: () => void) => () => void {
  return (task) => {
    let live = true;
    void next().then(() => {
      if (live) task();
    });
    return () => {
      live = false;
    };
  };
}
