// The shape of a kind's worker half: renders one request's text; throws on failure.
import type { RenderRequest, RenderResult } from './protocol';

export type Renderer = (request: RenderRequest) => RenderResult;

/** A kind that renders a piece at a time: the pieces in order, each a RenderResult. */
export type PieceRenderer = (request: RenderRequest) => Iterator<RenderResult, void, undefined>;

/** The request's text; anything that is not text counts as empty. */
export function requestText(value: unknown): string {
  return typeof value === 'string' ? value : '';
}
