// Runs in the PDF library's worker before the library itself. The library
// leaves out a picture too large to decode (the page's `maxImageSize`) and
// says so only on the worker's console; this passes that on to the page, with
// the page whose drawing the worker was last asked for, so that the page can
// say why a picture is missing.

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
