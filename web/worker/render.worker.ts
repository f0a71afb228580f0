// The render worker: turns document text into HTML off the page's thread.
// A text document's request is answered in pieces by the scheduler (and may be
// cancelled); an office document's conversion gets exactly one reply. A worker
// started for one office document converts it (its libraries load then).
import { convertDocument } from '../viewers/doc/render';
import { handleRenderRequest } from './handler';
import type { RenderCancel, RenderRequest } from './protocol';
import { createRenderScheduler } from './scheduler';

const scope = self as unknown as DedicatedWorkerGlobalScope;
const scheduler = createRenderScheduler((reply) => scope.postMessage(reply));

scope.addEventListener('message', (event: MessageEvent<RenderRequest | RenderCancel>) => {
  const message = event.data;
  if ('cancel' in message) scheduler.cancel(message.cancel);
  else if (message.kind === 'doc') handleRenderRequest(message, (reply) => scope.postMessage(reply), convertDocument);
  else scheduler.add(message);
});
