import { renderCodeLines } from '../../worker/code';
import { codeLinePieces } from '../../worker/linePieces';
import { requestText, type PieceRenderer, type Renderer } from '../../worker/renderer';

// A code request always carries its language; without one it is still code,
// shown unhighlighted rather than misread as Markdown.
export const renderCode: Renderer = (request) => ({
  html: '',
  lines: renderCodeLines(requestText(request.content), request.language, request.uiLang),
});

export const renderCodePieces: PieceRenderer = function* (request) {
  for (const lines of codeLinePieces(requestText(request.content), request.language, request.uiLang)) {
    yield { html: '', lines };
  }
};
