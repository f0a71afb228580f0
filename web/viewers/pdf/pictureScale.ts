// A PDF page's pictures as the library's worker sends them to the page,
// shrunk first when they hold more pixels than a page canvas can show. A
// page scanned in A3 at 600 dpi is a picture of 70 million pixels; the page
// would make a canvas of all of them (280 MB) to draw it into a page canvas of
// at most 16 million. Averaged down in the worker instead, it reaches the page
// at the resolution the page can show, and the page's thread draws a quarter
// of it.

/** The library's picture kinds (its ImageKind). */
export const PICTURE_KIND = { gray1: 1, rgb: 2, rgba: 3 } as const;

/** A decoded picture as the library sends it: its size, kind and pixels. */
export interface PictureData {
  width: number;
  height: number;
  kind: number;
  data: Uint8Array | Uint8ClampedArray;
  [other: string]: unknown;
}

/** The smallest whole factor that brings `width` × `height` within `maxPixels`; 1 when it is within. */
export function shrinkFactor(width: number, height: number, maxPixels: number): number {
  if (width * height <= maxPixels) return 1;
  let factor = Math.max(2, Math.ceil(Math.sqrt((width * height) / maxPixels)));
  while (Math.ceil(width / factor) * Math.ceil(height / factor) > maxPixels) factor++;
  return factor;
}

/** Whether the library's message `data` part is a decoded picture this can shrink. */
export function isShrinkable(picture: unknown): picture is PictureData {
  if (picture === null || typeof picture !== 'object') return false;
  const { width, height, kind, data } = picture as Partial<PictureData>;
  return (
    typeof width === 'number' &&
    typeof height === 'number' &&
    (kind === PICTURE_KIND.gray1 || kind === PICTURE_KIND.rgb || kind === PICTURE_KIND.rgba) &&
    (data instanceof Uint8Array || data instanceof Uint8ClampedArray)
  );
}

/**
 * The picture averaged over blocks of `factor` × `factor` pixels (those at the
 * right and bottom edges over what there is), in RGB, or RGBA when it has an
 * alpha channel; one bit a pixel reads 1 as white, as the library draws it.
 * The other properties of the picture are kept.
 */
export function shrinkPicture(picture: PictureData, factor: number): PictureData {
  const { width, height, kind, data } = picture;
  if (factor <= 1) return picture;
  const outWidth = Math.ceil(width / factor);
  const outHeight = Math.ceil(height / factor);
  const inChannels = kind === PICTURE_KIND.rgba ? 4 : kind === PICTURE_KIND.rgb ? 3 : 1;
  const outChannels = kind === PICTURE_KIND.rgba ? 4 : 3;
  const rowBytes = kind === PICTURE_KIND.gray1 ? (width + 7) >> 3 : width * inChannels;
  const out = new Uint8ClampedArray(outWidth * outHeight * outChannels);
  const sums = new Float64Array(outWidth * inChannels);
  const column = new Int32Array(width);
  for (let x = 0; x < width; x++) column[x] = ((x / factor) | 0) * inChannels;
  for (let oy = 0; oy < outHeight; oy++) {
    sums.fill(0);
    const top = oy * factor;
    const bottom = Math.min(height, top + factor);
    for (let y = top; y < bottom; y++) {
      const row = y * rowBytes;
      if (kind === PICTURE_KIND.gray1) {
        for (let x = 0; x < width; x++) if ((data[row + (x >> 3)] >> (7 - (x & 7))) & 1) sums[column[x]] += 255;
      } else {
        for (let x = 0, at = row; x < width; x++) {
          const into = column[x];
          for (let c = 0; c < inChannels; c++) sums[into + c] += data[at++];
        }
      }
    }
    const rows = bottom - top;
    for (let ox = 0; ox < outWidth; ox++) {
      const count = rows * (Math.min(width, (ox + 1) * factor) - ox * factor);
      const from = ox * inChannels;
      const to = (oy * outWidth + ox) * outChannels;
      if (inChannels === 1) {
        out[to] = out[to + 1] = out[to + 2] = sums[from] / count;
      } else {
        for (let c = 0; c < outChannels; c++) out[to + c] = sums[from + c] / count;
      }
    }
  }
  return { ...picture, width: outWidth, height: outHeight, kind: outChannels === 4 ? PICTURE_KIND.rgba : PICTURE_KIND.rgb, data: out };
}
