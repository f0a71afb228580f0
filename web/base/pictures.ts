// What a picture asks of the web view that decodes it, read from its bytes
// before any of it is shown: the size a raster picture's header declares
// (the web view sets aside pixels for all of it, whatever the file weighs),
// and what an SVG's entities and filters would cost. The native side judges
// pictures served through local-file URLs by the same rule and the same
// bounds, and says why it refused one (`refusalFromHeaders`); this copy
// judges the pictures that come from bytes the page already holds (those
// inside office documents, data: addresses).

/** Why a picture is not shown. */
export type PictureRefusal =
  | { reason: 'pixels'; width: number; height: number }
  | { reason: 'entities' }
  | { reason: 'filters' }
  | { reason: 'unread' };

/** The bounds, the same as the native side's (config/context.cpp). */
export const PICTURE_BOUNDS = {
  /** Pixels a raster picture's header may declare: an A3 page scanned at 600 dpi (69.6 Mpx) stays in. */
  maxPixels: 75_000_000,
  /** Passes over its region one SVG filter may take. */
  maxSvgFilterCost: 64,
  /** The same over every use of every filter of the document. */
  maxSvgFilterTotal: 640,
} as const;

export type RasterFormat = 'png' | 'jpeg' | 'gif' | 'webp' | 'bmp' | 'ico' | 'avif';

export interface RasterSize {
  format: RasterFormat;
  /** The canvas a decoder makes room for; 0 × 0 when the header is cut short. */
  width: number;
  height: number;
}

class Reader {
  constructor(private readonly b: Uint8Array) {}
  has(at: number, n: number): boolean {
    return at >= 0 && at + n <= this.b.length;
  }
  u8(at: number): number {
    return at < this.b.length ? this.b[at] : 0;
  }
  be16(at: number): number {
    return (this.u8(at) << 8) | this.u8(at + 1);
  }
  le16(at: number): number {
    return this.u8(at) | (this.u8(at + 1) << 8);
  }
  le24(at: number): number {
    return this.le16(at) + this.u8(at + 2) * 0x10000;
  }
  be32(at: number): number {
    return this.be16(at) * 0x10000 + this.be16(at + 2);
  }
  le32(at: number): number {
    return this.le16(at) + this.le16(at + 2) * 0x10000;
  }
  /** A signed little-endian 32-bit number's magnitude. */
  le32Magnitude(at: number): number {
    const value = this.le32(at);
    return value >= 0x80000000 ? 0x100000000 - value : value;
  }
  text(at: number, n: number): string {
    let out = '';
    for (let i = 0; i < n && at + i < this.b.length; i++) out += String.fromCharCode(this.b[at + i]);
    return out;
  }
}

const PNG_SIGNATURE = '\x89PNG\r\n\x1a\n';

function png(r: Reader, at = 0): RasterSize {
  return r.text(at + 12, 4) === 'IHDR' ? { format: 'png', width: r.be32(at + 16), height: r.be32(at + 20) } : { format: 'png', width: 0, height: 0 };
}

/** The first frame header before the first scan; a thumbnail inside a segment is skipped with it. */
function jpeg(r: Reader): RasterSize {
  const size: RasterSize = { format: 'jpeg', width: 0, height: 0 };
  let at = 2;
  while (r.has(at, 2)) {
    if (r.u8(at) !== 0xff) break;
    const marker = r.u8(at + 1);
    if (marker === 0xff) {
      at++;
      continue;
    }
    if ((marker >= 0xd0 && marker <= 0xd7) || marker === 0x01) {
      at += 2;
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) break;
    const length = r.be16(at + 2);
    if (length < 2) break;
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      if (r.has(at, 9)) {
        size.height = r.be16(at + 5);
        size.width = r.be16(at + 7);
      }
      break;
    }
    at += 2 + length;
  }
  return size;
}

/** The logical screen, grown to the first frame where that frame is larger (the decoder does so too). */
function gif(r: Reader): RasterSize {
  if (!r.has(0, 13)) return { format: 'gif', width: 0, height: 0 };
  let width = r.le16(6);
  let height = r.le16(8);
  const flags = r.u8(10);
  let at = 13 + (flags & 0x80 ? 3 << ((flags & 7) + 1) : 0);
  while (r.has(at, 1)) {
    const block = r.u8(at);
    if (block === 0x21) {
      at += 2;
      while (r.has(at, 1)) {
        const n = r.u8(at);
        at += 1 + n;
        if (n === 0) break;
      }
      continue;
    }
    if (block === 0x2c && r.has(at, 10)) {
      width = Math.max(width, r.le16(at + 1) + r.le16(at + 5));
      height = Math.max(height, r.le16(at + 3) + r.le16(at + 7));
    }
    break;
  }
  return { format: 'gif', width, height };
}

function webp(r: Reader): RasterSize {
  const chunk = r.text(12, 4);
  if (chunk === 'VP8X' && r.has(24, 6)) return { format: 'webp', width: r.le24(24) + 1, height: r.le24(27) + 1 };
  if (chunk === 'VP8 ' && r.has(20, 10) && r.u8(23) === 0x9d && r.u8(24) === 0x01 && r.u8(25) === 0x2a) {
    return { format: 'webp', width: r.le16(26) & 0x3fff, height: r.le16(28) & 0x3fff };
  }
  if (chunk === 'VP8L' && r.has(20, 5) && r.u8(20) === 0x2f) {
    const bits = r.le32(21);
    return { format: 'webp', width: (bits & 0x3fff) + 1, height: Math.floor(bits / 0x4000) % 0x4000 + 1 };
  }
  return { format: 'webp', width: 0, height: 0 };
}

function bmpInfo(r: Reader, at: number, halvedHeight: boolean): RasterSize {
  const size = r.le32(at);
  let width = 0;
  let height = 0;
  if (size === 12 && r.has(at, 12)) {
    width = r.le16(at + 4);
    height = r.le16(at + 6);
  } else if (size >= 16 && r.has(at, 12)) {
    width = r.le32Magnitude(at + 4);
    height = r.le32Magnitude(at + 8);
  }
  return { format: 'bmp', width, height: halvedHeight ? Math.floor(height / 2) : height };
}

/** An icon is drawn from its largest picture; each may be a PNG of any size whatever its directory says. */
function ico(r: Reader): RasterSize {
  let best: RasterSize = { format: 'ico', width: 0, height: 0 };
  const count = r.le16(4);
  for (let i = 0; i < count && r.has(6 + 16 * i, 16); i++) {
    const entry = 6 + 16 * i;
    let one: RasterSize = { format: 'ico', width: r.u8(entry) || 256, height: r.u8(entry + 1) || 256 };
    const offset = r.le32(entry + 12);
    const inside = r.text(offset, 8) === PNG_SIGNATURE ? png(r, offset) : bmpInfo(r, offset, true);
    if (inside.width * inside.height > one.width * one.height) one = { format: 'ico', width: inside.width, height: inside.height };
    if (one.width * one.height > best.width * best.height) best = one;
  }
  return best;
}

/** The largest image spatial extent ('ispe') under an AVIF file's item properties. */
function avifBoxes(r: Reader, from: number, end: number, depth: number, best: RasterSize): void {
  let at = from;
  while (at + 8 <= end && r.has(at, 8)) {
    let size = r.be32(at);
    const type = r.text(at + 4, 4);
    let header = 8;
    if (size === 1) {
      size = r.be32(at + 8) * 0x100000000 + r.be32(at + 12);
      header = 16;
    } else if (size === 0) {
      size = end - at;
    }
    if (size < header || at + size > end) size = end - at;
    if (type === 'ispe' && r.has(at + header + 4, 8)) {
      const width = r.be32(at + header + 4);
      const height = r.be32(at + header + 8);
      if (width * height > best.width * best.height) {
        best.width = width;
        best.height = height;
      }
    } else if (depth < 4 && (type === 'meta' || type === 'iprp' || type === 'ipco')) {
      avifBoxes(r, at + header + (type === 'meta' ? 4 : 0), at + size, depth + 1, best);
    }
    at += size;
  }
}

function isAvif(r: Reader): boolean {
  if (r.text(4, 4) !== 'ftyp') return false;
  const size = Math.min(r.be32(0), 4096);
  for (let at = 8; at + 4 <= size; at += 4) {
    if (at === 12) continue;
    const brand = r.text(at, 4);
    if (brand === 'avif' || brand === 'avis') return true;
  }
  return false;
}

/** The format and declared size of the raster picture in `bytes`; null when they hold none the web view decodes. */
export function rasterSize(bytes: Uint8Array): RasterSize | null {
  const r = new Reader(bytes);
  if (r.text(0, 8) === PNG_SIGNATURE) return png(r);
  if (r.u8(0) === 0xff && r.u8(1) === 0xd8 && r.u8(2) === 0xff) return jpeg(r);
  const six = r.text(0, 6);
  if (six === 'GIF87a' || six === 'GIF89a') return gif(r);
  if (r.text(0, 4) === 'RIFF' && r.text(8, 4) === 'WEBP') return webp(r);
  if (r.text(0, 2) === 'BM') return { ...bmpInfo(r, 14, false), format: 'bmp' };
  if (r.has(0, 6) && r.u8(0) === 0 && r.u8(1) === 0 && (r.u8(2) === 1 || r.u8(2) === 2) && r.u8(3) === 0 && r.le16(4) > 0) return ico(r);
  if (isAvif(r)) {
    const best: RasterSize = { format: 'avif', width: 0, height: 0 };
    avifBoxes(r, 0, bytes.length, 0, best);
    return best;
  }
  return null;
}

// --- SVG ---------------------------------------------------------------------

/** A tag's attributes, names without their prefix, values with their references read. */
function attributesOf(text: string): Map<string, string> {
  const out = new Map<string, string>();
  for (const match of text.matchAll(/([^\s"'>/=]+)\s*=\s*("([^"]*)"|'([^']*)')/g)) {
    const name = match[1].slice(match[1].lastIndexOf(':') + 1);
    if (!out.has(name)) out.set(name, readReferences(match[3] ?? match[4] ?? ''));
  }
  return out;
}

const PREDEFINED: Readonly<Record<string, string>> = { lt: '<', gt: '>', amp: '&', apos: "'", quot: '"' };

function readReferences(value: string): string {
  return value.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|lt|gt|amp|apos|quot);/g, (whole, ref: string) => {
    if (ref[0] !== '#') return PREDEFINED[ref];
    const code = ref[1] === 'x' ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
    return code <= 0x10ffff ? String.fromCodePoint(code) : '\ufffd';
  });
}

/**
 * Passes a filter primitive takes over each pixel of its region. Measured in
 * the web view, a turbulence octave, a kernel element of a convolution and a
 * simple pass (a blend, an offset) each cost about the same; blurs,
 * morphology and lighting a few passes.
 */
function primitiveCost(name: string, attributes: Map<string, string>): number {
  if (name === 'feTurbulence') return Math.max(1, Number.parseFloat(attributes.get('numOctaves') ?? '1') || 1);
  if (name === 'feConvolveMatrix') {
    const [x, y] = (attributes.get('order') ?? '3').trim().split(/[\s,]+/).map(Number.parseFloat);
    const orderX = Number.isFinite(x) && x >= 1 ? x : 1;
    const orderY = Number.isFinite(y) && y >= 1 ? y : orderX;
    return orderX * orderY;
  }
  if (['feGaussianBlur', 'feMorphology', 'feDiffuseLighting', 'feSpecularLighting', 'feDropShadow'].includes(name)) return 4;
  return SIMPLE_PRIMITIVES.has(name) ? 1 : 0;
}

const SIMPLE_PRIMITIVES: ReadonlySet<string> = new Set([
  'feBlend',
  'feColorMatrix',
  'feComponentTransfer',
  'feComposite',
  'feDisplacementMap',
  'feFlood',
  'feImage',
  'feMerge',
  'feOffset',
  'feTile',
]);

/** The costliest filter's passes and the passes over every use of every filter. */
export function svgFilterCost(text: string): { most: number; total: number } {
  const costs = new Map<string, number>();
  let open: { id: string; cost: number } | null = null;
  const markup = text.replace(/<!--[\s\S]*?-->|<!\[CDATA\[[\s\S]*?\]\]>/g, '');
  for (const tag of markup.matchAll(/<(\/?)([^\s/>!?]+)((?:[^>"']|"[^"]*"|'[^']*')*)>/g)) {
    const name = tag[2].slice(tag[2].lastIndexOf(':') + 1);
    const end = tag[1] === '/';
    if (name === 'filter') {
      if (end && open) {
        if (!costs.has(open.id)) costs.set(open.id, open.cost);
        open = null;
      } else if (!end && !tag[3].trimEnd().endsWith('/')) {
        open = { id: attributesOf(tag[3]).get('id') ?? '', cost: 0 };
      }
    } else if (open && !end) {
      open.cost += primitiveCost(name, attributesOf(tag[3]));
    }
  }
  const uses = new Map<string, number>();
  for (const use of text.matchAll(/url\(\s*["']?#([^)"'\s]*)/g)) uses.set(use[1], (uses.get(use[1]) ?? 0) + 1);
  let most = 0;
  let total = 0;
  for (const [id, cost] of costs) {
    const used = uses.get(id) ?? 0;
    if (id === '' || used === 0) continue;
    most = Math.max(most, cost);
    total += cost * used;
  }
  return { most, total };
}

/**
 * Why an SVG document is not shown, or null. Entities are not unfolded here
 * (a document with an entity of its own, rare inside other documents, is
 * refused); its filters are costed as the native side costs them.
 */
export function svgRefusal(text: string): PictureRefusal | null {
  const start = text.replace(/^\ufeff/, '').trimStart();
  if (start !== '' && start[0] !== '<') return { reason: 'unread' };
  const subset = /<!DOCTYPE[^[>]*\[([\s\S]*?)\]\s*>/.exec(text);
  if (subset && /<!ENTITY/.test(subset[1])) return { reason: 'entities' };
  const { most, total } = svgFilterCost(text);
  if (most > PICTURE_BOUNDS.maxSvgFilterCost || total > PICTURE_BOUNDS.maxSvgFilterTotal) return { reason: 'filters' };
  return null;
}

/** Why the raster picture in `bytes` is not shown, or null (also for bytes that hold no picture). */
export function rasterRefusal(bytes: Uint8Array): PictureRefusal | null {
  const size = rasterSize(bytes);
  if (!size || size.width * size.height <= PICTURE_BOUNDS.maxPixels) return null;
  return { reason: 'pixels', width: size.width, height: size.height };
}

/** Why the picture of `type` in `bytes` is not shown, or null. */
export function pictureRefusal(bytes: Uint8Array, type: string): PictureRefusal | null {
  if (/svg/i.test(type)) return svgRefusal(new TextDecoder().decode(bytes));
  return rasterRefusal(bytes);
}

/**
 * Base64 characters of a data: address read for a raster picture's header:
 * first a few kilobytes, which hold almost every header; up to a megabyte for
 * a JPEG whose frame comes after long segments (a thumbnail, a colour profile).
 */
const DATA_HEAD_CHARS = 16 << 10;
const DATA_HEADER_CHARS = 1 << 20;
/** The longest SVG read out of a data: address; a longer one is not checked, and not shown. */
const DATA_SVG_CHARS = 4 << 20;

/** The bytes of base64 text, of a prefix of it too (a group cut short at its end is dropped). */
function fromBase64(text: string): Uint8Array {
  let clean = text.replace(/[^A-Za-z0-9+/]/g, '');
  if (clean.length % 4 === 1) clean = clean.slice(0, -1);
  const binary = atob(clean);
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

/** The bytes of percent-encoded text (characters beyond one byte as UTF-8). */
function percentBytes(text: string): Uint8Array {
  const out: number[] = [];
  for (let i = 0; i < text.length; i++) {
    const hex = text[i] === '%' ? /^[0-9a-fA-F]{2}$/.exec(text.slice(i + 1, i + 3)) : null;
    if (hex) {
      out.push(parseInt(hex[0], 16));
      i += 2;
    } else {
      out.push(...new TextEncoder().encode(text[i]));
    }
  }
  return new Uint8Array(out);
}

/**
 * Why the picture written into a data: address is not shown, or null (also
 * for an address that is no picture's). Only a raster picture's header is
 * decoded.
 */
export function dataUrlRefusal(url: string): PictureRefusal | null {
  const match = /^\s*data:([^,]*),/i.exec(url);
  if (!match) return null;
  const meta = match[1].toLowerCase();
  const body = url.slice(match[0].length);
  const base64 = meta.endsWith(';base64');
  const svg = meta.includes('svg');
  if (svg && body.length > DATA_SVG_CHARS) return { reason: 'unread' };
  try {
    if (svg) return svgRefusal(new TextDecoder().decode(base64 ? fromBase64(body) : percentBytes(body)));
    if (!base64) return rasterRefusal(percentBytes(body.slice(0, DATA_HEADER_CHARS * 3)));
    const head = fromBase64(body.slice(0, DATA_HEAD_CHARS));
    const size = rasterSize(head);
    const whole = body.length <= DATA_HEAD_CHARS || !size || size.width * size.height > 0;
    return rasterRefusal(whole ? head : fromBase64(body.slice(0, DATA_HEADER_CHARS)));
  } catch {
    return null;
  }
}

/**
 * The attribute of a picture in a document's HTML that was given no source,
 * holding its refusal as JSON; the view puts a note saying why in its place.
 */
export const PICTURE_REFUSED_ATTRIBUTE = 'data-picture-refused';

/** The refusal an attribute's text holds, or null for text that holds none. */
export function refusalFromAttribute(text: string | null): PictureRefusal | null {
  if (!text) return null;
  try {
    const value = JSON.parse(text) as Partial<{ reason: unknown; width: unknown; height: unknown }>;
    if (value.reason === 'pixels') {
      return { reason: 'pixels', width: Number(value.width) || 0, height: Number(value.height) || 0 };
    }
    if (value.reason === 'entities' || value.reason === 'filters' || value.reason === 'unread') return { reason: value.reason };
  } catch {
    // not a refusal
  }
  return null;
}

// --- the native side's answer ------------------------------------------------

/** The refusal a local-file answer names in its headers (422, X-Picture-Refused), or null. */
export function refusalFromHeaders(status: number, headers: { get(name: string): string | null }): PictureRefusal | null {
  if (status !== 422) return null;
  const reason = headers.get('X-Picture-Refused');
  if (reason === 'pixels') {
    const size = /^(\d+)x(\d+)$/.exec(headers.get('X-Picture-Size') ?? '');
    return { reason: 'pixels', width: size ? Number(size[1]) : 0, height: size ? Number(size[2]) : 0 };
  }
  if (reason === 'entities' || reason === 'filters' || reason === 'unread') return { reason };
  return null;
}

/**
 * Asks the local-file service why the picture at `url` failed to load (a
 * HEAD request: the answer carries the reason, no bytes): its refusal, or
 * null when it was not refused (a broken or missing file).
 */
export async function askWhyRefused(url: string): Promise<PictureRefusal | null> {
  try {
    const answer = await fetch(url, { method: 'HEAD', cache: 'no-store' });
    return refusalFromHeaders(answer.status, answer.headers);
  } catch {
    return null;
  }
}
