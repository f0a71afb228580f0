// The office conversion's side of a request: the converter's pieces as they
// come, one last reply, and a failure as the error paragraph. Kept apart from
// the text renderers, so that the office conversion worker carries none of them.
import type { Lang } from '../base/messages';
import { renderMessages, type RenderMessages } from './messages';
import { DocLimitError } from './officeLimits';
import { NotOfKindError } from './officePackages';
import { errorParagraph, type RenderReply, type RenderRequest } from './protocol';
import { requestText } from './renderer';

/**
 * Converts an office document's bytes to HTML (the conversion worker's
 * work). A converter may hand pieces of the HTML to `onPiece` as they are
 * made; it resolves with what follows the last of them. Notes it writes in
 * a language are in `lang`.
 */
export type DocConverter = (bytes: ArrayBuffer, docExt: string, onPiece: (html: string) => void, lang: Lang) => Promise<string>;

export type PostReply = (reply: RenderReply) => void;

/**
 * Converts an office document's request (kind "doc" with its bytes and
 * extension) with `convertDoc`: each piece it makes goes out at once (with
 * `more`), and the last reply when it settles. A failure becomes the error
 * paragraph in the request's language, in place of any pieces sent before it;
 * a document beyond a bound of its conversion says which.
 */
export function handleDocRequest(request: RenderRequest, post: PostReply, convertDoc?: DocConverter): void {
  const id = request.id;
  const lang: Lang = request.uiLang === 'en' ? 'en' : 'zh';
  const t = renderMessages(lang);
  const convert = convertDoc ?? (() => Promise.reject(new Error('office-document conversion is not available')));
  let sent = false;
  const onPiece = (html: string) => {
    sent = true;
    post({ id, html, lines: null, more: true });
  };
  let pending: Promise<string>;
  try {
    pending = Promise.resolve(convert(request.contentBuffer as ArrayBuffer, request.docExt ?? '', onPiece, lang));
  } catch (failure) {
    pending = Promise.reject(failure);
  }
  pending.then(
    (html) => post({ id, html: requestText(html), lines: null }),
    (failure: unknown) =>
      post({ id, html: errorParagraph(t.docConvertFailed, inLanguage(failure, t)), lines: null, ...(sent ? { replaces: true } : {}) }),
  );
}

/**
 * A bound met, told in the messages' language ("Document too large: more than
 * 50,000 paragraphs"), and bytes not of the document's kind ("The file's
 * contents are not an Excel workbook (.xlsx)"); any other failure as it is.
 */
function inLanguage(failure: unknown, t: RenderMessages): unknown {
  if (failure instanceof NotOfKindError) return t.docNotOfKind(failure.docExt);
  if (!(failure instanceof DocLimitError)) return failure;
  const told = new Error(t.docLimit(failure.limit, failure.bound));
  told.name = t.docTooLarge;
  return told;
}
