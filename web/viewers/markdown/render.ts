import { renderMarkdown } from '../../worker/markdown';
import { markdownHead } from '../../worker/markdownHead';
import { markdownPieces } from '../../worker/markdownPieces';
import { renderMessages } from '../../worker/messages';
import type { RenderRequest, RenderResult } from '../../worker/protocol';
import { requestText, type PieceRenderer, type Renderer } from '../../worker/renderer';

// The one place where a request becomes the Markdown text, folder and prefix
// to render, for the whole render and the one in pieces alike: a document
// beyond the bound is cut here, once, and the note says how much is shown.
function markdownInput(request: RenderRequest): {
  args: [text: string, fileDir: string, assetPrefix: string];
  note?: string;
} {
  const head = markdownHead(requestText(request.content));
  const args: [string, string, string] = [head.text, requestText(request.fileDir), requestText(request.assetPrefix)];
  if (!head.cut) return { args };
  return { args, note: renderMessages(request.uiLang).markdownTruncated(head.lines) };
}

export const renderMarkdownDocument: Renderer = (request) => {
  const { args, note } = markdownInput(request);
  const html = renderMarkdown(...args, request.uiLang);
  return note ? { html, lines: null, note } : { html, lines: null };
};

export const renderMarkdownPieces: PieceRenderer = function* (request) {
  const { args, note } = markdownInput(request);
  let first = true;
  for (const { html, replaces } of markdownPieces(...args, undefined, undefined, undefined, request.uiLang)) {
    const piece: RenderResult = replaces === undefined ? { html, lines: null } : { html, lines: null, replacesPiece: replaces };
    yield first && note ? { ...piece, note } : piece;
    first = false;
  }
};
