// The shape of a kind's worker half: renders one request's text; throws on failure.
import type { RenderRequest, RenderResult } from './protocol';

export type Renderer = (request: RenderRequest) => RenderResult;

/** The request's text; anything that is not text counts as empty. */
export function requestText(value: unknown): string {
  return typeof value === 'string' ? value : '';
}
