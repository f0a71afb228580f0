// @vitest-environment node
// The bounds on what one PDF page may ask of the web process, each at just
// under, at and just over its limit; the picture bound through the library
// itself, which applies it.
import { deflateSync } from 'node:zlib';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import {
  canvasRatio,
  chunkUsage,
  MAX_CANVAS_PIXELS,
  MAX_PAGE_BYTES,
  MAX_PAGE_DRAW_MS,
  MAX_PAGE_OPERATORS,
  MAX_PICTURE_PIXELS,
  overrun,
  pictureBytes,
} from './bounds';

/** A one-page PDF painting a stencil mask of `width` × `height` pixels, one bit each. */
function pictureMaskPdf(width: number, height: number): Uint8Array {
  const pixels = deflateSync(Buffer.alloc(Math.ceil(width / 8) * height));
  const objects = [
    Buffer.from('<< /Type /Catalog /Pages 2 0 R >>'),
    Buffer.from('<< /Type /Pages /Kids [3 0 R] /Count 1 >>'),
    Buffer.from('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>'),
    Buffer.from('<< /Length 31 >>\nstream\nq 500 0 0 700 47 71 cm /Im Do Q\nendstream'),
    Buffer.concat([
      Buffer.from(`<< /Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ImageMask true /Filter /FlateDecode /Length ${pixels.length} >>\nstream\n`),
      pixels,
      Buffer.from('\nendstream'),
    ]),
  ];
  const parts = [Buffer.from('%PDF-1.4\n')];
  const offsets: number[] = [];
  let length = parts[0].length;
  objects.forEach((body, i) => {
    const object = Buffer.concat([Buffer.from(`${i + 1} 0 obj\n`), body, Buffer.from('\nendobj\n')]);
    offsets.push(length);
    parts.push(object);
    length += object.length;
  });
  const table = offsets.map((offset) => `${String(offset).padStart(10, '0')} 00000 n \n`).join('');
  parts.push(Buffer.from(`xref\n0 6\n0000000000 65535 f \n${table}trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n${length}\n%%EOF\n`));
  return new Uint8Array(Buffer.concat(parts));
}

let pdfjs: typeof import('pdfjs-dist');

beforeAll(async () => {
  // Loaded outside a page, the library says on loading what it misses there.
  const quiet = vi.spyOn(console, 'log').mockImplementation(() => undefined);
  pdfjs = (await import('pdfjs-dist/legacy/build/pdf.js')).default as typeof import('pdfjs-dist');
  quiet.mockRestore();
});

describe('the bounds of one PDF page', () => {
  it.each([
    { name: 'operators just under', operators: MAX_PAGE_OPERATORS - 1, bytes: 0, ms: 0, expected: null },
    { name: 'operators at', operators: MAX_PAGE_OPERATORS, bytes: 0, ms: 0, expected: null },
    { name: 'operators just over', operators: MAX_PAGE_OPERATORS + 1, bytes: 0, ms: 0, expected: 'operators' },
    { name: 'bytes just under', operators: 0, bytes: MAX_PAGE_BYTES - 1, ms: 0, expected: null },
    { name: 'bytes at', operators: 0, bytes: MAX_PAGE_BYTES, ms: 0, expected: null },
    { name: 'bytes just over', operators: 0, bytes: MAX_PAGE_BYTES + 1, ms: 0, expected: 'bytes' },
    { name: 'time just under', operators: 0, bytes: 0, ms: MAX_PAGE_DRAW_MS - 1, expected: null },
    { name: 'time at', operators: 0, bytes: 0, ms: MAX_PAGE_DRAW_MS, expected: null },
    { name: 'time just over', operators: 0, bytes: 0, ms: MAX_PAGE_DRAW_MS + 1, expected: 'time' },
  ])('a drawing with $name its bound gives $expected', ({ operators, bytes, ms, expected }) => {
    expect(overrun({ operators, bytes }, ms)).toBe(expected);
  });

  // 4096 × 4096 pixels is the canvas bound: a page of that many CSS pixels at ratio 1.
  it.each([
    { name: 'just under', width: 4096, height: 4095, ratio: 1, expected: 1 },
    { name: 'at', width: 4096, height: 4096, ratio: 1, expected: 1 },
    { name: 'just over', width: 4096, height: 4097, ratio: 1, expected: Math.sqrt(MAX_CANVAS_PIXELS / (4096 * 4097)) },
    { name: 'at, on a screen of ratio 2', width: 2048, height: 2048, ratio: 2, expected: 2 },
    { name: 'far over, on a screen of ratio 2', width: 8192, height: 8192, ratio: 2, expected: 0.5 },
  ])('a page canvas $name the pixel bound is drawn at ratio $expected', ({ width, height, ratio, expected }) => {
    const used = canvasRatio(width, height, ratio);
    expect(used).toBeCloseTo(expected, 12);
    expect(Math.floor(width * used) * Math.floor(height * used)).toBeLessThanOrEqual(MAX_CANVAS_PIXELS);
  });

  it.each([
    { name: 'just under', width: 7499, height: 10000, kept: true },
    { name: 'at', width: 7500, height: 10000, kept: true },
    { name: 'just over', width: 7500, height: 10001, kept: false },
  ])('a picture $name the pixel bound is kept: $kept', async ({ width, height, kept }) => {
    expect(7500 * 10000).toBe(MAX_PICTURE_PIXELS);
    const doc = await pdfjs.getDocument({
      data: pictureMaskPdf(width, height),
      maxImageSize: MAX_PICTURE_PIXELS,
      isOffscreenCanvasSupported: false,
      verbosity: 0,
    }).promise;
    try {
      const { fnArray } = await (await doc.getPage(1)).getOperatorList();
      const painted = fnArray.includes(pdfjs.OPS.paintImageMaskXObject) || fnArray.includes(pdfjs.OPS.paintSolidColorImageMask);
      expect(painted).toBe(kept);
    } finally {
      await doc.destroy();
    }
  });

  it('weighs a chunk of operations by its count, its pictures by their pixels and its paths by their points', () => {
    const picture = { width: 100, height: 99, data: new Uint8ClampedArray(100 * 99 * 4) };
    const usage = chunkUsage({
      fnArray: [1, 2, 3],
      argsArray: [null, [picture], [[1, 2], new Float32Array(1000), [0, 0, 10, 10]]],
    });
    expect(usage.operators).toBe(3);
    expect(usage.bytes).toBeGreaterThanOrEqual(100 * 99 * 4 + 4000);
    expect(usage.bytes).toBeLessThan(100 * 99 * 4 + 4000 + 200);
    expect([pictureBytes({ width: 10, height: 10, bitmap: {} }), pictureBytes(null), pictureBytes({ width: 3 })]).toEqual([400, 0, 0]);
  });
});
