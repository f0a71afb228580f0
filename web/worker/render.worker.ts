// The render worker: turns document text into HTML off the page's thread.
// Each message is one RenderRequest and gets exactly one RenderReply. A worker
// started for one office document converts it (its libraries load then).
import { convertDocument } from '../viewers/doc/render';
import { handleRenderRequest } from './handler';
import type { RenderRequest } from './protocol';

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.addEventListener('message', (event: MessageEvent<RenderRequest>) => {
  handleRenderRequest(event.data, (reply) => scope.postMessage(reply), convertDocument);
});
