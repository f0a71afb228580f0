// Converted office documents are laid out as a column of papers: one before
// the first level-2 heading, then one per level-2 heading (each slide and each
// worksheet is headed by one).

/** The split points: every "<h2" that opens a level-2 heading tag. */
const PAPER_START = /(?=<h2[\s>])/;

/** The document's HTML as papers, each a `doc-paper` holding one part; empty parts are dropped. */
export function papersHtml(html: string): string {
  return html
    .split(PAPER_START)
    .filter((part) => part !== '')
    .map((part) => '<div class="doc-paper markdown-body">' + part + '</div>')
    .join('');
}
