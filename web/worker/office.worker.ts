// The office conversion worker: turns Word, workbook and presentation
// documents into HTML off the page's thread. The page keeps one for many
// documents, so that its script and the converters' libraries load once; a
// request to prepare a kind loads that kind's library while the document's
// bytes are still being read. Each conversion answers with its pieces as they
// are made and one last reply.
import { convertInPieces, prepareConverter } from '../viewers/doc/render';
import { handleDocRequest } from './docHandler';
import type { OfficeMessage } from './protocol';

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.addEventListener('message', (event: MessageEvent<OfficeMessage>) => {
  const message = event.data;
  if ('prepare' in message) {
    // A library that cannot load fails the conversion that needs it, and says so there.
    prepareConverter(message.prepare).catch(() => undefined);
    return;
  }
  handleDocRequest(message, (reply) => scope.postMessage(reply), convertInPieces);
});
