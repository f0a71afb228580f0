// The worker halves of the kinds that render in the shared render worker, by
// record id. Only the worker loads this list, so the renderers stay out of the
// page's bundle.

import type { Renderer } from '../worker/renderer';
import { renderCode } from './code/render';
import { renderCsv } from './csv/render';
import { renderMarkdownDocument } from './markdown/render';
import { renderPlain } from './plain/render';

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
