// What the page knows of a diagram before the viewer library sees it: whether
// the text is a diagram at all, the library's options, and the page-wide load
// of the library's script.

/** The message a failed script load rejects with (the view shows its own text in the interface language). */
export const SCRIPT_FAILED_MESSAGE = 'drawio 查看器脚本加载失败';

/** Where the embedded store serves the library's script. */
export const VIEWER_SCRIPT_URL = '/vendor/viewer-static.min.js';

/** Fit the diagram to the canvas's width, a 12 px margin, no enlarged view on click. */
export const VIEWER_OPTIONS = { 'auto-fit': true, border: 12, lightbox: 0 } as const;

/** The messages a diagram view shows in place of the diagram. */
export type DrawioFailure = 'invalidDrawio' | 'drawioLoadFailed' | 'drawioRenderFailed' | 'drawioScriptFailed';

/** The root element of a diagram document (`mxfile` or `mxGraphModel`), or null for anything else. */
export function parseDiagram(content: string): Element | null {
  const parsed = new DOMParser().parseFromString(content, 'text/xml');
  const root = parsed.documentElement;
  if (!root || parsed.getElementsByTagName('parsererror').length > 0) return null;
  return root.nodeName === 'mxfile' || root.nodeName === 'mxGraphModel' ? root : null;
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
