// The render worker: turns document text into HTML off the page's thread.
// A text document's request is answered in pieces by the scheduler (and may be
// cancelled). Office documents have a worker of their own (office.worker.ts),
// so this one carries none of their libraries.
import type { RenderCancel, RenderRequest } from './protocol';
import { createRenderScheduler } from './scheduler';
import { warmUp } from './warmUp';

const scope = self as unknown as DedicatedWorkerGlobalScope;
const scheduler = createRenderScheduler((reply) => scope.postMessage(reply));

scope.addEventListener('message', (event: MessageEvent<RenderRequest | RenderCancel>) => {
  const message = event.data;
  if ('cancel' in message) scheduler.cancel(message.cancel);
  else scheduler.add(message);
});

// The renderer's first run, while nothing waits for it: once the messages
// already waiting are read, a request among them goes first.
setTimeout(() => warmUp(() => scheduler.pending > 0), 0);
