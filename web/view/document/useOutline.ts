// The outline of the document's headings, then the diagram pass: at once for
// a document all in, as its pieces come for one still coming in (at most
// once a second), and again once it is all in. A new document or theme ends
// the pass of the one before.
import { useLayoutEffect, useRef } from 'react';
import { renderMermaidBlocks } from '../diagrams';
import { HeadingOutline } from '../documentDom';
import type { DocumentParts } from './parts';
import type { Shown } from './useRender';

/** Least milliseconds between two outlines of a document still coming in. */
export const OUTLINE_REFRESH_MS = 1000;

export function useOutline(parts: DocumentParts, shown: Shown, theme: string, lang: string): void {
  // When the outline of a document still coming in was last listed.
  const outlineAt = useRef(-Infinity);
  // The headings read so far, each read once as the document comes in.
  const headingOutline = useRef<HeadingOutline | null>(null);
  const outlineOf = (container: HTMLElement) => (headingOutline.current ??= new HeadingOutline(container)).read();
  // The diagram pass in progress, ended when another starts or the view goes.
  const diagramPass = useRef<AbortController | null>(null);
  const langNow = useRef(lang);
  langNow.current = lang;

  // Draws the container's diagrams in `theme` (blocks not drawn yet, and
  // drawings of another theme again) as they come near the pane's view, in
  // place of any pass still running.
  const drawDiagrams = (container: HTMLElement, themeNow: string) => {
    diagramPass.current?.abort();
    const pass = new AbortController();
    diagramPass.current = pass;
    void renderMermaidBlocks(container, themeNow, { lang: langNow.current, signal: pass.signal, viewport: parts.pane.current }).catch(
      () => undefined,
    );
  };

  // While a long document comes in, the headings in so far are listed, at
  // most once a second, so that the outline can be used before the end.
  const outlineSoFar = () => {
    const container = parts.container.current;
    const now = performance.now();
    if (!container || now - outlineAt.current < OUTLINE_REFRESH_MS) return;
    outlineAt.current = now;
    parts.latest.current.onOutlineChange(outlineOf(container));
  };
  parts.more.set('outline', outlineSoFar);
  parts.replaced.set('outline', () => {
    headingOutline.current?.reset();
    outlineAt.current = -Infinity;
    outlineSoFar();
  });
  // Once the whole document is in: the outline, then the diagram pass (not waited for).
  parts.done.set('outline', () => {
    const container = parts.container.current;
    if (!container) return;
    parts.latest.current.onOutlineChange(outlineOf(container));
    drawDiagrams(container, parts.latest.current.theme);
  });

  useLayoutEffect(() => {
    const container = parts.container.current;
    const { onOutlineChange } = parts.latest.current;
    const endPass = () => diagramPass.current?.abort();
    if (!container || shown.feed === null) {
      onOutlineChange([]);
      return endPass;
    }
    if (parts.htmlView.current && !parts.htmlView.current.done) return endPass;
    onOutlineChange(outlineOf(container));
    drawDiagrams(container, theme);
    return endPass;
  }, [shown.feed, theme]);
}
