// Diagram blocks: after a document's HTML is in place, its diagram blocks
// (`pre > code.language-mermaid`) are drawn by the diagram library. Until that
// library is wired in, the pass leaves the blocks as the plain code the worker
// wrote, and never loads anything.

/** Draws the diagram blocks of `container` in `theme`; callers do not wait for it. */
export function renderMermaidBlocks(_container: HTMLElement, _theme: string): Promise<void> {
  return Promise.resolve();
}
