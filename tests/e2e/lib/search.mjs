// Page functions about the content search, for the end-to-end tests and the
// benchmarks. Each runs in the page (through `s.run` or `s.waitFor`), so it
// uses nothing from outside itself.

/**
 * In the page: the current search match once it lies within the pane from
 * top to bottom (with `whole`, from side to side too) and is drawn (its
 * section laid out): its text, the number of the line it starts in (a code
 * view's) and, given `holder`, whether it lies within an element matching
 * that selector; null otherwise.
 */
export function matchInView(whole = false, holder = null) {
  const range = [...(globalThis.CSS?.highlights?.get('mv-search-current') ?? [])][0];
  if (!range) return null;
  const live = document.createRange();
  live.setStart(range.startContainer, range.startOffset);
  live.setEnd(range.endContainer, range.endOffset);
  const box = live.getBoundingClientRect();
  const pane = document.querySelector('.viewer-scroll').getBoundingClientRect();
  const start = range.startContainer.parentElement;
  if (box.height === 0 || box.top < pane.top || box.bottom > pane.bottom || start.closest('.md-folded')) return null;
  if (whole && (box.width === 0 || box.left < pane.left || box.right > pane.right)) return null;
  return {
    text: live.toString(),
    line: start.closest('.code-line')?.dataset.line ?? null,
    inside: holder === null ? null : start.closest(holder) !== null,
  };
}
