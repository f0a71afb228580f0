// The page's side of the office conversion worker. One worker converts every
// office document and is kept between them, so that a second document pays
// neither the worker's script nor its converter's library again; it may be
// told a document's kind ahead of its bytes, to load that library while they
// are still being read. Requests are numbered and each waits for its own
// replies: its pieces as they come, then one last reply.
//
// A worker that has converted does not give back the memory that took, so it
// does not stay for ever: it is ended once it has been idle for
// `IDLE_RETIRE_MS`, and at once, when nothing else waits on it, after a
// document that came to `LARGE_HTML_CHARS` or more of HTML (or whose package
// was `LARGE_PACKAGE_BYTES` or more). The next document starts a fresh one.
import { messagesFor, type Lang } from '../../base/messages';
import { errorParagraph, type OfficeMessage } from '../../worker/protocol';

/** Milliseconds an idle worker is kept. */
export const IDLE_RETIRE_MS = 30_000;
/** Characters of HTML from one document after which the worker is ended at once. */
export const LARGE_HTML_CHARS = 2_000_000;
/** Bytes of one package after which the worker is ended at once. */
export const LARGE_PACKAGE_BYTES = 8 * 1024 * 1024;

/** Starts a module worker on the office conversion worker's script. */
export function createOfficeWorker(): Worker {
  return new Worker(new URL('../../worker/office.worker.ts', import.meta.url), { type: 'module' });
}

interface Waiting {
  pieces: string[];
  onPiece?: (html: string) => void;
  resolve: (html: string) => void;
  uiLang: Lang;
  large: boolean;
}

let worker: Worker | null = null;
let lastId = 0;
const waiting = new Map<number, Waiting>();
let idleTimer: ReturnType<typeof setTimeout> | null = null;
// A large document was converted since the worker last had nothing to do.
let retireWhenIdle = false;

function failedHtml(uiLang: Lang, failure: unknown): string {
  return errorParagraph(messagesFor(uiLang).render.docConvertFailed, failure);
}

function end(which: Worker): void {
  if (worker === which) worker = null;
  if (idleTimer !== null) clearTimeout(idleTimer);
  idleTimer = null;
  retireWhenIdle = false;
  try {
    which.terminate();
  } catch {
    // already gone
  }
}

// The worker is gone: every document waiting on it gets the error paragraph.
function abandon(which: Worker, failure: unknown): void {
  if (worker !== which) return;
  end(which);
  const callers = [...waiting.values()];
  waiting.clear();
  for (const caller of callers) caller.resolve(failedHtml(caller.uiLang, failure));
}

// Nothing waits: a worker that converted a large document goes now, any other after a while.
function idle(which: Worker): void {
  if (waiting.size > 0 || worker !== which) return;
  if (retireWhenIdle) {
    end(which);
    return;
  }
  if (idleTimer !== null) clearTimeout(idleTimer);
  idleTimer = setTimeout(() => {
    idleTimer = null;
    if (waiting.size === 0 && worker === which) end(which);
  }, IDLE_RETIRE_MS);
}

function start(): Worker {
  const started = createOfficeWorker();
  worker = started;
  started.addEventListener('message', (event: MessageEvent) => {
    const reply = event.data as { id?: unknown; html?: unknown; more?: unknown; replaces?: unknown } | null;
    if (!reply || typeof reply.id !== 'number') return;
    const caller = waiting.get(reply.id);
    if (!caller) return;
    const html = typeof reply.html === 'string' ? reply.html : '';
    if (reply.more === true) {
      caller.pieces.push(html);
      caller.onPiece?.(html);
      return;
    }
    waiting.delete(reply.id);
    const whole = reply.replaces === true ? html : caller.pieces.join('') + html;
    if (caller.large || whole.length >= LARGE_HTML_CHARS) retireWhenIdle = true;
    idle(started);
    caller.resolve(whole);
  });
  started.addEventListener('error', (event: Event) => {
    abandon(started, new Error((event as ErrorEvent).message || 'the conversion worker stopped'));
  });
  started.addEventListener('messageerror', () => abandon(started, new Error('a reply of the conversion worker could not be read')));
  return started;
}

function current(): Worker {
  if (idleTimer !== null) clearTimeout(idleTimer);
  idleTimer = null;
  return worker ?? start();
}

/**
 * Tells the worker (started if need be) that a document of `docExt` comes, so
 * that it loads that kind's converter meanwhile. A worker that cannot start
 * is left to the conversion to report.
 */
export function prepareDocConversion(docExt: string): void {
  try {
    const message: OfficeMessage = { prepare: docExt };
    const target = current();
    target.postMessage(message);
    // Should the document never come (its read fails), the worker goes after a while.
    idle(target);
  } catch {
    // the conversion tries again and says why it cannot
  }
}

/**
 * Converts an office document's bytes (moved to the worker, not copied) and
 * resolves with its HTML; each piece goes to `onPiece` as it comes. Never
 * rejects: a worker that cannot start or dies answers with the error
 * paragraph, so the document's tab never waits for ever.
 */
export function convertDocInWorker(bytes: ArrayBuffer, docExt: string, uiLang: Lang, onPiece?: (html: string) => void): Promise<string> {
  return new Promise<string>((resolve) => {
    let target: Worker;
    try {
      target = current();
    } catch (failure) {
      resolve(failedHtml(uiLang, failure));
      return;
    }
    const id = ++lastId;
    waiting.set(id, { pieces: [], onPiece, resolve, uiLang, large: bytes.byteLength >= LARGE_PACKAGE_BYTES });
    try {
      const request: OfficeMessage = { id, kind: 'doc', contentBuffer: bytes, docExt, uiLang };
      target.postMessage(request, [bytes]);
    } catch (failure) {
      waiting.delete(id);
      idle(target);
      resolve(failedHtml(uiLang, failure));
    }
  });
}
