// Office documents become HTML pages: legacy .doc files through the native
// converter, the others (docx, xlsx, xls, pptx) from their bytes in a render
// worker started for that one document.

import { convertDocHtml, readMarkdownFile } from '../../base/bridge';
import { createRenderWorker } from '../../view/renderClient';
import { errorParagraph } from '../../worker/protocol';
import { messagesFor, type Lang } from '../../base/messages';

/** The lower-cased text after the last "." of the whole path (the whole path when it has none). */
export function docExtension(path: string): string {
  return path.slice(path.lastIndexOf('.') + 1).toLowerCase();
}

/**
 * Converts an office document's bytes in a fresh worker and resolves with its
 * HTML. Never rejects: a worker that cannot start or dies answers with the
 * error paragraph, so the document's tab never waits for ever.
 */
export function convertDocInWorker(bytes: ArrayBuffer, docExt: string, uiLang: Lang): Promise<string> {
  return new Promise<string>((resolve) => {
    const failed = (failure: unknown) => resolve(errorParagraph(messagesFor(uiLang).render.docConvertFailed, failure));
    let worker: Worker;
    try {
      worker = createRenderWorker();
    } catch (failure) {
      failed(failure);
      return;
    }
    const finish = (html: string) => {
      worker.terminate();
      resolve(html);
    };
    worker.addEventListener('message', (event: MessageEvent) => {
      const reply = event.data as { html?: unknown } | null;
      finish(typeof reply?.html === 'string' ? reply.html : '');
    });
    worker.addEventListener('error', (event: Event) => {
      worker.terminate();
      failed(new Error((event as ErrorEvent).message || 'the conversion worker stopped'));
    });
    try {
      worker.postMessage({ id: 0, kind: 'doc', contentBuffer: bytes, docExt, uiLang }, [bytes]);
    } catch (failure) {
      worker.terminate();
      failed(failure);
    }
  });
}

/**
 * The HTML of the office document at `path`. Rejects only with a rejection of
 * the native read or conversion, unchanged. `currentLang` is asked once the
 * bytes have arrived, so the pages come in the language then in force.
 */
export async function loadDocHtml(path: string, currentLang: () => Lang): Promise<string> {
  const ext = docExtension(path);
  if (ext === 'doc') return convertDocHtml(path);
  const bytes = await readMarkdownFile(path);
  return convertDocInWorker(bytes, ext, currentLang());
}
