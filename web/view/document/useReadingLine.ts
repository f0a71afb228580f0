// The reader's place as a line of the text, across a switch to the editor and
// back: the view says which line stands at its top when the editor takes
// over, and puts the editor's top line at its top when it comes back, once
// that line is in. A board keeps no such place.
import { useEffect, useLayoutEffect } from 'react';
import { provideTopLine } from '../../base/readingLine';
import { anchorBefore, heightOfLine, lineAtHeight, markdownAnchors, type Anchor } from '../readingPosition';
import { FOLDED_CLASS } from '../sectionFolds';
import type { DocumentParts } from './parts';
import type { Shown } from './useRender';

/** Lines inserted beyond the line put at the top, coming from the editor: a screen's worth. */
const TOP_LINE_LOOKAHEAD = 60;

/** Where a heading stands: a heading of a folded section has no box of its own, and stands where its section does. */
function boxOf(heading: Element): Element {
  return heading.closest('.' + FOLDED_CLASS) ?? heading;
}

export function useReadingLine(parts: DocumentParts, shown: Shown, showsHtml: boolean): void {
  /** Where the headings of the page stand against the text's lines; the end too once all is in. */
  const anchorsNow = (pane: HTMLElement, container: HTMLElement): Anchor[] => {
    const origin = pane.getBoundingClientRect().top + pane.clientTop - pane.scrollTop;
    const scale = parts.layout().scale();
    const headings = [...container.querySelectorAll('h1, h2, h3, h4, h5, h6')].map((heading) => ({
      text: heading.textContent ?? '',
      top: boxOf(heading).getBoundingClientRect().top * scale - origin,
      element: heading,
    }));
    const done = parts.htmlView.current === null || parts.htmlView.current.done;
    const end = done ? { height: container.getBoundingClientRect().bottom * scale - origin } : null;
    return markdownAnchors(headings, parts.latest.current.content, end);
  };

  // Puts the line from the editor at the top, once it is in the page, and
  // keeps it there while what lies around it is laid out.
  const placeStartLine = () => {
    const line = parts.startLine.current;
    const pane = parts.pane.current;
    const container = parts.container.current;
    if (line === null || !pane || !container || !showsHtml) return;
    const lines = parts.lineView.current;
    if (lines) {
      const element = lines.reach(line, TOP_LINE_LOOKAHEAD);
      if (!element) return;
      parts.startLine.current = null;
      parts.layout().land(element, { block: 'start', smooth: false });
      return;
    }
    if (!container.firstChild) return;
    const anchors = anchorsNow(pane, container);
    // Until the whole document is in, only a line before a heading already in has its place.
    if (anchors[anchors.length - 1].line <= line && parts.htmlView.current?.done === false) return;
    parts.startLine.current = null;
    // The heading before the line is landed on, the line's place between it
    // and the next one read again as what lies around is laid out.
    const before = anchorBefore(anchors, line)?.element ?? container;
    parts.layout().land(before, {
      block: 'start',
      smooth: false,
      offset: () => {
        const now = anchorsNow(pane, container);
        const origin = pane.getBoundingClientRect().top + pane.clientTop - pane.scrollTop;
        return boxOf(before).getBoundingClientRect().top * parts.layout().scale() - origin - heightOfLine(now, line);
      },
    });
  };
  parts.more.set('readingLine', placeStartLine);
  parts.done.set('readingLine', placeStartLine);

  useLayoutEffect(placeStartLine, [shown.feed, shown.lines, showsHtml]);

  useEffect(() => {
    if (!showsHtml) return;
    return provideTopLine(() => {
      const pane = parts.pane.current;
      const container = parts.container.current;
      if (!pane || !container || !container.firstChild) return null;
      if (container.querySelector(':scope > .code-view')) return codeLineAtTop(pane, container);
      return lineAtHeight(anchorsNow(pane, container), pane.scrollTop);
    });
  }, [showsHtml]);
}

/**
 * The number of the first line not wholly above the pane's top edge (of the
 * line a row that goes on with it belongs to); null when none is in. Over lines left out, it is reckoned from the
 * nearest line in at that line's height, as the left-out lines are.
 */
function codeLineAtTop(pane: HTMLElement, container: HTMLElement): number | null {
  const lines = container.getElementsByClassName('code-line');
  if (lines.length === 0) return null;
  const edge = pane.getBoundingClientRect().top + pane.clientTop + 1;
  let low = 0;
  let high = lines.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (lines[middle].getBoundingClientRect().bottom <= edge) low = middle + 1;
    else high = middle;
  }
  const below = low < lines.length;
  const line = lines[below ? low : lines.length - 1] as HTMLElement;
  // A row that goes on with a line bears that line's number apart.
  const number = Number(line.dataset.line ?? line.querySelector('.code-ln')?.textContent);
  if (!Number.isFinite(number)) return null;
  const box = line.getBoundingClientRect();
  const height = Math.max(1, box.height);
  const reckoned = below
    ? number - Math.max(0, Math.ceil((box.top - edge) / height))
    : number + Math.floor((edge - box.bottom) / height) + 1;
  return Math.max(1, reckoned);
}
