// The render worker's order of work. A document is rendered a piece at a time
// and the worker takes its turn between pieces, so a request that comes in
// meanwhile is read at once: the newest request goes first (it is the
// document the reader just asked for), the ones it overtook go on after it,
// and a cancelled one stops before its next piece. A request whose
// highlighter languages are still loading waits for them, while the others go
// on.
import { pieceRendererFor, prepareRender } from '../viewers/renderers';
import { renderMessages } from './messages';
import { errorParagraph, type RenderReply, type RenderRequest, type RenderResult } from './protocol';

/** Runs a task after the messages already waiting have been read. */
export type Later = (task: () => void) => void;

export type RenderPieces = (request: RenderRequest) => Iterator<RenderResult, void, undefined>;

/** Loads what a request's render needs first; null when nothing is missing. */
export type PrepareRender = (request: RenderRequest) => Promise<unknown> | null;

export interface RenderScheduler {
  /** Takes a request; its replies come as pieces with `more` true, and one last reply without. */
  add(request: RenderRequest): void;
  /** Drops a request; nothing more is posted for it. */
  cancel(id: number): void;
  /** Requests not yet fully answered. */
  readonly pending: number;
}

interface Job {
  request: RenderRequest;
  pieces: Iterator<RenderResult, void, undefined> | null;
  /** What its render needs is still loading. */
  waits: boolean;
}

function laterTask(task: () => void): void {
  setTimeout(task, 0);
}

function renderByKind(request: RenderRequest): Iterator<RenderResult, void, undefined> {
  return pieceRendererFor(request.kind)(request);
}

export function createRenderScheduler(
  post: (reply: RenderReply) => void,
  later: Later = laterTask,
  render: RenderPieces = renderByKind,
  prepare: PrepareRender = prepareRender,
): RenderScheduler {
  // Oldest first; the last one not waiting is worked on.
  const jobs: Job[] = [];
  let queued = false;

  const schedule = () => {
    if (queued || !jobs.some((job) => !job.waits)) return;
    queued = true;
    later(step);
  };

  const finish = (job: Job, reply: RenderReply) => {
    jobs.splice(jobs.indexOf(job), 1);
    post(reply);
  };

  function step(): void {
    queued = false;
    let job: Job | undefined;
    for (let i = jobs.length - 1; i >= 0 && !job; i--) if (!jobs[i].waits) job = jobs[i];
    if (!job) return;
    const id = job.request.id;
    try {
      job.pieces ??= render(job.request);
      const next = job.pieces.next();
      if (next.done) finish(job, { id, html: '', lines: null });
      else post({ ...next.value, id, more: true });
    } catch (failure) {
      const html = errorParagraph(renderMessages(job.request.uiLang).renderFailed, failure);
      finish(job, { id, html, lines: null });
    }
    schedule();
  }

  return {
    add(request) {
      const job: Job = { request, pieces: null, waits: false };
      jobs.push(job);
      let ready: Promise<unknown> | null = null;
      try {
        ready = prepare(request);
      } catch {
        // Rendered with what is there.
      }
      if (ready) {
        job.waits = true;
        const go = () => {
          job.waits = false;
          schedule();
        };
        ready.then(go, go);
      }
      schedule();
    },
    cancel(id) {
      const at = jobs.findIndex((job) => job.request.id === id);
      if (at >= 0) jobs.splice(at, 1);
    },
    get pending() {
      return jobs.length;
    },
  };
}
