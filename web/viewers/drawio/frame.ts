// The frame the diagram library draws in. The library is an old build that
// writes a diagram's labels into the document as HTML, so a hostile file could
// carry script. It therefore never runs in the page: each view makes a frame
// sandboxed to scripts alone (an opaque origin: no storage, no same origin with
// the page and so no command bridge, no navigation of the window, no forms, no
// pop-ups, no dialogs), whose policy admits only the script the page hands it
// and no network request at all (the library's remote shapes, stencils and
// fonts stay unfetched; a diagram that needs them draws without them).
//
// Page to frame: {type: "draw", id, content, options, script?}; the script text
// goes with a frame's first drawing. Frame to page: {type: "ready"} once, then
// {type: "drawn", id, height} after each drawing and whenever the drawing's
// height changes, or {type: "failed", id, reason: "load" | "render"}.

export interface DrawRequest {
  type: 'draw';
  id: number;
  content: string;
  options: object;
  script?: string;
}

export type FrameAnswer =
  | { type: 'ready' }
  | { type: 'drawn'; id: number; height: number }
  | { type: 'failed'; id: number; reason: 'load' | 'render' };

/** The tallest drawing the page accepts, so that a wild answer cannot make a huge frame. */
export const MAX_FRAME_HEIGHT = 1_000_000;

/** A well-formed answer of the frame, or null for anything else (which the page ignores). */
export function readAnswer(data: unknown): FrameAnswer | null {
  if (typeof data !== 'object' || data === null) return null;
  const answer = data as Record<string, unknown>;
  if (answer.type === 'ready') return { type: 'ready' };
  if (typeof answer.id !== 'number' || !Number.isInteger(answer.id)) return null;
  if (answer.type === 'drawn') {
    const height = answer.height;
    if (typeof height !== 'number' || !Number.isFinite(height) || height < 0 || height > MAX_FRAME_HEIGHT) return null;
    return { type: 'drawn', id: answer.id, height };
  }
  if (answer.type === 'failed' && (answer.reason === 'load' || answer.reason === 'render')) {
    return { type: 'failed', id: answer.id, reason: answer.reason };
  }
  return null;
}

/**
 * The frame's own script. It is written into the frame's document as text, so
 * it refers to nothing outside itself.
 */
export function frameMain(win: Window & typeof globalThis): void {
  const doc = win.document;
  const nonce = (doc.currentScript as HTMLScriptElement | null)?.nonce ?? '';
  const container = doc.getElementById('diagram') as HTMLDivElement;
  let installed = false;
  let current = 0;
  const tell = (answer: object) => win.parent.postMessage(answer, '*');
  const height = () => Math.ceil(container.getBoundingClientRect().height);

  win.addEventListener('message', (event: MessageEvent) => {
    if (event.source !== win.parent) return;
    const request = event.data;
    if (!request || request.type !== 'draw' || typeof request.id !== 'number' || typeof request.content !== 'string') {
      return;
    }
    const id: number = request.id;
    current = id;
    if (!installed && typeof request.script === 'string') {
      installed = true;
      const script = doc.createElement('script');
      script.nonce = nonce;
      script.textContent = request.script;
      doc.head.appendChild(script);
    }
    const Viewer = (win as unknown as { GraphViewer?: unknown }).GraphViewer;
    if (typeof Viewer !== 'function') {
      tell({ type: 'failed', id, reason: 'load' });
      return;
    }
    try {
      const root = new win.DOMParser().parseFromString(request.content, 'text/xml').documentElement;
      container.textContent = '';
      new (Viewer as new (container: Element, root: Element, options: object) => unknown)(container, root, request.options);
    } catch {
      tell({ type: 'failed', id, reason: 'render' });
      return;
    }
    tell({ type: 'drawn', id, height: height() });
  });
  // Fonts and late parts of the library can change the drawing's height.
  if (typeof win.ResizeObserver === 'function') {
    new win.ResizeObserver(() => {
      if (current !== 0) tell({ type: 'drawn', id: current, height: height() });
    }).observe(container);
  }
  tell({ type: 'ready' });
}

/** The policy of the frame's document: the handed-over script, inline styles, data pictures and fonts. */
export function framePolicy(nonce: string): string {
  return [
    "default-src 'none'",
    `script-src 'nonce-${nonce}'`,
    "style-src 'unsafe-inline'",
    'img-src data: blob:',
    'font-src data:',
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');
}

/** The frame's whole document, given as its `srcdoc`. */
export function frameDocument(nonce: string): string {
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${framePolicy(nonce)}">` +
    '<style>html,body{margin:0;padding:0;background:transparent;overflow:hidden}#diagram{width:100%}</style>' +
    '</head><body><div id="diagram"></div>' +
    `<script nonce="${nonce}">(${frameMain.toString()})(window);</script>` +
    '</body></html>'
  );
}

/** A fresh nonce for one frame. */
export function newNonce(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}
