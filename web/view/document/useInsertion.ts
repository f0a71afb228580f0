// Putting the document in: numbered lines a batch at a time, anything else
// in pieces (a Markdown document as sections, folded far from the view), all
// of it sanitised first. The concerns that wait for parts of the document
// listen to the moments it goes in (parts.ts).
import { useLayoutEffect, useRef } from 'react';
import { PAPER_LAYOUT } from '../../viewers/doc/papers';
import { injectHtml, type InjectedHtml } from '../htmlInjection';
import { injectLines, newInjectionRecord } from '../lineInjection';
import { setPendingText } from '../pendingText';
import { foldSections } from '../sectionFolds';
import { afterFrame } from '../turns';
import { tell, type DocumentParts } from './parts';
import type { Shown } from './useRender';

/** The container's attribute while the formulas' hidden MathML waits for the frame after the first screen. */
const MATH_LATER = 'data-math-later';

export function useInsertion(parts: DocumentParts, shown: Shown, showsHtml: boolean): void {
  const injection = useRef(newInjectionRecord());

  useLayoutEffect(() => {
    const pane = parts.pane.current;
    const container = parts.container.current;
    if (!pane || !container) return;
    const { latest } = parts;
    const { feed, lines } = shown;
    if (lines) {
      const restored = parts.startLine.current === null ? latest.current.initialScrollTop : 0;
      const view = injectLines(
        pane,
        container,
        lines,
        injection.current,
        restored,
        () => {
          if (parts.lineView.current === view) tell(parts.more);
        },
        parts.layout(),
      );
      parts.lineView.current = view;
      setPendingText(container, view.pending);
      return () => {
        view.dispose();
        if (parts.lineView.current === view) parts.lineView.current = null;
      };
    }
    if (!showsHtml) return;
    if (feed === null) {
      container.replaceChildren();
      setPendingText(container, null);
      return;
    }
    // What goes in at once is the screen at the position the reader comes
    // back to, no more: all of it is laid out before the first frame, and the
    // rest follows between frames.
    const first = parts.firstHtml.current;
    const target = !first ? pane.scrollTop : parts.startLine.current === null ? latest.current.initialScrollTop : 0;
    // The formulas' MathML, there for assistive technology and clipped out
    // of sight, is dear to lay out the first time (a third of a first
    // screen's layout): it is left out of the first frame, and laid out on
    // the next.
    let mathLater: (() => void) | null = null;
    if (first) {
      container.setAttribute(MATH_LATER, '');
      mathLater = afterFrame(() => container.removeAttribute(MATH_LATER));
    }
    // A Markdown document goes in as sections, those far from the view folded.
    const folds =
      latest.current.kind === 'markdown' ? foldSections(pane, container, { zoom: () => latest.current.zoom, layout: parts.layout() }) : undefined;
    // Done at once, the concerns' effects do the rest; done later, the moments do.
    let view: InjectedHtml | null = null;
    const mine = () => view !== null && parts.htmlView.current === view;
    view = injectHtml(pane, container, feed, {
      folds,
      minHeight: target + pane.clientHeight,
      papers: latest.current.record.content === 'office' ? PAPER_LAYOUT : undefined,
      onDone: () => {
        if (mine()) tell(parts.done);
      },
      onMore: () => {
        if (mine()) tell(parts.more);
      },
      // The head rendered again: whatever holds on to its old nodes starts over.
      onReplaced: () => {
        if (!mine()) return;
        setPendingText(container, view!.pending);
        tell(parts.replaced);
      },
    });
    parts.htmlView.current = view;
    setPendingText(container, view.pending);
    return () => {
      mathLater?.();
      container.removeAttribute(MATH_LATER);
      view?.dispose();
      folds?.dispose();
      if (parts.htmlView.current === view) parts.htmlView.current = null;
    };
  }, [shown.feed, shown.lines, showsHtml]);
}
