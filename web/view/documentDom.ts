// Work on the rendered document in the page: heading ids and the outline,
// link targets, numbered lines, and the text a copy of code lines gives.
import { CONTINUATION_CLASS } from '../base/codeLines';
import { normalizePath } from '../base/paths';
import { landOn } from './lazyLayout';
import type { OutlineItem } from './types';

const HEADINGS = 'h1, h2, h3, h4, h5, h6';

/**
 * The outline of a container whose document goes in a piece at a time, each
 * after the ones before: every heading without an id (an empty id counts as
 * none) gets the id "h-" and its position among the headings, and is listed.
 * Each top-level child is read once, however often the outline is asked for
 * while the document comes in (once a second), only the last one read again
 * (a section may still be taking a table's rows or a list's items): reading
 * the whole container every time cost a long document's page time growing
 * with the square of its length. Content that went in elsewhere than at the
 * end calls for `reset`; new content in place of all of it is seen.
 */
export class HeadingOutline {
  private items: OutlineItem[] = [];
  // The last top-level child read, and how many headings stand before it.
  private last: Element | null = null;
  private before = 0;

  constructor(private readonly container: ParentNode) {}

  /** Reads the whole container again at the next `read`. */
  reset(): void {
    this.items = [];
    this.last = null;
    this.before = 0;
  }

  /** The headings in the container so far, in document order, as a new list. */
  read(): OutlineItem[] {
    let child: Element | null;
    if (this.last !== null && this.last.parentNode === this.container) {
      this.items.length = this.before;
      child = this.last;
    } else {
      this.reset();
      child = this.container.firstElementChild;
    }
    for (; child !== null; child = child.nextElementSibling) {
      this.last = child;
      this.before = this.items.length;
      if (child.matches(HEADINGS)) this.take(child);
      for (const heading of child.querySelectorAll(HEADINGS)) this.take(heading);
    }
    return this.items.slice();
  }

  private take(heading: Element): void {
    if (!heading.id) heading.id = 'h-' + this.items.length;
    this.items.push({ id: heading.id, text: heading.textContent ?? '', level: Number(heading.localName.charAt(1)) });
  }
}

/**
 * Gives every heading of `container` without an id (an empty id counts as
 * none) the id "h-" and its position among the headings, and lists them.
 */
export function publishHeadings(container: ParentNode): OutlineItem[] {
  return new HeadingOutline(container).read();
}

/** What a click on a document's link asks for. */
export type LinkAction =
  | { kind: 'anchor'; fragment: string }
  | { kind: 'file'; path: string }
  /** A Markdown file whose name cannot be percent-decoded: nothing opens. */
  | { kind: 'unreadable' }
  /** Anything else: web addresses, other files, Markdown links with a fragment. */
  | { kind: 'other' };

const MARKDOWN_LINK = /\.mdx?(?:\?|$)/i;
const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:/i;

function percentDecoded(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

/**
 * Classifies a link's `href` (non-empty) of a document in folder `fileDir`.
 * Links to Markdown files (".md" or ".mdx" at the end or before a "?") are
 * resolved against the folder; a link with a URL scheme ("https:", "file:",
 * "mailto:", …) is never taken for a relative file.
 */
export function classifyLink(href: string, fileDir: string): LinkAction {
  if (href.startsWith('#')) return { kind: 'anchor', fragment: href.slice(1) };
  if (!MARKDOWN_LINK.test(href) || HAS_SCHEME.test(href)) return { kind: 'other' };
  const beforeQuery = href.split('?', 1)[0];
  const name = percentDecoded(beforeQuery.split('#', 1)[0]);
  if (name === null) return { kind: 'unreadable' };
  const path = name.startsWith('/') ? name : normalizePath(fileDir + '/' + name);
  return { kind: 'file', path };
}

const HTML_NS = 'http://www.w3.org/1999/xhtml';
const SVG_NS = 'http://www.w3.org/2000/svg';
const MATHML_NS = 'http://www.w3.org/1998/Math/MathML';
const XLINK_NS = 'http://www.w3.org/1999/xlink';

/** A link element of a document and the address it holds. */
export interface DocumentLink {
  element: Element;
  href: string;
  /** An HTML `a` or `area`, whose `target` the render worker sets. */
  html: boolean;
}

function linkHref(element: Element): string | null {
  switch (element.namespaceURI) {
    case HTML_NS:
      return element.localName === 'a' || element.localName === 'area' ? element.getAttribute('href') : null;
    case SVG_NS:
      // The plain attribute wins over the older XLink one, as the engine reads them.
      return element.localName === 'a'
        ? (element.getAttribute('href') ?? element.getAttributeNS(XLINK_NS, 'href'))
        : null;
    case MATHML_NS:
      // Any MathML element with an address is a link.
      return element.getAttribute('href');
    default:
      return null;
  }
}

/**
 * The link `target` stands in, up to and within `container`: HTML `a` and
 * `area`, SVG `a` (`href` or `xlink:href`) and MathML elements with `href`.
 */
export function findLink(target: Element | null, container: Element): DocumentLink | null {
  for (let node = target; node && node !== container; node = node.parentElement) {
    const href = linkHref(node);
    if (href !== null) return { element: node, href, html: node.namespaceURI === HTML_NS };
  }
  return null;
}

/**
 * Asks for `href` in a new window, as a document's HTML link with a blank
 * target does: the window's navigation policy hands web addresses to the
 * desktop's browser and refuses the rest, and the page itself stays.
 */
export function openInNewWindow(href: string): void {
  const link = document.createElement('a');
  link.href = href;
  link.target = '_blank';
  link.rel = 'noreferrer noopener';
  link.click();
}

/**
 * The element an in-document link points at: the id written in the link, or
 * failing that the id it percent-decodes to, so that a link to a heading
 * with Chinese text in its id (written percent-encoded) finds it.
 */
export function findFragmentTarget(fragment: string, doc: Document = document): HTMLElement | null {
  if (fragment === '') return null;
  const direct = doc.getElementById(fragment);
  if (direct) return direct;
  const decoded = percentDecoded(fragment);
  return decoded !== null && decoded !== fragment ? doc.getElementById(decoded) : null;
}

export { MAX_SCROLL_CORRECTIONS, SCROLL_FOLLOW_LIMIT_MS, SCROLL_REST_MS } from './lazyLayout';

/**
 * Scrolls `element` smoothly so that its top meets the top of its scrolling
 * area, and keeps it there while what lies around it is laid out and the
 * document's height changes under the scroll (lazyLayout.ts, `landOn`).
 */
export function scrollToTop(element: Element): void {
  landOn(element, { block: 'start', smooth: true });
}

/** The outline's jump: scrolls the page's element with this id to the top; nothing when none. */
export function jumpToHeading(id: string): void {
  const element = document.getElementById(id);
  if (element) scrollToTop(element);
}

/** The number cell's value of a numbered line, NaN when it has none. */
function lineNumberOf(line: Element): number {
  const cell = line.querySelector('.code-ln');
  return cell ? Number(cell.textContent) : NaN;
}

/** The first numbered line of `container` whose number is `line`, or null. */
export function findCodeLine(container: Element, line: number): HTMLElement | null {
  const lines = container.getElementsByClassName('code-line');
  // Lines are numbered in order from 1, so the line usually sits at its index.
  const guess = lines[line - 1];
  if (guess && lineNumberOf(guess) === line) return guess as HTMLElement;
  for (const candidate of lines) {
    if (lineNumberOf(candidate) === line) return candidate as HTMLElement;
  }
  return null;
}

/**
 * The plain text of copied code lines: without the line numbers, one line of
 * text per line (the rows a long line goes on in joined again, with nothing
 * between), without a final line feed. Null when the copied contents hold no
 * line number (an ordinary selection, copied as usual).
 */
export function codeCopyText(copied: DocumentFragment): string | null {
  if (!copied.querySelector('.code-ln')) return null;
  for (const number of copied.querySelectorAll('.code-ln')) number.remove();
  const contents = [...copied.querySelectorAll('.code-content')];
  contents.forEach((content, index) => {
    const next = contents[index + 1]?.closest('.code-line');
    if (!next?.classList.contains(CONTINUATION_CLASS)) content.after('\n');
  });
  const text = copied.textContent ?? '';
  return text.endsWith('\n') ? text.slice(0, -1) : text;
}

/**
 * Puts a note in place of a picture of the document that is not shown, with
 * `text` saying why and the picture's alternative text as its title.
 */
export function replacePicture(picture: HTMLImageElement, text: string): void {
  const note = picture.ownerDocument.createElement('span');
  note.className = 'picture-refused';
  note.textContent = text;
  if (picture.alt) note.title = picture.alt;
  picture.replaceWith(note);
}
