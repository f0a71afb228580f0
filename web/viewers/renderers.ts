// The worker halves of the kinds that render in the shared render worker, by
// record id. Only the worker loads this list, so the renderers stay out of the
// page's bundle.

import { highlighterLanguage } from '../worker/code';
import { fenceWords, highlighter } from '../worker/highlighter';
import { markdownRenderer } from '../worker/markdown';
import type { RenderRequest } from '../worker/protocol';
import { requestText, type PieceRenderer, type Renderer } from '../worker/renderer';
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

/**
 * The highlighter languages a request may name: a code file's language, the
 * fence words of a text read as Markdown; none for the other kinds.
 */
export function languagesNamedBy(request: RenderRequest): Iterable<string> {
  if (request.kind === 'code') return [highlighterLanguage(request.language)];
  if (rendererFor(request.kind) !== renderMarkdownDocument) return [];
  return fenceWords(requestText(request.content), markdownRenderer.utils.unescapeAll);
}

/** Loads the highlighter languages a request needs before it is rendered; null when they are in. */
export function prepareRender(request: RenderRequest): Promise<void> | null {
  return highlighter.loadLanguages(languagesNamedBy(request));
}
