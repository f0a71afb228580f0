// How much one PDF page may ask of the web process. A small file can describe
// a picture of billions of pixels, thousands of pictures inline in its text,
// or forms that draw each other ten times over twenty levels deep: drawn as
// asked, each takes gigabytes or never ends. Past these bounds a picture is
// left out, a canvas is drawn at a lower resolution, and a page's drawing is
// given up, with a note on that page.

import { PICTURE_BOUNDS } from '../../base/pictures';

/**
 * Pictures with more pixels than this are not decoded at all (the library
 * leaves them out, and the page says the picture is too large): the bound of
 * pictures everywhere (base/pictures.ts). A page scanned in A3 at 600 dpi
 * (69.6 million) stays in. Decoding the largest kept takes the worker a few
 * hundred megabytes for a moment; it then reaches the page shrunk to a
 * canvas's pixels (pictureScale.ts).
 */
export const MAX_PICTURE_PIXELS = PICTURE_BOUNDS.maxPixels;

/** A page's canvas never has more pixels than this; a larger page is drawn at a lower resolution. */
export const MAX_CANVAS_PIXELS = 4096 * 4096;

/** The drawing operations one page may send. */
export const MAX_PAGE_OPERATORS = 1_000_000;

/**
 * The bytes one page's drawing may bring to the page: operations, path
 * points, pictures (room for the largest picture kept, and then some).
 */
export const MAX_PAGE_BYTES = 256 * 1024 * 1024;

/** How long one page's drawing may take, waiting on the worker included. */
export const MAX_PAGE_DRAW_MS = 20_000;

/**
 * A drawn page whose drawing brought more than this keeps no copy of its
 * operations: drawing it again at another scale asks the worker once more.
 */
export const KEEP_PAGE_BYTES = 32 * 1024 * 1024;

export interface PageUsage {
  operators: number;
  bytes: number;
}

/** What a page's drawing has passed, if anything: its operations, its bytes, or its time. */
export type Overrun = 'operators' | 'bytes' | 'time';

export function overrun(usage: PageUsage, elapsedMs: number): Overrun | null {
  if (usage.operators > MAX_PAGE_OPERATORS) return 'operators';
  if (usage.bytes > MAX_PAGE_BYTES) return 'bytes';
  if (elapsedMs > MAX_PAGE_DRAW_MS) return 'time';
  return null;
}

/**
 * The pixels per CSS pixel of a page canvas `width` × `height` CSS pixels
 * large: the screen's own ratio while the canvas stays within
 * MAX_CANVAS_PIXELS, else the ratio that just fits it.
 */
export function canvasRatio(width: number, height: number, deviceRatio: number): number {
  const wanted = Math.floor(width * deviceRatio) * Math.floor(height * deviceRatio);
  if (wanted <= MAX_CANVAS_PIXELS) return deviceRatio;
  return Math.sqrt(MAX_CANVAS_PIXELS / (width * height));
}

/** A rough count of the bytes a value from the worker holds: typed arrays by size, the rest by count. */
function weigh(value: unknown, depth: number): number {
  if (value === null || typeof value !== 'object') return 8;
  if (ArrayBuffer.isView(value)) return value.byteLength;
  if (Array.isArray(value)) {
    if (depth === 0) return 8 * value.length;
    let sum = 16;
    for (const item of value) sum += weigh(item, depth - 1);
    return sum;
  }
  return pictureBytes(value) || 16;
}

/** The bytes of a decoded picture the worker sends: its pixels, or its bitmap's four bytes a pixel. */
export function pictureBytes(picture: unknown): number {
  if (picture === null || typeof picture !== 'object') return 0;
  const { data, bitmap, width, height } = picture as { data?: unknown; bitmap?: unknown; width?: unknown; height?: unknown };
  if (ArrayBuffer.isView(data)) return data.byteLength;
  if (bitmap && typeof width === 'number' && typeof height === 'number') return width * height * 4;
  return 0;
}

/** What one chunk of a page's drawing operations adds to its usage. */
export function chunkUsage(chunk: { fnArray?: ArrayLike<unknown>; argsArray?: ArrayLike<unknown> }): PageUsage {
  const args = chunk.argsArray ?? [];
  let bytes = 0;
  for (let i = 0; i < args.length; i++) bytes += weigh(args[i], 2);
  return { operators: chunk.fnArray?.length ?? 0, bytes };
}
