// Converted office documents are laid out as a column of papers: one before
// the first level-2 heading, then one per level-2 heading (each slide and each
// worksheet is headed by one). The HTML is cut on its text, and each paper's
// part is parsed on its own; the view inserts the papers a piece at a time
// (htmlInjection.ts), a long table of a paper between its rows.
import type { PaperLayout } from '../../view/htmlInjection';

/** The split points: every "<h2" that opens a level-2 heading tag. */
const PAPER_START = /(?=<h2[\s>])/;
const HEADING = /^<h2[\s>]/;

/** Every paper is a `div` of these classes. */
export const PAPER_CLASS = 'doc-paper markdown-body';

/**
 * The parts of `html` cut before every level-2 heading, empty parts dropped,
 * each saying whether it begins with such a heading (and so a paper).
 */
export function paperParts(html: string): Array<{ html: string; heading: boolean }> {
  return html
    .split(PAPER_START)
    .filter((part) => part !== '')
    .map((part) => ({ html: part, heading: HEADING.test(part) }));
}

export const PAPER_LAYOUT: PaperLayout = { className: PAPER_CLASS, split: paperParts };
