// The render worker's dispatch: exactly one reply per request. The renderers
// run synchronously, so the shared worker answers in the order it was asked.
import { rendererFor } from '../viewers/renderers';
import { handleDocRequest, type DocConverter, type PostReply } from './docHandler';
import { renderMessages } from './messages';
import { errorParagraph, type RenderRequest, type RenderResult } from './protocol';

export type { DocConverter, PostReply };

/** Renders one text document by its kind; throws on failure. */
export function renderDocument(request: RenderRequest): RenderResult {
  return rendererFor(request.kind)(request);
}

/**
 * Answers one request through `post`. An office document (kind "doc" with its
 * bytes and extension) goes to `handleDocRequest` with `convertDoc`; every
 * other request is rendered and answered before this returns, a failure as
 * the error paragraph in the request's language.
 */
export function handleRenderRequest(request: RenderRequest, post: PostReply, convertDoc?: DocConverter): void {
  const id = request.id;
  const uiLang = request.uiLang === 'en' ? 'en' : 'zh';
  const t = renderMessages(uiLang);

  if (request.kind === 'doc' && request.contentBuffer && request.docExt) {
    handleDocRequest(request, post, convertDoc);
    return;
  }

  let result: RenderResult;
  try {
    result = renderDocument(request);
  } catch (failure) {
    result = { html: errorParagraph(t.renderFailed, failure), lines: null };
  }
  post({ id, html: result.html, lines: result.lines, ...(result.note ? { note: result.note } : {}) });
}

