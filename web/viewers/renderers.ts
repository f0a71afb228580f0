// The worker halves of the kinds that render in the shared render worker, by
// record id. Only the worker loads this list, so the renderers stay out of the
// page's bundle.

import type { PieceRenderer, Renderer } from '../worker/renderer';
import { renderCode, renderCodePieces } from './code/render';
import { renderCsv, renderCsvPieces } from './csv/render';
import { renderMarkdownDocument, renderMarkdownPieces } from './markdown/render';
import { renderPlain, renderPlainPieces } from './plain/render';

export const RENDERERS: ReadonlyMap<string, Renderer> = new Map([
  ['markdown', renderMarkdownDocument],
  ['code', renderCode],
  ['plain', renderPlain],
  ['csv', renderCsv],
  // The boards draw themselves on the page; their text goes through the
  // Markdown renderer for the outline pass only.
  ['drawio', renderMarkdownDocument],
  ['scap', renderMarkdownDocument],
]);

/** The renderer of a request's kind; a kind without one is read as Markdown. */
export function rendererFor(kind: string): Renderer {
  return RENDERERS.get(kind) ?? renderMarkdownDocument;
}

/** The kinds whose documents come in pieces, the first screenful first. */
export const PIECE_RENDERERS: ReadonlyMap<string, PieceRenderer> = new Map([
  ['markdown', renderMarkdownPieces],
  ['code', renderCodePieces],
  ['plain', renderPlainPieces],
  ['csv', renderCsvPieces],
  ['drawio', renderMarkdownPieces],
  ['scap', renderMarkdownPieces],
]);

/** The pieces of a request's document: a kind without a piece renderer gives its whole render as one. */
export function pieceRendererFor(kind: string): PieceRenderer {
  const pieces = PIECE_RENDERERS.get(kind);
  if (pieces) return pieces;
  if (!RENDERERS.has(kind)) return renderMarkdownPieces;
  const whole = rendererFor(kind);
  return function* (request) {
    yield whole(request);
  };
}
