import { renderMarkdown } from '../../worker/markdown';
import { markdownPieces } from '../../worker/markdownPieces';
import type { RenderRequest } from '../../worker/protocol';
import { requestText, type PieceRenderer, type Renderer } from '../../worker/renderer';

// The one place where a request becomes the Markdown text, folder and prefix
// to render, for the whole render and the one in pieces alike.
function markdownInput(request: RenderRequest): [text: string, fileDir: string, assetPrefix: string] {
  return [requestText(request.content), requestText(request.fileDir), requestText(request.assetPrefix)];
}

export const renderMarkdownDocument: Renderer = (request) => ({
  html: renderMarkdown(...markdownInput(request)),
  lines: null,
});

export const renderMarkdownPieces: PieceRenderer = function* (request) {
  for (const html of markdownPieces(...markdownInput(request))) yield { html, lines: null };
};
