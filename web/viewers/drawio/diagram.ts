// What the page knows of a diagram before the viewer library sees it: whether
// the text is a diagram at all and how it is drawn for its size, the
// library's options, and the page-wide load of the library's script.

import { dataUrlRefusal, type PictureRefusal } from '../../base/pictures';

/** The message a failed script load rejects with (the view shows its own text in the interface language). */
export const SCRIPT_FAILED_MESSAGE = 'drawio 查看器脚本加载失败';

/** Where the embedded store serves the library's script. */
export const VIEWER_SCRIPT_URL = '/vendor/viewer-static.min.js';

/** Fit the diagram to the canvas's width, a 12 px margin, no enlarged view on click. */
export const VIEWER_OPTIONS = { 'auto-fit': true, border: 12, lightbox: 0 } as const;

/** The messages a diagram view shows in place of the diagram. */
export type DrawioFailure = 'invalidDrawio' | 'drawioTooLarge' | 'drawioLoadFailed' | 'drawioRenderFailed' | 'drawioScriptFailed';

// The library draws in a frame that shares the page's thread in this web
// view, and in one piece that cannot be interrupted: a diagram handed to it
// whole holds the page for as long as it takes. So a diagram is measured
// first: a small one goes to the library whole, as the file; a larger one is
// drawn from its first page in slices (frame.ts), the page answering between
// them; one larger still, or with more label text than a page lays out in
// reasonable time, waits until the reader asks for it. The bounds let real
// diagrams through: they hold tens to a few hundred cells on a page, a
// network or floor plan some thousands, rarely a few dozen pages.

/**
 * The most cells on the first page the library draws in one go, from the
 * file as it is. Here it holds the page for about 1.3 ms a cell (its
 * script's start included), and more per cell as the page grows: 1,000 cells
 * 1.3 s, 2,000 cells 2.4 s, 5,000 cells 10 s.
 */
export const ONE_GO_CELLS = 1_000;
/**
 * The most cells on the first page drawn without asking, in slices: about a
 * second and a half a thousand cells in all, no slice holding the page for
 * more than a few tenths of a second.
 */
export const MAX_DRAWN_CELLS = 3_000;
/**
 * The most characters of label text on the page drawn without asking: the
 * library measures, wraps and lays out every label, about a third of a
 * microsecond a character here (999 cells of 10 KiB each held the page for
 * 3.6 s). Labels hold words, rarely more than a few hundred characters each;
 * a million characters cost the page about a third of a second.
 */
export const MAX_LABEL_CHARS = 1_000_000;
/**
 * The most pages, and cells over all pages as written in the file, of a file
 * handed to the library whole: it draws only the first page, but reads and
 * writes out the whole file first, a few microseconds a cell. A larger file
 * is drawn from its first page alone.
 */
export const MAX_PAGES = 100;
export const MAX_FILE_CELLS = 20_000;
/**
 * The most bytes the library may have to inflate for the first page: the page
 * itself when it is written compressed (deflated and base64'd inside its
 * `diagram` element), and the shapes of its cells drawn from a compressed
 * stencil in their style, once for every cell that names one. Deflate packs up
 * to a thousand bytes into one, so a small file could otherwise make the
 * library inflate, decode and parse gigabytes (999 cells with a stencil of a
 * kilobyte that inflates to a megabyte held the page for 15 s). A real page
 * inflates to tens or hundreds of kilobytes, a few megabytes with pictures
 * pasted in; 8 MiB hold the page for under a second. Past it, a diagram is
 * not drawn at all.
 */
export const MAX_INFLATED_BYTES = 8 * 1024 * 1024;
/**
 * The web view inflates each piece of input it is given whole, so the
 * compressed text goes in slices small enough that one slice inflates to a
 * megabyte at most.
 */
const INFLATE_SLICE = 1024;

/** What the page of a diagram holds that its drawing costs. */
export interface PageMeasure {
  cells: number;
  labels: number;
  /** The compressed stencils its cells name, each with the number of cells naming it. */
  stencils: Map<string, number>;
  /** Why a picture written into a cell is not shown (the first found), or null. */
  picture: PictureRefusal | null;
}

/**
 * A diagram as far as the page can tell at once: its root, its first page
 * (the model element, or its compressed text) with what that page holds when
 * it is written plainly, and whether the file is small enough to be handed
 * to the library whole; or why it is not a diagram.
 */
export type DiagramCheck =
  | { failure: 'invalidDrawio' }
  | { root: Element; page: Element | null; compressedPage: string | null; measure: PageMeasure; wholeFile: boolean };

/**
 * How a diagram is drawn: the file to the library whole; its first page (a
 * model's text) in slices; the same only once the reader asks, because of its
 * size; or not at all (`failure`).
 */
export type DrawPlan =
  | { failure: 'invalidDrawio' | 'drawioTooLarge' }
  | { picture: PictureRefusal }
  | { draw: 'whole' }
  | { draw: 'sliced' | 'onRequest'; page: string; cells: number };

/** The root element of a diagram document (`mxfile` or `mxGraphModel`), or null for anything else. */
export function parseDiagram(content: string): Element | null {
  const parsed = new DOMParser().parseFromString(content, 'text/xml');
  const root = parsed.documentElement;
  if (!root || parsed.getElementsByTagName('parsererror').length > 0) return null;
  return root.nodeName === 'mxfile' || root.nodeName === 'mxGraphModel' ? root : null;
}

const NO_CELLS: PageMeasure = { cells: 0, labels: 0, stencils: new Map(), picture: null };

/**
 * Parses and measures a diagram the way the library will read it: the first
 * `diagram` element of a file (its text, trimmed, is the compressed page; when
 * it has none, its first child element is the page), or a bare `mxGraphModel`.
 */
export function checkDiagram(content: string): DiagramCheck {
  const root = parseDiagram(content);
  if (!root) return { failure: 'invalidDrawio' };
  const doc = root.ownerDocument;
  // The library takes its diagram from a `div` of class "mxgraph" wherever
  // one is (the form of a diagram inside a web page), which no drawio file
  // holds and which would pass by what is measured here.
  for (const div of Array.from(doc.getElementsByTagName('div'))) {
    if (div.getAttribute('class') === 'mxgraph') return { failure: 'invalidDrawio' };
  }
  const pages = root.nodeName === 'mxfile' ? root.getElementsByTagName('diagram') : null;
  const wholeFile = !((pages && pages.length > MAX_PAGES) || doc.getElementsByTagName('mxCell').length > MAX_FILE_CELLS);
  let page: Element | null = root;
  let compressedPage: string | null = null;
  if (pages) {
    const first = pages[0];
    const text = first ? (first.textContent ?? '').trim() : '';
    page = null;
    if (text !== '') compressedPage = text;
    else if (first) page = first.firstElementChild;
  }
  return { root, page, compressedPage, measure: page ? measurePage(page) : NO_CELLS, wholeFile };
}

/** A picture address in a label's HTML ("src" of an `img`). */
const LABEL_PICTURE = /\bsrc\s*=\s*["']?(data:[^"'\s>]+)/gi;

/**
 * Why a picture of a cell is not drawn, or null: the web view decodes a
 * picture the library shows, so those written into the diagram (a style's
 * `image`, which the library writes without ";base64" since a style's pairs
 * are split at semicolons, and pictures in HTML labels) are judged by the
 * picture rule before the library sees them.
 */
export function cellPictureRefusal(style: string | null, label: string | null): PictureRefusal | null {
  for (const pair of style?.split(';') ?? []) {
    if (!pair.startsWith('image=data:')) continue;
    let url = pair.slice('image='.length);
    const comma = url.indexOf(',');
    if (comma > 0 && !url.slice(0, comma).includes(';base64') && /^[A-Za-z0-9+/=\s]*$/.test(url.slice(comma + 1))) {
      url = url.slice(0, comma) + ';base64' + url.slice(comma);
    }
    const refusal = dataUrlRefusal(url);
    if (refusal) return refusal;
  }
  for (const match of label?.matchAll(LABEL_PICTURE) ?? []) {
    const refusal = dataUrlRefusal(match[1]);
    if (refusal) return refusal;
  }
  return null;
}

/**
 * The cells of the page the library draws, its label text, and the
 * compressed stencils its cells name, with the number of cells naming each.
 * A cell's label is its `value`, or when it is wrapped in an `object` or
 * `UserObject` element, that element's `label` and the other attributes its
 * label may quote: all of them count. The library reads a style as
 * `key=value` pairs between semicolons and draws a shape whose value is
 * "stencil(" + text + ")" from that text; every such pair counts, whichever
 * of them wins.
 */
export function measurePage(page: Element): PageMeasure {
  const stencils = new Map<string, number>();
  let cells = 0;
  let labels = 0;
  let picture: PictureRefusal | null = null;
  for (const element of Array.from(page.getElementsByTagName('*'))) {
    if (element.nodeName === 'object' || element.nodeName === 'UserObject') {
      for (const attribute of Array.from(element.attributes)) {
        labels += attribute.value.length;
        picture ??= cellPictureRefusal(null, attribute.value);
      }
      continue;
    }
    if (element.nodeName !== 'mxCell') continue;
    cells++;
    labels += element.getAttribute('value')?.length ?? 0;
    const style = element.getAttribute('style');
    picture ??= cellPictureRefusal(style, element.getAttribute('value'));
    if (!style || !style.includes('stencil(')) continue;
    for (const pair of style.split(';')) {
      if (!pair.startsWith('shape=stencil(')) continue;
      const text = pair.slice('shape=stencil('.length, -1);
      stencils.set(text, (stencils.get(text) ?? 0) + 1);
    }
  }
  return { cells, labels, stencils, picture };
}

/**
 * How the diagram of `check` is drawn. A compressed first page is inflated
 * and decoded as the library decodes it, and measured; the page and the
 * stencils its cells name must inflate to at most `MAX_INFLATED_BYTES` in
 * all, or the diagram is too large to draw.
 *
 * A page that does not read cleanly (text that is not base64, a deflate stream
 * that is damaged or followed by more bytes, text that is not URI-encoded once
 * inflated) is not a diagram, nor is one whose stencil's stream is damaged:
 * the library's own inflater reads such a stream up to its end or its damage
 * without a word, while the web view's gives nothing of the piece in which the
 * trouble lies, so what the library would do cannot be measured. A stencil
 * that is not base64 costs the library nothing (it draws the plain shape).
 */
export async function planDrawing(check: Exclude<DiagramCheck, { failure: unknown }>): Promise<DrawPlan> {
  let budget = MAX_INFLATED_BYTES;
  let page = check.page;
  let pageText: string | null = null;
  let measure = check.measure;
  if (check.compressedPage !== null) {
    const inflated = await inflateBase64(check.compressedPage, budget);
    if (inflated === 'tooLarge') return { failure: 'drawioTooLarge' };
    if (inflated === 'damaged' || inflated === 'notBase64') return { failure: 'invalidDrawio' };
    budget -= inflated.length;
    try {
      pageText = decodeURIComponent(new TextDecoder().decode(inflated));
    } catch {
      return { failure: 'invalidDrawio' };
    }
    page = new DOMParser().parseFromString(pageText, 'text/xml').documentElement;
    measure = measurePage(page);
  }
  if (measure.picture) return { picture: measure.picture };
  for (const [text, cells] of measure.stencils) {
    const inflated = await inflateBase64(text, Math.floor(budget / cells));
    if (inflated === 'tooLarge') return { failure: 'drawioTooLarge' };
    if (inflated === 'damaged') return { failure: 'invalidDrawio' };
    if (inflated !== 'notBase64') budget -= inflated.length * cells;
  }
  const small = measure.cells <= ONE_GO_CELLS && measure.labels <= MAX_LABEL_CHARS;
  if ((small && check.wholeFile) || page === null) return { draw: 'whole' };
  pageText ??= new XMLSerializer().serializeToString(page);
  const withinBounds = measure.cells <= MAX_DRAWN_CELLS && measure.labels <= MAX_LABEL_CHARS;
  return { draw: withinBounds ? 'sliced' : 'onRequest', page: pageText, cells: measure.cells };
}

/** Base64 text inflated as a raw deflate stream, as `inflateRaw` does; "notBase64" for text that does not decode. */
async function inflateBase64(text: string, limit: number): Promise<Uint8Array | 'tooLarge' | 'damaged' | 'notBase64'> {
  let binary: string;
  try {
    binary = atob(text);
  } catch {
    return 'notBase64';
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return inflateRaw(bytes, limit);
}

/**
 * The raw deflate stream `bytes` inflated; "tooLarge" as soon as it gives more
 * than `limit` bytes, "damaged" when it does not end cleanly.
 */
export async function inflateRaw(bytes: Uint8Array<ArrayBuffer>, limit: number): Promise<Uint8Array | 'tooLarge' | 'damaged'> {
  const stream = new DecompressionStream('deflate-raw');
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  // Each slice waits for the one before it to be read, so at most a slice's
  // output is held beyond what has been counted.
  void (async () => {
    for (let at = 0; at < bytes.length; at += INFLATE_SLICE) await writer.write(bytes.subarray(at, at + INFLATE_SLICE));
    await writer.close();
  })().catch(() => {});
  const chunks: Uint8Array[] = [];
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > limit) {
        reader.cancel().catch(() => {});
        return 'tooLarge';
      }
      chunks.push(value);
    }
  } catch {
    return 'damaged';
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

let scriptLoad: Promise<string> | null = null;

/**
 * The library's script text, fetched once per page and shared by every view
 * (each hands it to its own frame). A failed fetch is forgotten, so the next
 * view tries again.
 */
export function loadGraphViewer(): Promise<string> {
  if (scriptLoad) return scriptLoad;
  const load = fetch(VIEWER_SCRIPT_URL)
    .then((response) => {
      if (!response.ok) throw new Error(String(response.status));
      return response.text();
    })
    .catch(() => {
      scriptLoad = null;
      throw new Error(SCRIPT_FAILED_MESSAGE);
    });
  scriptLoad = load;
  return load;
}
