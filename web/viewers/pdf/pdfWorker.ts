// The PDF library's worker as the viewer starts it, one per opened document.
// Every message the worker sends the page is weighed against the page whose
// drawing it belongs to, so that a page asking for too much is stopped while
// it is being drawn rather than after the web process has run out of memory.
import * as pdfjs from 'pdfjs-dist';
import { chunkUsage, pictureBytes, type PageUsage } from './bounds';
import type { PictureLeftOut } from './workerNotes';

/** The library's stream messages (its StreamKind) that carry a chunk of data, and that end a stream. */
const STREAM_CHUNK = 4;
const STREAM_CLOSE = 3;
const STREAM_ERROR = 5;

/** What one page's drawing has brought so far. */
export interface PageWatch {
  readonly usage: PageUsage;
  /** The worker left out a picture of this page that was too large to decode. */
  pictureLeftOut: boolean;
}

/** The part of a worker the library and the weighing use. */
export type WorkerPort = Pick<Worker, 'postMessage' | 'addEventListener' | 'removeEventListener' | 'terminate'>;

function startWorker(): WorkerPort {
  return new Worker(new URL('./pdf.worker.ts', import.meta.url), { type: 'module' });
}

interface LibraryMessage {
  action?: string;
  stream?: number;
  streamId?: number;
  data?: unknown;
  chunk?: { fnArray?: ArrayLike<unknown>; argsArray?: ArrayLike<unknown> };
  pdfNote?: PictureLeftOut['pdfNote'];
  pageIndex?: number;
}

export class PdfWorker {
  readonly library: pdfjs.PDFWorker;
  /** The page each stream of drawing operations belongs to. */
  private readonly streams = new Map<number, number>();
  private watched: { pageIndex: number; watch: PageWatch; onGrow: () => void } | null = null;

  constructor(private readonly port: WorkerPort = startWorker()) {
    const post = port.postMessage.bind(port) as (message: unknown, transfer?: Transferable[]) => void;
    port.postMessage = ((message: LibraryMessage, transfer?: Transferable[]) => {
      if (message?.action === 'GetOperatorList' && typeof message.streamId === 'number') {
        const pageIndex = (message.data as { pageIndex?: unknown } | undefined)?.pageIndex;
        if (typeof pageIndex === 'number') this.streams.set(message.streamId, pageIndex);
      }
      post(message, transfer);
    }) as WorkerPort['postMessage'];
    port.addEventListener('message', this.onMessage);
    // The types say no port may be given; the library takes one all the same.
    this.library = new pdfjs.PDFWorker({ port: port as unknown as null });
  }

  /**
   * Weighs page `pageIndex`'s drawing from now on, calling `onGrow` after each
   * addition; one page at a time (a new watch ends the previous one).
   */
  watch(pageIndex: number, onGrow: () => void): PageWatch {
    const watch: PageWatch = { usage: { operators: 0, bytes: 0 }, pictureLeftOut: false };
    this.watched = { pageIndex, watch, onGrow };
    return watch;
  }

  unwatch(watch: PageWatch): void {
    if (this.watched?.watch === watch) this.watched = null;
  }

  destroy(): void {
    this.port.removeEventListener('message', this.onMessage);
    this.watched = null;
    this.library.destroy();
    this.port.terminate();
  }

  private readonly onMessage = (event: Event) => {
    const message = (event as MessageEvent).data as LibraryMessage | null;
    if (message && (message.stream === STREAM_CLOSE || message.stream === STREAM_ERROR)) this.streams.delete(message.streamId ?? -1);
    const watched = this.watched;
    if (!message || !watched) return;
    const { usage } = watched.watch;
    if (message.pdfNote === 'pictureLeftOut') {
      if (message.pageIndex === watched.pageIndex) {
        watched.watch.pictureLeftOut = true;
        watched.onGrow();
      }
      return;
    }
    if (message.stream === STREAM_CHUNK && message.chunk && this.streams.get(message.streamId ?? -1) === watched.pageIndex) {
      const added = chunkUsage(message.chunk);
      usage.operators += added.operators;
      usage.bytes += added.bytes;
      watched.onGrow();
      return;
    }
    // Decoded pictures come apart from the operations: a page's own as
    // [id, page index, kind, data], those shared between pages as [id, kind, data].
    const data = message.data;
    if (!Array.isArray(data)) return;
    if (message.action === 'obj' && data[1] === watched.pageIndex && data[2] === 'Image') {
      usage.bytes += pictureBytes(data[3]);
      watched.onGrow();
    } else if (message.action === 'commonobj' && data[1] === 'Image') {
      usage.bytes += pictureBytes(data[2]);
      watched.onGrow();
    }
  };
}
