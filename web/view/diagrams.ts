// Diagram blocks: after a document's HTML is in place, its diagram blocks
// (`pre > code.language-mermaid`) are drawn by the diagram library. The library
// is large, so it is its own chunk, fetched the first time a shown document
// holds such a block and never for one without.
//
// A document is untrusted input and the page holds the command bridge, so the
// library runs at its "strict" security level (no HTML in labels, no `click`
// lines that call script) and its drawing goes through the sanitiser before it
// reaches the page, like every other piece of document markup.
//
// The library draws on the page's thread, in one piece. So the blocks are
// drawn one at a time as they come near the view (a note of twenty diagrams
// shows its first screen at once, and the rest are drawn as the reader
// scrolls to them), with the page free to answer between them; and each block
// is measured before it is drawn (diagramCost.ts): one whose drawing would
// hold the page past the budget is not drawn by itself but says why and
// offers to be drawn on request. A pass stops when its document is left or
// rendered again.

import type { Mermaid } from 'mermaid';
import { messagesFor } from '../base/messages';
import { MAX_FLOWCHART_EDGES, MAX_SOURCE_CHARS, measureDiagram, type DiagramRefusal } from './diagramCost';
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
    maxTextSize: MAX_SOURCE_CHARS,
    maxEdges: MAX_FLOWCHART_EDGES,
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

// What the page knows of the diagram elements it made: each drawn diagram's
// source and the theme it was drawn in, and the failed blocks, which stay as
// they are until the document is rendered again (or one is drawn on request).
const drawnDiagrams = new WeakMap<Element, { source: string; theme: string }>();
const failedBlocks = new WeakSet<Element>();
// The theme and language of the latest pass over each container: a block
// drawn on request is drawn in the theme then in force.
const passSettings = new WeakMap<HTMLElement, { theme: string; lang: string | undefined }>();

// The library needs an id for each drawing it makes; the diagram's own element
// gets none.
let drawings = 0;

async function drawing(mermaid: Mermaid, source: string): Promise<DocumentFragment> {
  drawings += 1;
  const { svg } = await mermaid.render(`tovrin-diagram-${drawings}`, source);
  // The drawing and the sanitising of its markup are two turns, not one.
  await nextTurn();
  return sanitizeSvgFragment(svg);
}

function drawnDiagram(picture: DocumentFragment, source: string, theme: string): HTMLDivElement {
  const div = document.createElement('div');
  div.className = 'mermaid';
  div.appendChild(picture);
  drawnDiagrams.set(div, { source, theme });
  return div;
}

/**
 * A block not drawn: its source as code, with why above it when it is too
 * large, and for one that may be drawn on request, a button that draws it.
 */
function failedBlock(container: HTMLElement, source: string, refusal: DiagramRefusal | null, onRequest: boolean, lang: string | undefined): HTMLPreElement {
  const pre = document.createElement('pre');
  pre.className = 'mermaid-error';
  const messages = messagesFor(lang).render;
  if (refusal !== null) {
    const note = document.createElement('span');
    note.className = 'mermaid-error-reason';
    note.textContent = messages.diagramTooLarge(refusal.measure, refusal.amount);
    pre.appendChild(note);
  }
  if (onRequest) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'mermaid-draw';
    button.textContent = messages.drawDiagram;
    button.addEventListener('click', () => void drawOnRequest(container, pre, source, button));
    pre.appendChild(button);
  }
  const code = document.createElement('code');
  code.className = 'language-mermaid';
  code.textContent = source;
  pre.appendChild(code);
  failedBlocks.add(pre);
  return pre;
}

/**
 * Draws a block that was not drawn by itself because of its size, whatever
 * it costs: the reader asked, and the button said the window would wait.
 * Its button says it is drawing (painted before the drawing starts).
 */
async function drawOnRequest(container: HTMLElement, pre: HTMLPreElement, source: string, button: HTMLButtonElement): Promise<void> {
  if (button.disabled) return;
  const { theme, lang } = passSettings.get(container) ?? { theme: 'light', lang: undefined };
  button.disabled = true;
  button.textContent = messagesFor(lang).render.drawingDiagram;
  await afterPaint();
  let mermaid: Mermaid;
  try {
    mermaid = await loadMermaid(theme);
  } catch {
    return;
  }
  if (!pre.isConnected) return;
  mermaid.initialize(settingsFor(theme));
  try {
    const picture = await drawing(mermaid, source);
    if (pre.isConnected) pre.replaceWith(drawnDiagram(picture, source, theme));
  } catch {
    if (pre.isConnected) pre.replaceWith(failedBlock(container, source, null, false, lang));
  }
}

/** A block still to draw (its `code`), or a drawn diagram to draw again in another theme (its `div`). */
function isPending(element: HTMLElement, container: HTMLElement, theme: string): boolean {
  if (!container.contains(element)) return false;
  if (element.tagName === 'DIV') {
    const drawn = drawnDiagrams.get(element);
    return drawn !== undefined && drawn.theme !== theme;
  }
  const pre = element.parentElement;
  return pre?.tagName === 'PRE' && !failedBlocks.has(pre);
}

function pendingDiagrams(container: HTMLElement, theme: string): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>('code.language-mermaid, div.mermaid')).filter((element) =>
    isPending(element, container, theme),
  );
}

/** The box that stands for a pending diagram in the page: a block's `pre`, a drawn diagram's `div`. */
function boxOf(element: HTMLElement): HTMLElement {
  return element.tagName === 'DIV' ? element : (element.parentElement as HTMLElement);
}

// A turn of the page's event loop: input, timers and painting come first.
function nextTurn(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// After the next frame is painted (a turn, without frames).
function afterPaint(): Promise<void> {
  if (typeof requestAnimationFrame !== 'function') return nextTurn();
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

/**
 * Watches `boxes` and calls `onChange` whenever one comes near the view or
 * leaves it; returns what stops watching. The pass's default watches within
 * a screen's height of the view of `viewport`.
 */
export type NearWatcher = (boxes: readonly HTMLElement[], viewport: Element | null, onChange: (box: HTMLElement, near: boolean) => void) => () => void;

/** How far beyond the view, as a share of its height, a diagram counts as near. */
const NEAR_MARGIN = '100% 0px';

const watchWithObserver: NearWatcher = (boxes, viewport, onChange) => {
  if (typeof IntersectionObserver !== 'function') {
    // Nothing to tell near from far: every block is near, in document order.
    for (const box of boxes) onChange(box, true);
    return () => undefined;
  }
  const observer = new IntersectionObserver(
    (entries) => {
      for (const entry of entries) onChange(entry.target as HTMLElement, entry.isIntersecting);
    },
    { root: viewport, rootMargin: NEAR_MARGIN },
  );
  for (const box of boxes) observer.observe(box);
  return () => observer.disconnect();
};

/**
 * Keeps the reader's place when a diagram above the view changes height: the
 * pane scrolls by the change, so what the reader looks at stays where it was.
 */
function keepingPlace(viewport: Element | null, box: HTMLElement, change: () => HTMLElement | null): void {
  const above = viewport !== null && box.getBoundingClientRect().bottom <= viewport.getBoundingClientRect().top;
  const before = above ? box.getBoundingClientRect().height : 0;
  const after = change();
  if (above && after && viewport) viewport.scrollTop += after.getBoundingClientRect().height - before;
}

export interface DiagramPassOptions {
  /** The interface language, for the message of a block too large to draw. */
  lang?: string;
  /** Ends the pass: its document was left or is rendered again, or the theme changed. */
  signal?: AbortSignal;
  /** The element that scrolls the document: diagrams are drawn as they come within a screen of its view. */
  viewport?: Element | null;
  /** How nearness to the view is watched (an IntersectionObserver by default). */
  watchNear?: NearWatcher;
}

/**
 * Shows every diagram of `container` in `theme`, one at a time, each as it
 * comes near the view (in document order among those near): draws the blocks
 * not drawn yet, and draws again, in place, those drawn in another theme. A
 * block whose drawing is estimated to hold the page too long becomes a
 * failed block that says why and offers to be drawn on request; one the
 * library cannot draw becomes a failed block that shows its source; neither
 * is tried again by a pass. If the library cannot be loaded, every block
 * stays the plain code it was. Between two diagrams the page gets a turn;
 * the pass ends when every diagram is done, when `signal` is aborted, or
 * when the container has left the page. Callers do not wait for it.
 */
export async function renderMermaidBlocks(
  container: HTMLElement,
  theme: string,
  { lang, signal, viewport = null, watchNear = watchWithObserver }: DiagramPassOptions = {},
): Promise<void> {
  passSettings.set(container, { theme, lang });
  const stopped = () => signal?.aborted === true || !container.isConnected;
  const pending = pendingDiagrams(container, theme);
  if (pending.length === 0 || stopped()) return;

  const near = new Set<HTMLElement>();
  let wake: (() => void) | null = null;
  const nudge = () => {
    const resolve = wake;
    wake = null;
    resolve?.();
  };
  const unwatch = watchNear(pending.map(boxOf), viewport, (box, isNear) => {
    if (isNear) near.add(box);
    else near.delete(box);
    nudge();
  });
  signal?.addEventListener('abort', nudge);
  try {
    const remaining = new Set(pending);
    let mermaid: Mermaid | null = null;
    while (remaining.size > 0) {
      if (stopped()) return;
      const next = pending.find((element) => remaining.has(element) && near.has(boxOf(element)));
      if (!next) {
        await new Promise<void>((resolve) => (wake = resolve));
        continue;
      }
      remaining.delete(next);
      if (mermaid === null) {
        try {
          mermaid = await loadMermaid(theme);
        } catch {
          return;
        }
      }
      await nextTurn();
      if (stopped()) return;
      // Another pass, ended half-way, may have dealt with it meanwhile.
      if (!isPending(next, container, theme)) continue;
      await drawPending(mermaid, container, next, theme, lang, viewport, stopped);
    }
  } finally {
    unwatch();
    signal?.removeEventListener('abort', nudge);
  }
}

async function drawPending(
  mermaid: Mermaid,
  container: HTMLElement,
  element: HTMLElement,
  theme: string,
  lang: string | undefined,
  viewport: Element | null,
  stopped: () => boolean,
): Promise<void> {
  // ... or set the library up for another theme.
  mermaid.initialize(settingsFor(theme));
  if (element.tagName === 'DIV') {
    const source = drawnDiagrams.get(element)?.source ?? '';
    try {
      const picture = await drawing(mermaid, source);
      if (stopped()) return;
      keepingPlace(viewport, element, () => {
        element.replaceChildren(picture);
        drawnDiagrams.set(element, { source, theme });
        return element;
      });
    } catch {
      if (stopped()) return;
      element.replaceWith(failedBlock(container, source, null, false, lang));
    }
    return;
  }
  const pre = element.parentElement as HTMLElement;
  const source = element.textContent ?? '';
  const verdict = await measureDiagram(mermaid, source);
  if (stopped()) return;
  if (verdict.draw !== 'now') {
    const block = failedBlock(container, source, verdict.reason, verdict.draw === 'onRequest', lang);
    keepingPlace(viewport, pre, () => {
      pre.replaceWith(block);
      return block;
    });
    return;
  }
  // The parse that measured it and the drawing are two turns, not one.
  await nextTurn();
  if (stopped()) return;
  try {
    const picture = await drawing(mermaid, source);
    if (stopped()) return;
    const div = drawnDiagram(picture, source, theme);
    keepingPlace(viewport, pre, () => {
      pre.replaceWith(div);
      return div;
    });
  } catch {
    if (stopped()) return;
    pre.replaceWith(failedBlock(container, source, null, false, lang));
  }
}
