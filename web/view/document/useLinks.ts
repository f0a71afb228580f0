// Clicks, form submissions and copies in the document. Links never take the
// page away: headings are scrolled to, Markdown files open in a tab, and only
// HTML links meant for a new window keep their default. Copying numbered
// lines gives their text without the numbers.
import type { ClipboardEvent as ReactClipboardEvent, FormEvent, MouseEvent as ReactMouseEvent } from 'react';
import { useRef } from 'react';
import { classifyLink, codeCopyText, findFragmentTarget, findLink, openInNewWindow, scrollToTop } from '../documentDom';
import type { DocumentParts } from './parts';

/** A link that would load another page in place of this one is never followed. */
function opensElsewhere(link: Element): boolean {
  return (link.getAttribute('target') ?? '').toLowerCase() === '_blank' && !link.hasAttribute('download');
}

export interface DocumentHandlers {
  onClick(event: ReactMouseEvent<HTMLDivElement>): void;
  onSubmit(event: FormEvent<HTMLDivElement>): void;
  onCopy(event: ReactClipboardEvent<HTMLDivElement>): void;
}

export function useLinks(parts: DocumentParts): DocumentHandlers {
  // A heading link followed before its target came from the worker.
  const waitingAnchor = useRef<string | null>(null);

  // A heading link's target may come with any later piece: all that came goes
  // in, and the heading is scrolled to once it is there.
  parts.more.set('links', () => {
    const fragment = waitingAnchor.current;
    const view = parts.htmlView.current;
    if (fragment === null || !view) return;
    view.flush();
    const heading = findFragmentTarget(fragment);
    if (heading) {
      waitingAnchor.current = null;
      scrollToTop(heading);
    }
  });

  return {
    // SVG and MathML links get no target from the render worker (and MathML
    // ones are always followed in place), so they are asked for in a new
    // window the same way instead.
    onClick(event) {
      const container = parts.container.current;
      const link = container ? findLink(event.target as Element | null, container) : null;
      if (!container || !link || !container.contains(link.element)) return;
      const { element, href } = link;
      if (href === '') {
        // An empty address would load this very page again.
        event.preventDefault();
        return;
      }
      const action = classifyLink(href, parts.latest.current.fileDir);
      if (action.kind === 'other') {
        if (link.html) {
          if (!opensElsewhere(element)) event.preventDefault();
          return;
        }
        event.preventDefault();
        openInNewWindow(href);
        return;
      }
      event.preventDefault();
      if (action.kind === 'anchor') {
        const view = parts.htmlView.current;
        // The target may be in the part of the document not yet inserted.
        if (!findFragmentTarget(action.fragment)) view?.flush();
        const heading = findFragmentTarget(action.fragment);
        waitingAnchor.current = heading || view?.done !== false ? null : action.fragment;
        if (heading) scrollToTop(heading);
      } else if (action.kind === 'file') {
        parts.latest.current.onOpenRelativeFile(action.path);
      }
    },
    // A form in a document must not send the page anywhere either.
    onSubmit(event) {
      event.preventDefault();
    },
    onCopy(event) {
      const container = parts.container.current;
      const selection = window.getSelection();
      if (!container || !selection || selection.rangeCount === 0 || selection.isCollapsed) return;
      const range = selection.getRangeAt(0);
      if (!container.contains(range.commonAncestorContainer)) return;
      const text = codeCopyText(range.cloneContents());
      if (text === null) return;
      event.preventDefault();
      event.clipboardData.setData('text/plain', text);
    },
  };
}
