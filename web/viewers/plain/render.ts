import { renderPlainLines } from '../../worker/code';
import { plainLinePieces } from '../../worker/linePieces';
import { requestText, type PieceRenderer, type Renderer } from '../../worker/renderer';

export const renderPlain: Renderer = (request) => ({
  html: '',
  lines: renderPlainLines(requestText(request.content), request.uiLang),
});

export const renderPlainPieces: PieceRenderer = function* (request) {
  for (const lines of plainLinePieces(requestText(request.content), request.uiLang)) yield { html: '', lines };
};
