// The scroll position of a document view: the saved offset the first time
// its HTML is in, then across a later render the same share of the height
// (once more after the first layout changes, and once the render is all in);
// and saving the offset 200 ms after the last scroll event. Numbered lines
// restore theirs as they go in (lineInjection.ts); a place from the editor is
// put at the top by useReadingLine instead.
import { useEffect, useLayoutEffect, useRef } from 'react';
import type { DocumentParts } from './parts';
import type { Shown } from './useRender';

/** Milliseconds after the last scroll event before the offset is saved. */
export const SCROLL_SAVE_DELAY_MS = 200;

export function useScrollMemory(parts: DocumentParts, shown: Shown, showsHtml: boolean): void {
  // The share of the height to return to once a re-rendered document is all in.
  const pendingRatio = useRef<number | null>(null);
  const settleFrame = useRef(0);

  parts.done.set('scroll', () => {
    const pane = parts.pane.current;
    const ratio = pendingRatio.current;
    if (pane && ratio !== null && settleFrame.current === 0) {
      pendingRatio.current = null;
      pane.scrollTop = ratio * pane.scrollHeight;
    }
  });

  useLayoutEffect(() => {
    const pane = parts.pane.current;
    if (!pane || shown.feed === null || !showsHtml) return;
    if (parts.firstHtml.current) {
      parts.firstHtml.current = false;
      if (parts.startLine.current === null) pane.scrollTop = parts.latest.current.initialScrollTop;
      return;
    }
    const ratio = pane.scrollTop / Math.max(1, pane.scrollHeight);
    cancelAnimationFrame(settleFrame.current);
    settleFrame.current = requestAnimationFrame(() => {
      settleFrame.current = 0;
      pane.scrollTop = ratio * pane.scrollHeight;
      // Still coming in: the share is taken again of the whole height.
      if (parts.htmlView.current && !parts.htmlView.current.done) pendingRatio.current = ratio;
    });
  }, [shown.feed, showsHtml]);

  // Scroll saves, 200 ms after the last scroll event; dropped on the way out.
  useEffect(() => {
    const pane = parts.pane.current;
    if (!pane) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onScroll = () => {
      clearTimeout(timer);
      timer = setTimeout(() => parts.latest.current.onScrollSave(pane.scrollTop), SCROLL_SAVE_DELAY_MS);
    };
    pane.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      pane.removeEventListener('scroll', onScroll);
      clearTimeout(timer);
      cancelAnimationFrame(settleFrame.current);
    };
  }, []);
}
