// The office benchmark's bare conversion worker: the program's own converter
// (convertDocument, with its bounds) and nothing else, answering each request
// with the whole HTML. Bundled by bench/office.mjs for a bare page of the web
// view, where it stands for the least a conversion in that web view costs.
import { convertDocument } from '../web/viewers/doc/render';

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.addEventListener('message', (event: MessageEvent<{ id: number; contentBuffer: ArrayBuffer; docExt: string }>) => {
  const { id, contentBuffer, docExt } = event.data;
  convertDocument(contentBuffer, docExt).then(
    (html) => scope.postMessage({ id, html }),
    (failure: unknown) => scope.postMessage({ id, html: '', failure: String(failure) }),
  );
});
