// The render worker's dispatch: exactly one reply per request. The renderers
// run synchronously, so the shared worker answers in the order it was asked.
import { renderCodeLines, renderPlainLines } from './code';
import { parseCsv, renderCsvTable } from './csv';
import { renderMarkdown } from './markdown';
import { renderMessages } from './messages';
import { errorParagraph, type RenderReply, type RenderRequest, type RenderResult } from './protocol';

/** Converts an office document's bytes to HTML (the conversion worker's work). */
export type DocConverter = (bytes: ArrayBuffer, docExt: string, uiLang: 'zh' | 'en') => Promise<string>;

export type PostReply = (reply: RenderReply) => void;

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** Renders one text document by its kind; throws on failure. */
export function renderDocument(request: RenderRequest): RenderResult {
  const content = text(request.content);
  switch (request.kind) {
    case 'code':
      // A code request always carries its language; without one it is still
      // code, shown unhighlighted rather than misread as Markdown.
      return { html: '', lines: renderCodeLines(content, request.language, request.uiLang) };
    case 'plain':
      return { html: '', lines: renderPlainLines(content, request.uiLang) };
    case 'csv': {
      const parsed = parseCsv(content);
      if (parsed.maxCols < 2) return { html: '', lines: renderPlainLines(content, request.uiLang) };
      return { html: renderCsvTable(parsed, request.uiLang), lines: null };
    }
    default:
      return { html: renderMarkdown(content, text(request.fileDir), text(request.assetPrefix)), lines: null };
  }
}

/**
 * Answers one request through `post`. An office document (kind "doc" with its
 * bytes and extension) goes to `convertDoc` and is answered when that
 * settles; every other request is rendered and answered before this returns.
 * A failure becomes the error paragraph in the request's language.
 */
export function handleRenderRequest(request: RenderRequest, post: PostReply, convertDoc?: DocConverter): void {
  const id = request.id;
  const uiLang = request.uiLang === 'en' ? 'en' : 'zh';
  const t = renderMessages(uiLang);

  if (request.kind === 'doc' && request.contentBuffer && request.docExt) {
    const convert = convertDoc ?? (() => Promise.reject(new Error('office-document conversion is not available')));
    let pending: Promise<string>;
    try {
      pending = Promise.resolve(convert(request.contentBuffer, request.docExt, uiLang));
    } catch (failure) {
      pending = Promise.reject(failure);
    }
    pending.then(
      (html) => post({ id, html: text(html), lines: null }),
      (failure: unknown) => post({ id, html: errorParagraph(t.docConvertFailed, failure), lines: null }),
    );
    return;
  }

  let result: RenderResult;
  try {
    result = renderDocument(request);
  } catch (failure) {
    result = { html: errorParagraph(t.renderFailed, failure), lines: null };
  }
  post({ id, html: result.html, lines: result.lines });
}
