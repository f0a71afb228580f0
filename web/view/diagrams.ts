// Diagram blocks: after a document's HTML is in place, its diagram blocks
// (`pre > code.language-mermaid`) are drawn by the diagram library. The library
// is large, so it is its own chunk, fetched the first time a shown document
// holds such a block and never for one without.
//
// A document is untrusted input and the page holds the command bridge, so the
// library runs at its "strict" security level (no HTML in labels, no `click`
// lines that call script) and its drawing goes through the sanitiser before it
// reaches the page, like every other piece of document markup.

import type { Mermaid } from 'mermaid';
import { sanitizeSvgFragment } from './sanitize';

type DiagramTheme = 'dark' | 'default';

// A diagram that fails to draw shows its source in the document; the library's
// own error picture would otherwise be left behind at the end of the page.
function settingsFor(theme: string) {
  return {
    startOnLoad: false,
    securityLevel: 'strict' as const,
    theme: (theme === 'dark' ? 'dark' : 'default') as DiagramTheme,
    suppressErrorRendering: true,
  };
}

let loading: Promise<Mermaid> | null = null;

/**
 * The library, loaded and set up on the first call; every later call returns
 * the same promise, a failed load included, so a missing chunk is not fetched
 * again and again.
 */
export function loadMermaid(theme: string): Promise<Mermaid> {
  loading ??= import('mermaid').then((module) => {
    const mermaid = module.default;
    mermaid.initialize(settingsFor(theme));
    return mermaid;
  });
  return loading;
}

function diagramBlocks(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>('code.language-mermaid')).filter(
    (code) => code.parentElement?.tagName === 'PRE',
  );
}

function failedBlock(source: string): HTMLPreElement {
  const pre = document.createElement('pre');
  pre.className = 'mermaid-error';
  const code = document.createElement('code');
  code.className = 'language-mermaid';
  code.textContent = source;
  pre.appendChild(code);
  return pre;
}

// The library needs an id for each drawing it makes; the diagram's own element
// gets none.
let drawings = 0;

async function draw(mermaid: Mermaid, target: HTMLElement, source: string): Promise<void> {
  drawings += 1;
  const { svg } = await mermaid.render(`tovrin-diagram-${drawings}`, source);
  target.replaceChildren(sanitizeSvgFragment(svg));
}

/**
 * Draws the diagram blocks of `container` in `theme`, one after the other, in
 * document order. A block the library cannot draw becomes a failed block that
 * shows its source; if the library cannot be loaded, every block stays the
 * plain code it was. Callers do not wait for it.
 */
export async function renderMermaidBlocks(container: HTMLElement, theme: string): Promise<void> {
  const blocks = diagramBlocks(container);
  if (blocks.length === 0) return;
  let mermaid: Mermaid;
  try {
    mermaid = await loadMermaid(theme);
  } catch {
    return;
  }
  // Each pass draws in the theme in force when it started.
  mermaid.initialize(settingsFor(theme));
  for (const code of blocks) {
    const source = code.textContent ?? '';
    const pre = code.parentElement as HTMLElement;
    const div = document.createElement('div');
    div.className = 'mermaid';
    div.textContent = source;
    pre.replaceWith(div);
    try {
      await draw(mermaid, div, source);
    } catch {
      div.replaceWith(failedBlock(source));
    }
  }
}
