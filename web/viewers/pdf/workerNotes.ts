// Runs in the PDF library's worker before the library itself. The library
// leaves out a picture too large to decode (the page's `maxImageSize`) and
// says so only on the worker's console; this passes that on to the page, with
// the page whose drawing the worker was last asked for, so that the page can
// say why a picture is missing. And a decoded picture with more pixels than a
// page canvas holds is shrunk here, before it is sent (pictureScale.ts).
import { MAX_CANVAS_PIXELS } from './bounds';
import { isShrinkable, shrinkFactor, shrinkPicture } from './pictureScale';

/** The library's words when it leaves a picture out. */
const LEFT_OUT = 'Image exceeded maximum allowed size and was removed.';

/** The note the page receives; the library's own messages never carry this key. */
export interface PictureLeftOut {
  pdfNote: 'pictureLeftOut';
  pageIndex: number;
}

const scope = self as unknown as DedicatedWorkerGlobalScope;
let pageIndex = -1;
scope.addEventListener('message', (event: MessageEvent) => {
  const message = event.data as { action?: unknown; data?: { pageIndex?: unknown } } | null;
  if (message?.action === 'GetOperatorList' && typeof message.data?.pageIndex === 'number') pageIndex = message.data.pageIndex;
});

const log = console.log.bind(console);
console.log = (...args: unknown[]) => {
  if (typeof args[0] === 'string' && args[0].includes(LEFT_OUT)) {
    scope.postMessage({ pdfNote: 'pictureLeftOut', pageIndex } satisfies PictureLeftOut);
  }
  log(...args);
};

// The library sends a decoded picture as [id, page index, "Image", picture]
// ("obj") or, shared between pages, [id, "Image", picture] ("commonobj"),
// handing over its pixels' buffer; a shrunk one hands over its own instead, and
// the full one is left to be collected here.
const post = scope.postMessage.bind(scope) as (message: unknown, transfer?: Transferable[]) => void;
scope.postMessage = ((message: { action?: unknown; data?: unknown } | null, transfer?: Transferable[]) => {
  const data = message?.data;
  const at = message?.action === 'obj' ? 3 : message?.action === 'commonobj' ? 2 : -1;
  if (at > 0 && Array.isArray(data) && data[at - 1] === 'Image' && isShrinkable(data[at])) {
    const picture = data[at];
    const factor = shrinkFactor(picture.width, picture.height, MAX_CANVAS_PIXELS);
    if (factor > 1) {
      const shrunk = shrinkPicture(picture, factor);
      const parts = [...data];
      parts[at] = shrunk;
      post({ ...message, data: parts }, [shrunk.data.buffer]);
      return;
    }
  }
  post(message, transfer);
}) as typeof scope.postMessage;
