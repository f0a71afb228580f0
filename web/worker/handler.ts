// The render worker's dispatch: exactly one reply per request. The renderers
// run synchronously, so the shared worker answers in the order it was asked.
import { rendererFor } from '../viewers/renderers';
import { renderMessages } from './messages';
import { DocLimitError } from './officeLimits';
import { requestText } from './renderer';
import { errorParagraph, type RenderReply, type RenderRequest, type RenderResult } from './protocol';

/** Converts an office document's bytes to HTML (the conversion worker's work). */
export type DocConverter = (bytes: ArrayBuffer, docExt: string) => Promise<string>;

export type PostReply = (reply: RenderReply) => void;

/** Renders one text document by its kind; throws on failure. */
export function renderDocument(request: RenderRequest): RenderResult {
  return rendererFor(request.kind)(request);
}

/**
 * Answers one request through `post`. An office document (kind "doc" with its
 * bytes and extension) goes to `convertDoc` and is answered when that
 * settles; every other request is rendered and answered before this returns.
 * A failure becomes the error paragraph in the request's language; a
 * document beyond a bound of its conversion says which, in that language.
 */
export function handleRenderRequest(request: RenderRequest, post: PostReply, convertDoc?: DocConverter): void {
  const id = request.id;
  const uiLang = request.uiLang === 'en' ? 'en' : 'zh';
  const t = renderMessages(uiLang);

  if (request.kind === 'doc' && request.contentBuffer && request.docExt) {
    const convert = convertDoc ?? (() => Promise.reject(new Error('office-document conversion is not available')));
    let pending: Promise<string>;
    try {
      pending = Promise.resolve(convert(request.contentBuffer, request.docExt));
    } catch (failure) {
      pending = Promise.reject(failure);
    }
    pending.then(
      (html) => post({ id, html: requestText(html), lines: null }),
      (failure: unknown) => post({ id, html: errorParagraph(t.docConvertFailed, inLanguage(failure, t)), lines: null }),
    );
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

/** A bound met, told in the messages' language ("Document too large: more than 50,000 paragraphs"); any other failure as it is. */
function inLanguage(failure: unknown, t: ReturnType<typeof renderMessages>): unknown {
  if (!(failure instanceof DocLimitError)) return failure;
  const told = new Error(t.docLimit(failure.limit, failure.bound));
  told.name = t.docTooLarge;
  return told;
}
