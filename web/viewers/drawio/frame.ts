// The frame the diagram library draws in. The library is an old build that
// writes a diagram's labels into the document as HTML, so a hostile file could
// carry script. It therefore never runs in the page: each view makes a frame
// sandboxed to scripts alone (an opaque origin: no storage, no same origin with
// the page and so no command bridge, no navigation of the window, no forms, no
// pop-ups, no dialogs), whose policy admits only the script the page hands it
// and no network request at all (the library's remote shapes, stencils and
// fonts stay unfetched; a diagram that needs them draws without them).
//
// Page to frame: {type: "draw", id, content, options, script?, sliced?}; the
// script text goes with a frame's first drawing. Frame to page: {type:
// "ready"} once, then {type: "drawn", id, height} after each drawing and
// whenever the drawing's height changes, or {type: "failed", id, reason:
// "load" | "render"}.
//
// The library draws a diagram in one piece. A large one is handed over as its
// first page's model with `sliced`, and drawn a slice of cells at a time, in
// document order, the page getting a turn between slices: the library first
// draws the page's frame (its root and first layer) around a placeholder as
// large as the whole drawing, so that it fits the drawing to the width as it
// would the whole page, and each slice then goes into its model as one
// change, which the library draws without drawing again what is already
// there. Edges whose ends come in a later slice are tied to them at the end,
// where the placeholder goes.

export interface DrawRequest {
  type: 'draw';
  id: number;
  content: string;
  options: object;
  script?: string;
  /** `content` is one page's model, drawn in slices. */
  sliced?: boolean;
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
  // A slice takes about this long; the first has this many cells.
  const SLICE_MS = 120;
  const FIRST_SLICE = 100;
  const PLACEHOLDER = 'tovrin-drawing-bounds';

  type Viewer = new (container: Element, root: Element, options: object) => { graph: any };

  // What the cell element `element` (an mxCell, or an object wrapping one) names as its parent and ends.
  const cellOf = (element: Element): Element | null =>
    element.nodeName === 'mxCell' ? element : (Array.from(element.children).find((child) => child.nodeName === 'mxCell') ?? null);
  const number = (element: Element, name: string) => Number(element.getAttribute(name) ?? 0) || 0;

  // The box of the cells as written: vertices at their place (inside their
  // parents'), edges' points. The library fits what it draws of them.
  const boundsOf = (elements: readonly Element[]) => {
    const offsets = new Map<string, [number, number]>();
    let left = Infinity;
    let top = Infinity;
    let right = -Infinity;
    let bottom = -Infinity;
    const take = (x: number, y: number, w = 0, h = 0) => {
      left = Math.min(left, x);
      top = Math.min(top, y);
      right = Math.max(right, x + w);
      bottom = Math.max(bottom, y + h);
    };
    for (const element of elements) {
      const cell = cellOf(element);
      if (!cell) continue;
      const geometry = Array.from(cell.children).find((child) => child.nodeName === 'mxGeometry');
      const [dx, dy] = offsets.get(cell.getAttribute('parent') ?? '') ?? [0, 0];
      const id = element.getAttribute('id') ?? cell.getAttribute('id') ?? '';
      if (!geometry || geometry.getAttribute('relative') === '1') {
        if (geometry && cell.getAttribute('edge') === '1') {
          for (const point of Array.from(geometry.getElementsByTagName('mxPoint'))) take(dx + number(point, 'x'), dy + number(point, 'y'));
        }
        offsets.set(id, [dx, dy]);
        continue;
      }
      const x = dx + number(geometry, 'x');
      const y = dy + number(geometry, 'y');
      offsets.set(id, [x, y]);
      if (cell.getAttribute('vertex') === '1') take(x, y, number(geometry, 'width'), number(geometry, 'height'));
    }
    return right > left || bottom > top ? { x: left, y: top, width: Math.max(1, right - left), height: Math.max(1, bottom - top) } : null;
  };

  const drawSliced = (id: number, content: string, options: object, Viewer: Viewer) => {
    const model = new win.DOMParser().parseFromString(content, 'text/xml').documentElement;
    const root = Array.from(model.children).find((child) => child.nodeName === 'root');
    const elements = root ? Array.from(root.children) : [];
    const [top, layer] = elements;
    // A page that does not begin with its root cell and a layer in it is drawn whole.
    if (!root || !top || !layer || top.nodeName !== 'mxCell' || layer.getAttribute('parent') !== top.getAttribute('id')) {
      container.textContent = '';
      new Viewer(container, model, options);
      return;
    }
    const rest = elements.slice(2);
    for (const element of rest) root.removeChild(element);
    const bounds = boundsOf(rest);
    if (bounds) {
      const placeholder = model.ownerDocument.createElement('mxCell');
      placeholder.setAttribute('id', PLACEHOLDER);
      placeholder.setAttribute('vertex', '1');
      placeholder.setAttribute('parent', layer.getAttribute('id') ?? '');
      placeholder.setAttribute('style', 'shape=rect;fillColor=none;strokeColor=none;');
      const geometry = model.ownerDocument.createElement('mxGeometry');
      for (const [name, value] of Object.entries(bounds)) geometry.setAttribute(name, String(value));
      geometry.setAttribute('as', 'geometry');
      placeholder.appendChild(geometry);
      root.appendChild(placeholder);
    }
    container.textContent = '';
    const graph = new Viewer(container, model, options).graph;
    const codec = new (win as any).mxCodec(model.ownerDocument);
    // Cells refer to those already in the model; one not there yet is tied at the end.
    codec.lookup = (ref: string) => graph.model.getCell(ref);
    codec.getElementById = () => null;
    const untied: Array<[unknown, string, boolean]> = [];
    let at = 0;
    let size = FIRST_SLICE;
    const slice = () => {
      if (current !== id) return;
      const started = performance.now();
      try {
        graph.model.beginUpdate();
        try {
          for (const element of rest.slice(at, at + size)) {
            const cell = codec.decodeCell(element, false);
            const written = cellOf(element);
            const parent = cell.parent ?? graph.model.getCell(written?.getAttribute('parent') ?? '') ?? graph.getDefaultParent();
            cell.parent = null;
            graph.model.add(parent, cell);
            for (const [name, source] of [['source', true], ['target', false]] as const) {
              const ref = written?.getAttribute(name);
              if (ref && cell.getTerminal(source) === null) untied.push([cell, ref, source]);
            }
          }
        } finally {
          graph.model.endUpdate();
        }
        at += size;
        if (at < rest.length) {
          const took = Math.max(1, performance.now() - started);
          size = Math.max(10, Math.min(4 * size, Math.round((size * SLICE_MS) / took)));
          win.setTimeout(slice, 0);
          return;
        }
        graph.model.beginUpdate();
        try {
          for (const [cell, ref, source] of untied) {
            const end = graph.model.getCell(ref);
            if (end) graph.model.setTerminal(cell, end, source);
          }
          const placeholder = graph.model.getCell(PLACEHOLDER);
          if (placeholder) graph.model.remove(placeholder);
        } finally {
          graph.model.endUpdate();
        }
      } catch {
        tell({ type: 'failed', id, reason: 'render' });
        return;
      }
      tell({ type: 'drawn', id, height: height() });
    };
    win.setTimeout(slice, 0);
  };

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
      if (request.sliced === true) {
        drawSliced(id, request.content, request.options, Viewer as Viewer);
        tell({ type: 'drawn', id, height: height() });
        return;
      }
      const root = new win.DOMParser().parseFromString(request.content, 'text/xml').documentElement;
      container.textContent = '';
      new (Viewer as Viewer)(container, root, request.options);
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

/**
 * The frame's whole document, given as its `srcdoc`. The library fits a
 * diagram to its container's width only when that width is set on the
 * container itself; otherwise it widens the container to the diagram, which
 * the frame then cuts off.
 */
export function frameDocument(nonce: string): string {
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${framePolicy(nonce)}">` +
    '<style>html,body{margin:0;padding:0;background:transparent;overflow:hidden}#diagram{width:100%}</style>' +
    '</head><body><div id="diagram" style="width:100%"></div>' +
    `<script nonce="${nonce}">(${frameMain.toString()})(window);</script>` +
    '</body></html>'
  );
}

/** A fresh nonce for one frame. */
export function newNonce(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}
