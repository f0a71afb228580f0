// The render worker's order of work. A document is rendered a piece at a time
// and the worker takes its turn between pieces, so a request that comes in
// meanwhile is read at once: the newest request goes first (it is the
// document the reader just asked for), the ones it overtook go on after it,
// and a cancelled one stops before its next piece.
import { pieceRendererFor } from '../viewers/renderers';
import { renderMessages } from './messages';
import { errorParagraph, type RenderReply, type RenderRequest, type RenderResult } from './protocol';

/** Runs a task after the messages already waiting have been read. */
export type Later = (task: () => void) => void;

export type RenderPieces = (request: RenderRequest) => Iterator<RenderResult, void, undefined>;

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
): RenderScheduler {
  // Oldest first; the last one is worked on.
  const jobs: Job[] = [];
  let queued = false;

  const schedule = () => {
    if (queued || jobs.length === 0) return;
    queued = true;
    later(step);
  };

  const finish = (job: Job, reply: RenderReply) => {
    jobs.splice(jobs.indexOf(job), 1);
    post(reply);
  };

  function step(): void {
    queued = false;
    const job = jobs[jobs.length - 1];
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
      jobs.push({ request, pieces: null });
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
