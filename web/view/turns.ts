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
