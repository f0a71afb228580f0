// A Scapple whiteboard file drawn as one SVG picture: notes as rounded boxes
// with wrapped text, shapes as translucent rectangles behind them, links as
// lines between them. Runs on the page: it needs the page's XML parser and a
// canvas to measure text with.
//
// The file is untrusted: only numbers and colours rebuilt from numbers reach
// attributes, and every text is escaped, so nothing of the file's markup gets
// into the page.

import { escapeHtml } from '../../base/escape';

export const SCAP_NOTE_FILL = '#fef7dd';
export const SCAP_TEXT_COLOR = '#333333';
export const SCAP_FONT_SIZE = 13;
/** Line height, times the font size. */
export const SCAP_LINE_HEIGHT = 1.3;
/** Padding inside a note, times the font size. */
export const SCAP_PADDING = 0.55;
/** Room around the drawing. */
export const SCAP_MARGIN = 40;
const BORDER_FALLBACK = '#8a8f99';
const PICTURE_TEXT_COLOR = '#9aa0a6';
/** Stands for a note's picture, which is not drawn. */
const PICTURE_LINE = '[图片便签]';
const NOTE_WIDTH = 120;
const SHAPE_WIDTH = 100;
const SHAPE_HEIGHT = 60;
/** How far outside its box a link leaves an item. */
const ANCHOR_MARGIN = 3;
/**
 * The most links drawn. Ranges make it cheap for a small damaged or hostile
 * file to link every note to every other (5,000 notes would give 12.5 million
 * lines, a picture the web view cannot hold); real boards stay far below this.
 */
export const MAX_SCAP_LINKS = 100_000;
/**
 * The most lines of note text drawn, for the same reason: the web view lays
 * out each line of an SVG on its own (a quarter of a millisecond each here),
 * and a damaged file of narrow notes holding megabytes of text would wrap
 * into millions of them. Every note keeps at least its first line.
 */
export const MAX_SCAP_TEXT_LINES = 50_000;
/**
 * The most notes and shapes a board may hold to be drawn. Every one is parsed,
 * measured and put into the page as SVG, about a tenth of a millisecond and
 * 35 KB of the web process's memory each here: 10,000 keep the page from
 * answering for about a second and the web process under a gigabyte, while
 * real boards hold hundreds, rarely a few thousand. A board above it shows
 * why instead.
 */
export const MAX_SCAP_ITEMS = 10_000;
const SVG_NS = 'http://www.w3.org/2000/svg';

export type ScapError = 'invalidScapFile' | 'scapEmpty' | 'scapTooLarge';

/**
 * The ids a note names: ranges from `low` to `high` (a single id has both the
 * same) that neither overlap nor touch, in the order the file first names
 * them. Ranges stay ranges, so a list such as "1-2000000000" costs no more
 * than "1-2".
 */
export interface IdList {
  readonly entries: readonly (readonly [low: number, high: number])[];
  has(id: number): boolean;
}

export interface ScapItem {
  id: number;
  cx: number;
  cy: number;
  w: number;
  h: number;
  fontSize: number;
  lines: string[];
  /** A colour, or "none". */
  fill: string;
  border: { color: string; weight: number } | null;
  textColor: string;
  align: 'start' | 'middle' | 'end';
  isShape: boolean;
  hasImage: boolean;
  connected: IdList;
  pointsTo: IdList;
}

// ------------------------------------------------------------------ numbers

/** The number at the start of the text (after any white space); NaN when there is none. */
function leadingNumber(text: string | null): number {
  if (text === null) return NaN;
  const value = parseFloat(text);
  return Number.isFinite(value) ? value : NaN;
}

/** The integer at the start of the text, an optional sign first ("1.9" is 1); NaN when there is none. */
function leadingInteger(text: string): number {
  const value = parseInt(text, 10);
  return Number.isFinite(value) ? value : NaN;
}

/** A number that reads as 0, or not at all, counts as absent. */
function numberOr(text: string | null, fallback: number): number {
  return leadingNumber(text) || fallback;
}

// ------------------------------------------------------------------ id lists

/**
 * The id-list entries a board reads, over all its lists, not counting an entry
 * that repeats one already read in the same list. Real boards name a few notes
 * per note (10,000 notes with ten entries in each of their two lists stay
 * within it); a damaged file with a megabyte of ids in one list would
 * otherwise cost a sort of millions of ranges. Entries past it are left out,
 * as a link to a missing note is.
 */
export const MAX_SCAP_ID_ENTRIES = 200_000;

/** What is left of a board's id-list entries. */
export interface IdBudget {
  left: number;
}

const EMPTY_LIST: IdList = { entries: [], has: () => false };

/**
 * The id list of a text: entries separated by commas, each trimmed, empty ones
 * skipped. An entry with a "-" after its first character is the range between
 * the integers on both sides (nothing when the first is greater, or when either
 * does not read); any other entry is one integer ("-2" is the id −2).
 *
 * Overlapping and adjacent entries are merged, each merged range taking the
 * place of its first entry, so that a list repeating "0-399" four thousand
 * times is the one range 0-399; an entry that repeats an earlier one exactly
 * is not counted against `budget`, which reading stops at.
 */
export function parseNoteIdList(text: string, budget: IdBudget = { left: Infinity }): IdList {
  const lows: number[] = [];
  const highs: number[] = [];
  const seen = new Set<string>();
  // Entries are cut out one at a time, so a list cut short by the budget costs no more than what was read.
  for (let start = 0; start <= text.length; ) {
    let end = text.indexOf(',', start);
    if (end < 0) end = text.length;
    const entry = text.slice(start, end).trim();
    start = end + 1;
    if (entry === '') continue;
    let low: number;
    let high: number;
    const dash = entry.indexOf('-', 1);
    if (dash > 0) {
      low = leadingInteger(entry.slice(0, dash));
      high = leadingInteger(entry.slice(dash + 1));
      if (Number.isNaN(low) || Number.isNaN(high) || low > high) continue;
    } else {
      low = high = leadingInteger(entry);
      if (Number.isNaN(low)) continue;
    }
    const key = low + ':' + high;
    if (seen.has(key)) continue;
    if (budget.left <= 0) break;
    budget.left--;
    seen.add(key);
    lows.push(low);
    highs.push(high);
  }
  return lows.length === 0 ? EMPTY_LIST : idList(mergeRanges(lows, highs));
}

/**
 * The ranges merged where they overlap or touch, in the order of the first
 * entry of each merged range.
 */
function mergeRanges(lows: readonly number[], highs: readonly number[]): [number, number][] {
  const order = Array.from(lows, (_, i) => i).sort((a, b) => lows[a] - lows[b] || a - b);
  const merged: { low: number; high: number; first: number }[] = [];
  for (const i of order) {
    const last = merged[merged.length - 1];
    if (last && lows[i] <= last.high + 1) {
      last.high = Math.max(last.high, highs[i]);
      last.first = Math.min(last.first, i);
    } else {
      merged.push({ low: lows[i], high: highs[i], first: i });
    }
  }
  return merged.sort((a, b) => a.first - b.first).map(({ low, high }) => [low, high]);
}

/** Ranges that do not overlap, tested by a binary search over them in ascending order. */
function idList(entries: readonly (readonly [number, number])[]): IdList {
  const sorted = [...entries].sort((a, b) => a[0] - b[0]);
  return {
    entries,
    has(id) {
      let lo = 0;
      let hi = sorted.length - 1;
      while (lo <= hi) {
        const mid = (lo + hi) >> 1;
        if (sorted[mid][1] < id) lo = mid + 1;
        else if (sorted[mid][0] > id) hi = mid - 1;
        else return true;
      }
      return false;
    },
  };
}

/**
 * The ids of `list` that are among `known` (sorted ascending, no repeats), in
 * the list's order; a range gives the known ids within it in ascending order.
 * The list's ranges do not overlap, so each id comes once; the cost is a
 * binary search per range plus the ids given, whatever the ranges' lengths.
 */
export function listedIds(list: IdList, known: readonly number[]): number[] {
  const out: number[] = [];
  for (const [low, high] of list.entries) {
    for (let i = firstAtLeast(known, low); i < known.length && known[i] <= high; i++) out.push(known[i]);
  }
  return out;
}

function firstAtLeast(sorted: readonly number[], value: number): number {
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (sorted[mid] < value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// ------------------------------------------------------------------ colours

const WHOLE_NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/**
 * A colour written as red, green and blue from 0 to 1, separated by white
 * space (further parts such as alpha must be numbers too, and are ignored):
 * "rgb(r,g,b)" with each part times 255, rounded and kept within 0..255; the
 * fallback for anything else.
 */
export function parseScapColor(text: string | null | undefined, fallback: string): string {
  const trimmed = (text ?? '').trim();
  if (trimmed === '') return fallback;
  const parts = trimmed.split(/\s+/);
  if (parts.length < 3) return fallback;
  const values: number[] = [];
  for (const part of parts) {
    if (!WHOLE_NUMBER.test(part)) return fallback;
    const value = Number(part);
    if (!Number.isFinite(value)) return fallback;
    values.push(value);
  }
  const channel = (value: number) => Math.min(255, Math.max(0, Math.round(value * 255)));
  return `rgb(${channel(values[0])},${channel(values[1])},${channel(values[2])})`;
}

// ------------------------------------------------------------------ text

let measureContext: CanvasRenderingContext2D | null = null;
let measuredFont = '';

/**
 * The width in px of `text` at font size `size` in the page's sans-serif
 * fonts. Without a canvas (none could be made yet, or there is no page) each
 * text unit counts as `size` wide, and a canvas is tried again next time.
 */
export function measureNoteText(text: string, size: number): number {
  if (measureContext === null && typeof document !== 'undefined') {
    try {
      measureContext = document.createElement('canvas').getContext('2d');
    } catch {
      measureContext = null;
    }
    measuredFont = '';
  }
  if (measureContext === null) return text.length * size;
  // Setting the font parses it; notes mostly share one size.
  const font = `${size}px -apple-system, "PingFang SC", sans-serif`;
  if (font !== measuredFont) {
    measureContext.font = font;
    measuredFont = font;
  }
  return measureContext.measureText(text).width;
}

/** Widths of single characters at each font size, for the first guess of each line's end. */
const charWidths = new Map<(text: string, size: number) => number, Map<number, Map<string, number>>>();
/** Enough for the characters of many boards; a file of unusual variety starts the table afresh. */
const MAX_CACHED_WIDTHS = 20_000;
let cachedWidths = 0;

function charWidth(ch: string, size: number, measure: (text: string, size: number) => number): number {
  let bySize = charWidths.get(measure);
  if (bySize === undefined) charWidths.set(measure, (bySize = new Map()));
  let table = bySize.get(size);
  if (table === undefined) bySize.set(size, (table = new Map()));
  let width = table.get(ch);
  if (width === undefined) {
    if (cachedWidths >= MAX_CACHED_WIDTHS) {
      charWidths.clear();
      cachedWidths = 0;
      return charWidth(ch, size, measure);
    }
    width = measure(ch, size);
    table.set(ch, width);
    cachedWidths++;
  }
  return width;
}

/** Forgets the measuring canvas, so that the next measure makes a new one and measures every character anew (tests swap the canvas). */
export function resetNoteMeasure(): void {
  measureContext = null;
  measuredFont = '';
  charWidths.clear();
  cachedWidths = 0;
}

/**
 * The text cut at every line feed, each part wrapped character by character:
 * a line takes characters while its measured width stays within `maxWidth`,
 * and always at least one. Words are not kept together.
 *
 * Measuring the line once per character would cost a measure of ever longer
 * text for each character. Instead the sum of the characters' own widths
 * guesses where the line ends, and the measured line confirms the guess (it
 * fits, one more character does not), or the search widens by doubling and
 * narrows by halving from there. The lines are the same as long as a longer
 * text is never narrower; a line of a million characters takes a few dozen
 * measures.
 */
export function wrapNoteText(
  text: string,
  maxWidth: number,
  size: number,
  measure: (text: string, size: number) => number = measureNoteText,
  maxLines = Infinity,
): string[] {
  const out: string[] = [];
  for (const part of text.split('\n')) {
    if (out.length >= maxLines) break;
    const chars = Array.from(part);
    if (chars.length === 0) {
      out.push('');
      continue;
    }
    let start = 0;
    while (start < chars.length && out.length < maxLines) {
      const fits = (count: number) => measure(chars.slice(start, start + count).join(''), size) <= maxWidth;
      const rest = chars.length - start;
      let guess = 1;
      let sum = charWidth(chars[start], size, measure);
      while (guess < rest) {
        const next = sum + charWidth(chars[start + guess], size, measure);
        if (next > maxWidth) break;
        sum = next;
        guess++;
      }
      // `good` characters fit (the first always goes in); `bad` do not, or run past the end.
      let good = 1;
      let bad = rest + 1;
      if (guess === 1 || fits(guess)) {
        good = guess;
        for (let step = 1; good < rest; step *= 2) {
          const next = Math.min(good + step, rest);
          if (!fits(next)) {
            bad = next;
            break;
          }
          good = next;
        }
      } else {
        bad = guess;
      }
      while (bad - good > 1) {
        const mid = (good + bad) >> 1;
        if (fits(mid)) good = mid;
        else bad = mid;
      }
      out.push(chars.slice(start, start + good).join(''));
      start += good;
    }
  }
  return out;
}

// ------------------------------------------------------------------ items

/**
 * The element after `node` in document order, within `root` (null past its
 * end); `node`'s own descendants are passed over unless `descend`.
 */
function following(node: Element, root: Element, descend: boolean): Element | null {
  let next = descend ? node.firstElementChild : null;
  while (next === null && node !== root) {
    next = node.nextElementSibling;
    if (next === null) node = node.parentElement!;
  }
  return next;
}

/** The first element named `name` inside `element`, or null. */
function first(element: Element, name: string): Element | null {
  for (let node = following(element, element, true); node !== null; node = following(node, element, true)) {
    if (node.tagName === name) return node;
  }
  return null;
}

/**
 * One drawn item from a `Note` or `Shape` element; a note's text wraps into
 * at most `maxLines` lines (at least one), and its id lists take at most
 * what is left of `ids`. A shape's text is not drawn, and not wrapped.
 */
export function parseScapNote(element: Element, maxLines = Infinity, ids: IdBudget = { left: Infinity }): ScapItem {
  const isShape = element.tagName === 'Shape';
  const [x, y] = (element.getAttribute('Position') ?? '').split(',');
  const cx = leadingNumber(x ?? null) || 0;
  const cy = leadingNumber(y ?? null) || 0;
  const w = numberOr(element.getAttribute('Width'), isShape ? SHAPE_WIDTH : NOTE_WIDTH);
  const fontSize = numberOr(element.getAttribute('FontSize'), SCAP_FONT_SIZE);

  const appearance = first(element, 'Appearance');
  const part = (name: string) => (appearance ? first(appearance, name) : null);
  const alignment = (part('Alignment')?.textContent ?? '').trim();
  const fillElement = part('Fill');
  const textColorElement = part('TextColor');
  const borderElement = part('Border');

  const text = (first(element, 'String')?.textContent ?? '').trim();
  const hasImage = first(element, 'ImageData') !== null;
  const lines = isShape
    ? []
    : hasImage && text === ''
      ? [PICTURE_LINE]
      : wrapNoteText(text, w - fontSize, fontSize, measureNoteText, Math.max(1, maxLines));
  const h = isShape
    ? numberOr(element.getAttribute('Height'), SHAPE_HEIGHT)
    : lines.length * fontSize * SCAP_LINE_HEIGHT + fontSize * SCAP_PADDING * 2;

  const connectedElement = first(element, 'ConnectedNoteIDs');
  const pointsToElement = first(element, 'PointsToNoteIDs');
  return {
    id: leadingInteger(element.getAttribute('ID') ?? '') || 0,
    cx,
    cy,
    w,
    h,
    fontSize,
    lines,
    fill: fillElement ? parseScapColor(fillElement.textContent, isShape ? 'none' : SCAP_NOTE_FILL) : isShape ? 'none' : SCAP_NOTE_FILL,
    border: borderElement
      ? {
          color: parseScapColor(borderElement.textContent, BORDER_FALLBACK),
          weight: numberOr(borderElement.getAttribute('Weight'), 1),
        }
      : null,
    textColor: textColorElement ? parseScapColor(textColorElement.textContent, SCAP_TEXT_COLOR) : SCAP_TEXT_COLOR,
    align: alignment === 'Center' ? 'middle' : alignment === 'Right' ? 'end' : 'start',
    isShape,
    hasImage,
    connected: connectedElement ? parseNoteIdList(connectedElement.textContent ?? '', ids) : EMPTY_LIST,
    pointsTo: pointsToElement ? parseNoteIdList(pointsToElement.textContent ?? '', ids) : EMPTY_LIST,
  };
}

/** Where a link toward (x, y) leaves the item: its box grown by 3 on every side. */
export function edgeAnchor(item: Pick<ScapItem, 'cx' | 'cy' | 'w' | 'h'>, x: number, y: number): { x: number; y: number } {
  const dx = x - item.cx;
  const dy = y - item.cy;
  if (dx === 0 && dy === 0) return { x: item.cx, y: item.cy };
  const tx = dx === 0 ? Infinity : (item.w / 2 + ANCHOR_MARGIN) / Math.abs(dx);
  const ty = dy === 0 ? Infinity : (item.h / 2 + ANCHOR_MARGIN) / Math.abs(dy);
  const t = Math.min(tx, ty);
  return { x: item.cx + dx * t, y: item.cy + dy * t };
}

// ------------------------------------------------------------------ drawing

const f1 = (value: number) => value.toFixed(1);

/**
 * The board's items by id, in filing order: notes first, then shapes, each in
 * document order, the style templates left out; a repeated id replaces the
 * earlier item in its place. One walk over the tree finds both kinds, and
 * counts them before any is parsed: null when there are more than `maxItems`.
 */
function collectItems(root: Element, maxItems: number): Map<number, ScapItem> | null {
  const notes: Element[] = [];
  const shapes: Element[] = [];
  for (let element: Element | null = root; element !== null; element = following(element, root, element.tagName !== 'NoteStyles')) {
    if (element.tagName === 'Note') notes.push(element);
    else if (element.tagName === 'Shape') shapes.push(element);
    else continue;
    if (notes.length + shapes.length > maxItems) return null;
  }
  const items = new Map<number, ScapItem>();
  let lineBudget = MAX_SCAP_TEXT_LINES;
  const idBudget: IdBudget = { left: MAX_SCAP_ID_ENTRIES };
  for (const element of [...notes, ...shapes]) {
    const item = parseScapNote(element, lineBudget, idBudget);
    if (!item.isShape) lineBudget = Math.max(0, lineBudget - item.lines.length);
    items.set(item.id, item);
  }
  return items;
}

/**
 * The SVG text of a Scapple file, or why there is none: "invalidScapFile" for
 * text that is not XML with the root `ScappleDocument`, "scapEmpty" when no
 * note or shape lies outside the style templates, "scapTooLarge" when more
 * than `MAX_SCAP_ITEMS` do.
 */
export function renderScapSvg(text: string): { svg: string } | { error: ScapError } {
  const doc = new DOMParser().parseFromString(text, 'text/xml');
  const root = doc.documentElement;
  if (!root || doc.getElementsByTagName('parsererror').length > 0 || root.tagName !== 'ScappleDocument') {
    return { error: 'invalidScapFile' };
  }
  const items = collectItems(root, MAX_SCAP_ITEMS);
  if (items === null) return { error: 'scapTooLarge' };
  if (items.size === 0) return { error: 'scapEmpty' };

  const known = Array.from(items.keys()).sort((a, b) => a - b);
  const drawn = new Map<number, Set<number>>();
  const links: string[] = [];
  outer: for (const item of items.values()) {
    for (const id of listedIds(item.connected, known)) {
      const low = Math.min(item.id, id);
      const high = Math.max(item.id, id);
      let partners = drawn.get(low);
      if (partners === undefined) drawn.set(low, (partners = new Set()));
      if (partners.has(high)) continue;
      partners.add(high);
      if (links.length >= MAX_SCAP_LINKS) break outer;
      const other = items.get(id)!;
      links.push(linkSvg(item, other));
    }
  }

  let left = Infinity;
  let right = -Infinity;
  let top = Infinity;
  let bottom = -Infinity;
  for (const item of items.values()) {
    left = Math.min(left, item.cx - item.w / 2);
    right = Math.max(right, item.cx + item.w / 2);
    top = Math.min(top, item.cy - item.h / 2);
    bottom = Math.max(bottom, item.cy + item.h / 2);
  }
  const viewBox = [
    Math.floor(left - SCAP_MARGIN),
    Math.floor(top - SCAP_MARGIN),
    Math.ceil(right - left + 2 * SCAP_MARGIN),
    Math.ceil(bottom - top + 2 * SCAP_MARGIN),
  ].join(' ');

  const out: string[] = [
    `<svg xmlns="${SVG_NS}" viewBox="${viewBox}" role="img">`,
    '<defs><marker id="scap-arrow-head" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" markerHeight="7" orient="auto-start-reverse"><path d="M0,0 L10,5 L0,10 z"/></marker></defs>',
  ];
  for (const item of items.values()) if (item.isShape) out.push(shapeSvg(item));
  for (const link of links) out.push(link);
  for (const item of items.values()) if (!item.isShape) out.push(noteSvg(item));
  out.push('</svg>');
  return { svg: out.join('') };
}

function linkSvg(item: ScapItem, other: ScapItem): string {
  const from = edgeAnchor(item, other.cx, other.cy);
  const to = edgeAnchor(other, item.cx, item.cy);
  const end = item.pointsTo.has(other.id);
  const start = other.pointsTo.has(item.id);
  return (
    `<line x1="${f1(from.x)}" y1="${f1(from.y)}" x2="${f1(to.x)}" y2="${f1(to.y)}"` +
    ` class="scap-link${end || start ? ' scap-arrow' : ''}"` +
    (end ? ' marker-end="url(#scap-arrow-head)"' : '') +
    (start ? ' marker-start="url(#scap-arrow-head)"' : '') +
    '/>'
  );
}

function shapeSvg(item: ScapItem): string {
  // The outline follows the theme, which an attribute's value cannot name.
  return (
    `<rect x="${f1(item.cx - item.w / 2)}" y="${f1(item.cy - item.h / 2)}" width="${f1(item.w)}" height="${f1(item.h)}"` +
    ` rx="4" fill="${item.fill}" fill-opacity="0.55" stroke-width="1" style="stroke: var(--border-strong, #c0a0a0)"/>`
  );
}

function noteSvg(item: ScapItem): string {
  const left = item.cx - item.w / 2;
  const { fontSize } = item;
  const out = [
    `<g><rect x="${f1(left)}" y="${f1(item.cy - item.h / 2)}" width="${f1(item.w)}" height="${f1(item.h)}" rx="5" fill="${item.fill}"` +
      (item.border ? ` stroke="${item.border.color}" stroke-width="${item.border.weight}"` : '') +
      '/>',
  ];
  const lineHeight = fontSize * SCAP_LINE_HEIGHT;
  const x =
    item.align === 'start'
      ? left + fontSize * SCAP_PADDING
      : item.align === 'end'
        ? left + item.w - fontSize * SCAP_PADDING
        : item.cx;
  const fill = item.hasImage ? PICTURE_TEXT_COLOR : item.textColor;
  const firstBaseline = item.cy - (item.lines.length * lineHeight) / 2 + fontSize;
  item.lines.forEach((line, i) => {
    out.push(
      `<text x="${f1(x)}" y="${f1(firstBaseline + i * lineHeight)}" font-size="${fontSize}" text-anchor="${item.align}" fill="${fill}">` +
        escapeHtml(line) +
        '</text>',
    );
  });
  out.push('</g>');
  return out.join('');
}
