// The page's side of the render worker: one shared worker, numbered requests,
// and one answer per request. A worker that dies or cannot start answers its
// waiting callers with the error paragraph and is replaced on the next
// request, so one failure never leaves later documents blank.
//
// The first document of a start is asked for before its view exists
// (`prefetchRender`): its view then takes over that render, pieces so far
// included, instead of asking again.
//
// An idle worker does not give back the memory its last renders used: after
// a 10 MB document it kept about 1.8 GB, and a second such document doubled
// that. So once a worker has rendered `RETIRE_AFTER_CHARS` of text and nothing
// waits on it, it is ended and a fresh one takes its place.
import { localFileUrl } from '../base/platform';
import { messagesFor } from '../base/messages';
import { errorParagraph, type RenderCancel, type RenderRequest, type RenderResult } from '../worker/protocol';
import { RenderCache, sameRenderRequest } from './renderCache';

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
}

/** A request the worker is answering. */
interface UnderWay {
  request: Omit<RenderRequest, 'id'>;
  /** Its pieces so far (those with something in them). */
  pieces: RenderResult[];
  /** Who waits for it; none while it is only prefetched. */
  callers: Set<Waiting>;
  /** Asked for before anyone waits for it, and not taken over yet. */
  prefetched: boolean;
  /** Kept once finished. */
  keep: boolean;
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
const underWay = new Map<number, UnderWay>();
const kept = new RenderCache();

function failedResult(uiLang: RenderRequest['uiLang'], failure: unknown): RenderResult {
  return { html: errorParagraph(messagesFor(uiLang).render.renderFailed, failure), lines: null };
}

// The worker is gone: every caller still waiting gets the error paragraph, and
// the next request starts a new worker.
function abandon(worker: Worker, failure: unknown): void {
  if (shared !== worker) return;
  end(worker);
  const requests = [...underWay.values()];
  underWay.clear();
  for (const { request, callers } of requests) {
    for (const caller of callers) caller.take(failedResult(request.uiLang, failure), true, true);
  }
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
    const reply = event.data as {
      id?: unknown;
      html?: unknown;
      lines?: unknown;
      note?: unknown;
      lead?: unknown;
      replacesPiece?: unknown;
      more?: unknown;
    } | null;
    if (!reply || typeof reply.id !== 'number') return;
    const under = underWay.get(reply.id);
    if (!under) return;
    const last = reply.more !== true;
    if (last) underWay.delete(reply.id);
    if (last && shared === worker && underWay.size === 0 && workload >= RETIRE_AFTER_CHARS) retire(worker);
    const piece: RenderResult = {
      html: typeof reply.html === 'string' ? reply.html : '',
      lines: Array.isArray(reply.lines) ? (reply.lines as string[]) : null,
      ...(typeof reply.note === 'string' && reply.note !== '' ? { note: reply.note } : {}),
      ...(typeof reply.lead === 'string' && reply.lead !== '' ? { lead: reply.lead } : {}),
      ...(typeof reply.replacesPiece === 'number' ? { replacesPiece: reply.replacesPiece } : {}),
    };
    addPiece(under.pieces, piece);
    if (last && under.keep) kept.put(under.request, under.pieces);
    for (const caller of [...under.callers]) caller.take(piece, last);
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

/** Whether a render is under way in the worker (some caller still waits for its last piece, or it was prefetched). */
export function rendersUnderWay(): boolean {
  return underWay.size > 0;
}

function hasContent(piece: RenderResult): boolean {
  return piece.html !== '' || piece.lines !== null || !!piece.lead;
}

// Adds a piece as it came to `pieces`: one that replaces an earlier piece
// takes its place, keeping that piece's note. Whether it counts (an empty
// piece does not; nor does a replacement of a piece that never came).
function addPiece(pieces: RenderResult[], piece: RenderResult): boolean {
  if (piece.replacesPiece !== undefined) {
    const before = pieces[piece.replacesPiece];
    if (!before) return false;
    pieces[piece.replacesPiece] = { ...before, html: piece.html };
    return true;
  }
  if (!hasContent(piece)) return false;
  pieces.push(piece);
  return true;
}

// Posts a request to the shared worker (started if need be) under the next
// number; the failure when that cannot be done.
function post(request: Omit<RenderRequest, 'id'>, under: UnderWay): { id: number } | { failure: unknown } {
  const id = ++lastId;
  if (!shared) {
    try {
      shared = startShared();
    } catch (failure) {
      return { failure };
    }
  }
  underWay.set(id, under);
  workload += typeof request.content === 'string' ? request.content.length : 0;
  try {
    shared.postMessage({ ...request, id });
  } catch (failure) {
    underWay.delete(id);
    return { failure };
  }
  return { id };
}

// Tells the worker to drop a request nobody waits for any more.
function cancel(id: number): void {
  if (!underWay.delete(id)) return;
  const message: RenderCancel = { cancel: id };
  try {
    shared?.postMessage(message);
  } catch {
    // a worker that cannot be told has nothing left to do for it either
  }
}

/**
 * Starts rendering a document no view shows yet (the first document of a
 * start, while the page itself starts), to be kept once finished. The first
 * `renderInWorker` of the same request takes the render over as it stands;
 * until then nothing stops it.
 */
export function prefetchRender(input: RenderInput): void {
  const request: Omit<RenderRequest, 'id'> = { ...input, assetPrefix: ASSET_PREFIX };
  if (kept.get(request) || prefetchedOf(request)) return;
  post(request, { request, pieces: [], callers: new Set(), prefetched: true, keep: true });
}

function prefetchedOf(request: Omit<RenderRequest, 'id'>): [number, UnderWay] | undefined {
  for (const entry of underWay) if (entry[1].prefetched && sameRenderRequest(entry[1].request, request)) return entry;
  return undefined;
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
  return new Promise<RenderResult>((resolve) => {
    const pieces: RenderResult[] = [];
    const caller: Waiting = {
      take(piece, last) {
        if (addPiece(pieces, piece)) onPiece?.(piece);
        if (!last) return;
        signal?.removeEventListener('abort', stop);
        resolve(joinPieces(pieces));
      },
    };
    // A prefetched render of the same request is taken over as it stands
    // (its replaced pieces already in their places).
    const prefetched = prefetchedOf(request);
    let id: number;
    let under: UnderWay;
    if (prefetched) {
      [id, under] = prefetched;
      under.prefetched = false;
      under.keep = !!keep;
      for (const piece of under.pieces) caller.take(piece, false);
    } else {
      under = { request, pieces: [], callers: new Set(), prefetched: false, keep: !!keep };
      const posted = post(request, under);
      if ('failure' in posted) {
        resolve(failedResult(input.uiLang, posted.failure));
        return;
      }
      id = posted.id;
    }
    under.callers.add(caller);
    const stop = () => {
      if (!under.callers.delete(caller)) return;
      if (under.callers.size === 0) cancel(id);
      resolve(joinPieces(pieces));
    };
    signal?.addEventListener('abort', stop);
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
