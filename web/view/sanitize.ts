// Every piece of HTML that comes from a document passes through here before
// the page inserts it: a document must never run script in the page, which
// can write, rename and trash files, nor restyle the page: a stylesheet of a
// document would reach the whole application (and attribute selectors could
// read the local-file secret out of picture addresses), so `<style>` and
// stylesheet links go and only inline styles stay. What rendering needs stays: KaTeX's HTML
// and MathML with their inline styles, ids, classes, link targets, lazy
// images, data attributes, and image sources that the render worker leaves for
// loading: the local-file URL service, the page's own scheme, blob:, data: and
// https.
import DOMPurify, { type Config } from 'dompurify';
import { dataUrlRefusal, PICTURE_REFUSED_ATTRIBUTE } from '../base/pictures';

// A private instance, so that these hooks do not touch other users of the library.
const purifier = DOMPurify(window);

const CONFIG: Config = {
  // KaTeX's MathML wraps each formula in semantics with its TeX source as an
  // annotation (plain text; annotation-xml, which may carry HTML, stays out).
  ADD_TAGS: ['semantics', 'annotation'],
  ADD_ATTR: ['target', 'loading', 'decoding'],
  FORBID_TAGS: ['script', 'iframe', 'frame', 'frameset', 'object', 'embed', 'base', 'meta', 'link', 'portal', 'style'],
  // Keep a leading comment in place instead of losing it to the head.
  FORCE_BODY: true,
  // The library's own clobbering guard also strips ids such as "title" or
  // "links" from headings, which breaks in-document links; only names can
  // reach the document's properties once frames and objects are gone, and
  // those are checked by the hook below.
  SANITIZE_DOM: false,
};

/** True when CSS text could run script or load a binding. */
export function isUnsafeCss(css: string): boolean {
  const plain = css
    .replace(/\/\*[\s\S]*?\*\//g, '')
    .replace(/\\([0-9a-fA-F]{1,6})[ \t\n\r\f]?/g, (_, hex: string) => {
      const code = parseInt(hex, 16);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : '';
    })
    .replace(/\\([\s\S])/g, '$1')
    .replace(/[\s\u0000-\u001f\u007f]+/g, '')
    .toLowerCase();
  return /(?:java|vb)script:|expression\(|-moz-binding|behavior:/.test(plain);
}

let formProbe: HTMLFormElement | null = null;

function clobbers(name: string): boolean {
  formProbe ??= document.createElement('form');
  return name in document || name in formProbe;
}

/**
 * Whether an image source loads from the program itself: the page's own
 * scheme (its bundled pictures) or a blob the page made. The library's URL
 * rule knows neither and would leave such an image without a source.
 */
export function isOwnImageSrc(src: string, pageScheme: string = window.location.protocol): boolean {
  const lower = src.trim().toLowerCase();
  if (lower.startsWith('blob:')) return true;
  const ownScheme = pageScheme.toLowerCase();
  return ownScheme !== 'http:' && ownScheme !== 'https:' && lower.startsWith(ownScheme + '//');
}

purifier.addHook('uponSanitizeAttribute', (node, data) => {
  if (data.attrName === 'src' && node.nodeName.toLowerCase() === 'img' && isOwnImageSrc(data.attrValue)) {
    data.forceKeepAttr = true;
  } else if (data.attrName === 'style' && isUnsafeCss(data.attrValue)) data.keepAttr = false;
  else if (data.attrName === 'name' && clobbers(data.attrValue)) data.keepAttr = false;
});

// A picture written into the document as a data: address is judged by the
// rule of pictures served from files: past a bound it keeps no source (the
// web view would set aside its every pixel), and carries why, for the view to
// say in its place.
purifier.addHook('afterSanitizeAttributes', (node) => {
  if (node.nodeName.toLowerCase() !== 'img') return;
  const src = node.getAttribute('src');
  if (!src || !/^\s*data:/i.test(src)) return;
  const refusal = dataUrlRefusal(src);
  if (!refusal) return;
  node.setAttribute('src', '');
  node.setAttribute(PICTURE_REFUSED_ATTRIBUTE, JSON.stringify(refusal));
});

/** The document HTML with everything that could run script removed. */
export function sanitizeHtml(html: string): string {
  return purifier.sanitize(html, CONFIG) as unknown as string;
}

// The only markup of numbered lines as the render worker makes them.
const LINE_TAG = /<(?:div|span) class="[\w -]*">|<\/(?:div|span)>/y;

/**
 * Whether `html` is made of nothing but `div` and `span` elements with a plain
 * class attribute, and text: such HTML has nothing to remove. Any other markup
 * ends the scan where it stands.
 */
export function isPlainLineMarkup(html: string): boolean {
  for (let at = html.indexOf('<'); at >= 0; at = html.indexOf('<', LINE_TAG.lastIndex)) {
    LINE_TAG.lastIndex = at;
    if (!LINE_TAG.test(html)) return false;
  }
  return true;
}

/**
 * As `sanitizeHtml`, as a fragment ready to insert (saves parsing the text
 * again). Plain line markup is parsed inert as it stands: walking its every
 * node costs more than the page's parse of it, and a long code view is
 * inserted a batch at a time.
 */
export function sanitizeFragment(html: string): DocumentFragment {
  if (isPlainLineMarkup(html)) {
    const template = document.createElement('template');
    template.innerHTML = html;
    return template.content;
  }
  return purifier.sanitize(html, { ...CONFIG, RETURN_DOM_FRAGMENT: true });
}

// A drawn diagram writes its labels as HTML inside the drawing's
// foreignObject elements; those are kept, and their content is sanitised as
// HTML like any other. Its colours and lines come from a style element of its
// own, kept only as far as `scopedDrawingCss` lets it.
const SVG_CONFIG: Config = {
  ...CONFIG,
  ADD_TAGS: [...(CONFIG.ADD_TAGS as string[]), 'foreignObject'],
  FORBID_TAGS: (CONFIG.FORBID_TAGS as string[]).filter((tag) => tag !== 'style'),
  HTML_INTEGRATION_POINTS: { foreignobject: true },
};

// A selector that reaches only inside the drawing with this id: it starts with
// the id, and has no sibling combinator that could step out of it.
function insideDrawing(selector: string, id: string): boolean {
  const head = '#' + id;
  if (!selector.startsWith(head)) return false;
  const next = selector.charAt(head.length);
  return (next === '' || /[\s.:[>]/.test(next)) && !/[~+]/.test(selector);
}

/**
 * The rules of a drawing's style sheet that style the drawing with id `id` and
 * nothing else: style rules whose every selector lies inside it, with no
 * address (`url(`) and nothing unsafe, and animation keyframes. Everything
 * else (rules for the page, imports, fonts) is dropped, since a diagram's text
 * can put its own values into these rules.
 */
export function scopedDrawingCss(css: string, id: string): string {
  // Parsed by the page's own CSS parser, in a sheet that applies to no medium
  // and leaves again before anything is drawn.
  const element = document.createElement('style');
  element.media = 'not all';
  element.textContent = css;
  document.head.appendChild(element);
  const rules = Array.from(element.sheet?.cssRules ?? []);
  element.remove();
  const kept: string[] = [];
  for (const rule of rules) {
    const text = rule.cssText;
    if (/url\(/i.test(text) || isUnsafeCss(text)) continue;
    if (rule.constructor.name === 'CSSKeyframesRule' || text.startsWith('@keyframes')) {
      kept.push(text);
      continue;
    }
    const selectorText = (rule as CSSStyleRule).selectorText;
    if (typeof selectorText !== 'string') continue;
    if (selectorText.split(',').every((selector) => insideDrawing(selector.trim(), id))) kept.push(text);
  }
  return kept.join('\n');
}

/** A drawn diagram's SVG text, sanitised, as a fragment ready to insert. */
export function sanitizeSvgFragment(svg: string): DocumentFragment {
  const fragment = purifier.sanitize(svg, { ...SVG_CONFIG, RETURN_DOM_FRAGMENT: true });
  for (const style of Array.from(fragment.querySelectorAll('style'))) {
    const drawing = style.closest('svg');
    const id = drawing?.getAttribute('id') ?? '';
    const css = id === '' ? '' : scopedDrawingCss(style.textContent ?? '', id);
    if (css === '') style.remove();
    else style.textContent = css;
  }
  return fragment;
}
