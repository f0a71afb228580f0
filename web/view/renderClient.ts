// The page's side of the render worker: one shared worker, numbered requests,
// and one answer per request. A worker that dies or cannot start answers its
// waiting callers with the error paragraph and is replaced on the next
// request, so one failure never leaves later documents blank.
//
// An idle worker does not give back the memory its last renders used: after
// a 10 MB document it kept about 1.8 GB, and a second such document doubled
// that. So once a worker has rendered `RETIRE_AFTER_CHARS` of text and nothing
// waits on it, it is ended and a fresh one takes its place.
import { localFileUrl } from '../base/platform';
import { messagesFor } from '../base/messages';
import { errorParagraph, type RenderCancel, type RenderRequest, type RenderResult } from '../worker/protocol';
import { RenderCache } from './renderCache';

export type { RenderRequest, RenderResult, RenderReply } from '../worker/protocol';

/** The local path whose URL reveals where the local-file URL of any path begins. */
const PROBE_PATH = '/tovrin-probe';

/** The part of `url` before the percent-encoded probe path ("" when absent). */
export function assetPrefixFrom(url: string): string {
  const at = url.indexOf(encodeURIComponent(PROBE_PATH));
  return at < 0 ? '' : url.slice(0, at);
}

/** Put before a percent-encoded absolute path, gives that file's local-file URL. */
export const ASSET_PREFIX: string = assetPrefixFrom(localFileUrl(PROBE_PATH));

/** Starts a module worker on the render worker script. */
export function createRenderWorker(): Worker {
  return new Worker(new URL('../worker/render.worker.ts', import.meta.url), { type: 'module' });
}

export type RenderInput = Omit<RenderRequest, 'id' | 'assetPrefix'> & { assetPrefix?: string };

interface Waiting {
  /** Takes each piece as it comes, and the last with `last` true. */
  take: (piece: RenderResult, last: boolean, failed?: boolean) => void;
  uiLang: RenderRequest['uiLang'];
}

export interface RenderOptions {
  /** Gets each piece of the document as it arrives, the first screenful first. */
  onPiece?: (piece: RenderResult) => void;
  /** Stops the render: the worker drops its pieces not yet rendered. */
  signal?: AbortSignal;
  /** Keeps the finished render to answer the same request again at once (a tab shown again). */
  keep?: boolean;
}

/** Characters of document text after which an idle worker is replaced. */
export const RETIRE_AFTER_CHARS = 2_000_000;

let shared: Worker | null = null;
// Characters of text the shared worker was given to render.
let workload = 0;
let lastId = 0;
const waiting = new Map<number, Waiting>();
const kept = new RenderCache();

function failedResult(uiLang: RenderRequest['uiLang'], failure: unknown): RenderResult {
  return { html: errorParagraph(messagesFor(uiLang).render.renderFailed, failure), lines: null };
}

// The worker is gone: every caller still waiting gets the error paragraph, and
// the next request starts a new worker.
function abandon(worker: Worker, failure: unknown): void {
  if (shared !== worker) return;
  end(worker);
  const callers = [...waiting.values()];
  waiting.clear();
  for (const caller of callers) caller.take(failedResult(caller.uiLang, failure), true, true);
}

function end(worker: Worker): void {
  if (shared === worker) shared = null;
  try {
    worker.terminate();
  } catch {
    // already gone
  }
}

// Ends a worker that has done a lot, and starts its successor at once, so the
// next document does not wait for the worker's script and renderer to load.
function retire(worker: Worker): void {
  end(worker);
  try {
    startShared();
  } catch {
    // The next request tries again.
  }
}

/** Starts a worker as the shared one, with no work done yet. */
function startShared(): Worker {
  const worker = createRenderWorker();
  shared = worker;
  workload = 0;
  worker.addEventListener('message', (event: MessageEvent) => {
    const reply = event.data as { id?: unknown; html?: unknown; lines?: unknown; note?: unknown; lead?: unknown; more?: unknown } | null;
    if (!reply || typeof reply.id !== 'number') return;
    const caller = waiting.get(reply.id);
    if (!caller) return;
    const last = reply.more !== true;
    if (last) waiting.delete(reply.id);
    if (last && shared === worker && waiting.size === 0 && workload >= RETIRE_AFTER_CHARS) retire(worker);
    caller.take(
      {
        html: typeof reply.html === 'string' ? reply.html : '',
        lines: Array.isArray(reply.lines) ? (reply.lines as string[]) : null,
        ...(typeof reply.note === 'string' && reply.note !== '' ? { note: reply.note } : {}),
        ...(typeof reply.lead === 'string' && reply.lead !== '' ? { lead: reply.lead } : {}),
      },
      last,
    );
  });
  worker.addEventListener('error', (event: Event) => {
    const message = (event as ErrorEvent).message;
    abandon(worker, new Error(message || 'the render worker stopped'));
  });
  worker.addEventListener('messageerror', () => {
    // A reply that cannot be read belongs to an unknown caller; start afresh
    // rather than leave it waiting.
    abandon(worker, new Error('a reply of the render worker could not be read'));
  });
  return worker;
}

/**
 * Starts the shared worker now, if there is none, so that its renderers load
 * while the page does other work; the first render then does not wait for them.
 */
export function warmRenderWorker(): void {
  if (!shared) startShared();
}

/** Whether a render is under way in the worker (some caller still waits for its last piece). */
export function rendersUnderWay(): boolean {
  return waiting.size > 0;
}

/**
 * Renders a document in the shared worker. Resolves with the whole render
 * (its pieces joined) once the last piece is in; never rejects (a failure
 * resolves with the error paragraph). A kept render answers the same request
 * again without the worker.
 */
export function renderInWorker(input: RenderInput, options: RenderOptions = {}): Promise<RenderResult> {
  const { onPiece, signal, keep } = options;
  const request: Omit<RenderRequest, 'id'> = { ...input, assetPrefix: ASSET_PREFIX };
  const known = keep ? kept.get(request) : undefined;
  if (known) {
    for (const piece of known) onPiece?.(piece);
    return Promise.resolve(joinPieces(known));
  }
  const id = ++lastId;
  return new Promise<RenderResult>((resolve) => {
    const pieces: RenderResult[] = [];
    const take = (piece: RenderResult, last: boolean, failed?: boolean) => {
      if (piece.html !== '' || piece.lines || piece.lead) {
        pieces.push(piece);
        onPiece?.(piece);
      }
      if (!last) return;
      signal?.removeEventListener('abort', stop);
      if (keep && !failed) kept.put(request, pieces);
      resolve(joinPieces(pieces));
    };
    const stop = () => {
      if (!waiting.delete(id)) return;
      const message: RenderCancel = { cancel: id };
      try {
        shared?.postMessage(message);
      } catch {
        // a worker that cannot be told has nothing left to do for it either
      }
      resolve(joinPieces(pieces));
    };
    if (!shared) {
      try {
        shared = startShared();
      } catch (failure) {
        resolve(failedResult(input.uiLang, failure));
        return;
      }
    }
    waiting.set(id, { take, uiLang: input.uiLang });
    signal?.addEventListener('abort', stop);
    workload += typeof input.content === 'string' ? input.content.length : 0;
    try {
      shared.postMessage({ ...request, id });
    } catch (failure) {
      waiting.delete(id);
      resolve(failedResult(input.uiLang, failure));
    }
  });
}

/** One result of a render's pieces: their HTML joined after the lead, the numbered lines and the note if any came. */
function joinPieces(pieces: readonly RenderResult[]): RenderResult {
  let lines: string[] | null = null;
  let note = '';
  let lead = '';
  for (const piece of pieces) {
    if (piece.lines) {
      lines ??= [];
      for (const line of piece.lines) lines.push(line);
    }
    if (piece.note) note = piece.note;
    if (piece.lead) lead = piece.lead;
  }
  const html = lead + pieces.map((piece) => piece.html).join('');
  return note ? { html, lines, note } : { html, lines };
}
