// A worker's first render is slow: the code of the Markdown parser, the
// formula typesetter and the renderer's rules is compiled as it first runs,
// and a document's first screen then waits for that. A fresh worker renders a
// small document of each common construct while nothing else waits for it,
// so that a document's first screen does not pay for it. Nothing of that
// render is kept: every render starts from its own state.
import { pieceRendererFor } from '../viewers/renderers';
import type { RenderRequest } from './protocol';

/** One of each construct most documents hold, formulas of both kinds among them; no fenced code (its languages load on demand). */
export const WARM_UP_TEXT = [
  '# Title',
  '',
  'Text with *emphasis*, **strong** words, `code`, a [link](#title), https://example.com and $x_i^2 + \\frac{1}{2}$.[^1]',
  '',
  '- an item',
  '1. another',
  '',
  '> quoted',
  '',
  '| a | b |',
  '| --- | ---: |',
  '| 1 | 2 |',
  '',
  '$$',
  '\\int_0^1 \\sum_{i=1}^{n} \\sqrt{x_i} \\, dx',
  '$$',
  '',
  '[^1]: A note.',
  '',
].join('\n');

const WARM_UP_REQUEST: RenderRequest = { id: 0, kind: 'markdown', content: WARM_UP_TEXT, fileDir: '/', assetPrefix: '' };

/** Renders the warm-up document unless `busy()`; whether it did. A failure is of no consequence. */
export function warmUp(busy: () => boolean): boolean {
  if (busy()) return false;
  try {
    const pieces = pieceRendererFor(WARM_UP_REQUEST.kind)(WARM_UP_REQUEST);
    while (!pieces.next().done);
  } catch {
    // The real render meets and reports whatever went wrong.
  }
  return true;
}
