import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { dataUrlRefusal, PICTURE_BOUNDS, pictureRefusal, rasterSize, refusalFromAttribute, refusalFromHeaders, svgFilterCost, svgRefusal } from './pictures';

const bytes = (...parts: Array<string | number[] | Uint8Array>): Uint8Array => {
  const all: number[] = [];
  for (const part of parts) {
    if (typeof part === 'string') for (const c of part) all.push(c.charCodeAt(0));
    else all.push(...part);
  }
  return new Uint8Array(all);
};
const be16 = (v: number) => [(v >>> 8) & 255, v & 255];
const be32 = (v: number) => [(v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255];
const le16 = (v: number) => [v & 255, (v >>> 8) & 255];
const le24 = (v: number) => [...le16(v), (v >>> 16) & 255];
const le32 = (v: number) => [...le16(v), ...le16(v >>> 16)];

const png = (w: number, h: number) => bytes('\x89PNG\r\n\x1a\n', be32(13), 'IHDR', be32(w), be32(h), [8, 6, 0, 0, 0], be32(0));
const frame = (marker: number, w: number, h: number) => [0xff, marker, ...be16(11), 8, ...be16(h), ...be16(w), 1, 0x11, 0];
/** A JPEG with an EXIF thumbnail's frame inside its first segment, a table, then its own frame. */
const jpeg = (w: number, h: number, marker = 0xc0) => {
  const exif = bytes('Exif', [0, 0], frame(0xc0, 60000, 60000));
  return bytes([0xff, 0xd8, 0xff, 0xe1], be16(exif.length + 2), exif, [0xff, 0xc4, ...be16(4), 1, 2], frame(marker, w, h), [0xff, 0xda]);
};
/** A JPEG whose frame comes after `segments` colour-profile segments of 60000 bytes each. */
const paddedJpeg = (w: number, h: number, segments: number) => {
  const profile = Array.from({ length: segments }, () => bytes([0xff, 0xe2], be16(60002), new Uint8Array(60000)));
  return bytes([0xff, 0xd8], ...profile, frame(0xc0, w, h), [0xff, 0xda]);
};
const gif = (sw: number, sh: number, fw: number, fh: number) =>
  bytes('GIF89a', le16(sw), le16(sh), [0x81, 0, 0], new Array(12).fill(0), [0x21, 0xfe, 3, 120, 121, 122, 0], [0x2c], le16(0), le16(0), le16(fw), le16(fh), [0]);
const riff = (chunk: Uint8Array) => bytes('RIFF', le32(4 + chunk.length), 'WEBP', chunk);
const bmp = (w: number, h: number) => bytes('BM', le32(0), le32(0), le32(54), le32(40), le32(w >>> 0), le32(h >>> 0), new Array(28).fill(0));
const ico = (inside: Uint8Array) => bytes([0, 0, 1, 0], le16(1), [16, 16], new Array(6).fill(0), le32(inside.length), le32(22), inside);
const box = (type: string, body: Uint8Array) => bytes(be32(8 + body.length), type, body);
const avif = (w: number, h: number) =>
  bytes(
    box('ftyp', bytes('mif1', be32(0), 'mif1avif')),
    box('meta', bytes([0, 0, 0, 0], box('iprp', box('ipco', bytes(box('ispe', bytes([0, 0, 0, 0], be32(64), be32(64))), box('ispe', bytes([0, 0, 0, 0], be32(w), be32(h)))))))),
  );

describe('rasterSize', () => {
  it.each([
    { name: "a PNG's header", data: png(20000, 20000), expected: { format: 'png', width: 20000, height: 20000 } },
    { name: 'a PNG cut short after its signature', data: bytes('\x89PNG\r\n\x1a\n'), expected: { format: 'png', width: 0, height: 0 } },
    { name: "a JPEG's frame, not its EXIF thumbnail's", data: jpeg(7016, 9921), expected: { format: 'jpeg', width: 7016, height: 9921 } },
    { name: 'a progressive JPEG', data: jpeg(640, 480, 0xc2), expected: { format: 'jpeg', width: 640, height: 480 } },
    { name: 'a JPEG cut short inside its frame header', data: jpeg(640, 480).subarray(0, 34), expected: { format: 'jpeg', width: 0, height: 0 } },
    { name: 'a GIF whose first frame is larger than its screen', data: gif(1, 1, 30000, 20000), expected: { format: 'gif', width: 30000, height: 20000 } },
    { name: "a GIF's screen", data: gif(300, 200, 10, 10), expected: { format: 'gif', width: 300, height: 200 } },
    { name: "an extended WebP's canvas", data: riff(bytes('VP8X', le32(10), [0, 0, 0, 0], le24(19999), le24(9999))), expected: { format: 'webp', width: 20000, height: 10000 } },
    { name: 'a lossy WebP', data: riff(bytes('VP8 ', le32(10), [0, 0, 0, 0x9d, 1, 0x2a], le16(16383), le16(300))), expected: { format: 'webp', width: 16383, height: 300 } },
    { name: 'a lossless WebP', data: riff(bytes('VP8L', le32(5), [0x2f], le32(16383 + 99 * 16384))), expected: { format: 'webp', width: 16384, height: 100 } },
    { name: 'a bitmap drawn top-down', data: bmp(20000, -20000), expected: { format: 'bmp', width: 20000, height: 20000 } },
    { name: 'an icon whose entry says 16 × 16 holding a 20000² PNG', data: ico(png(20000, 20000)), expected: { format: 'ico', width: 20000, height: 20000 } },
    { name: "an AVIF's largest spatial extent", data: avif(30000, 20000), expected: { format: 'avif', width: 30000, height: 20000 } },
    { name: 'a PDF', data: bytes('%PDF-1.4\n'), expected: null },
  ])('$name', ({ data, expected }) => {
    expect(rasterSize(data)).toEqual(expected);
  });
});

const filtered = (primitives: string, uses = 1) =>
  '<svg xmlns="http://www.w3.org/2000/svg" width="16000" height="16000"><filter id="f">' +
  primitives +
  '</filter>' +
  '<rect width="100%" height="100%" filter="url(#f)"/>'.repeat(uses) +
  '</svg>';

describe('svgFilterCost', () => {
  it.each([
    { name: 'a turbulence of 1000 octaves', svg: filtered('<feTurbulence baseFrequency="0.01" numOctaves="1000"/>'), most: 1000, total: 1000 },
    { name: 'octaves written as character references', svg: filtered('<feTurbulence numOctaves="&#49;&#48;&#48;"/>'), most: 100, total: 100 },
    { name: 'a 20 × 20 convolution', svg: filtered('<feConvolveMatrix order="20"/>'), most: 400, total: 400 },
    { name: 'a drop shadow', svg: filtered('<feGaussianBlur stdDeviation="2"/><feOffset dx="2"/><feMerge><feMergeNode/></feMerge>'), most: 6, total: 6 },
    { name: 'a filter of 10 octaves used a hundred times', svg: filtered('<svg:feTurbulence numOctaves="10"/>', 100), most: 10, total: 1000 },
    { name: 'a filter nobody uses', svg: '<svg><filter id="f"><feTurbulence numOctaves="1000"/></filter></svg>', most: 0, total: 0 },
    { name: 'a filter used from a style sheet', svg: "<svg><style>.a{filter:url( '#f' )}</style><filter id=\"f\"><feTurbulence numOctaves=\"80\"/></filter></svg>", most: 80, total: 80 },
  ])('$name', ({ svg, most, total }) => {
    expect(svgFilterCost(svg)).toEqual({ most, total });
  });
});

const entities = (levels: number) => {
  let dtd = `<!ENTITY a "${'A'.repeat(50)}">`;
  for (let i = 1; i < levels; i++) dtd += `<!ENTITY ${'abcdefg'[i]} "${`&${'abcdefg'[i - 1]};`.repeat(10)}">`;
  return `<?xml version="1.0"?><!DOCTYPE svg [${dtd}]><svg xmlns="http://www.w3.org/2000/svg"><text>&${'abcdefg'[levels - 1]};</text></svg>`;
};

describe('pictureRefusal', () => {
  const side = Math.floor(Math.sqrt(PICTURE_BOUNDS.maxPixels));
  it.each([
    { name: 'a picture under the pixel bound', data: png(side, side), type: 'image/png', expected: null },
    { name: 'a picture at the pixel bound', data: png(7500, 10000), type: 'image/png', expected: null },
    { name: 'a picture one row over it', data: png(7500, 10001), type: 'image/png', expected: { reason: 'pixels', width: 7500, height: 10001 } },
    { name: 'a JPEG over it whatever its type says', data: jpeg(20000, 20000), type: 'image/png', expected: { reason: 'pixels', width: 20000, height: 20000 } },
    { name: 'bytes that hold no picture', data: bytes('not a picture'), type: 'image/png', expected: null },
  ])('$name', ({ data, type, expected }) => {
    expect(pictureRefusal(data, type)).toEqual(expected);
  });

  it.each([
    { name: 'a filter at its bound', svg: filtered('<feTurbulence numOctaves="64"/>'), expected: null },
    { name: 'a filter over its bound', svg: filtered('<feTurbulence numOctaves="65"/>'), expected: { reason: 'filters' } },
    { name: 'uses at the total bound', svg: filtered('<feTurbulence numOctaves="10"/>', 64), expected: null },
    { name: 'uses over the total bound', svg: filtered('<feTurbulence numOctaves="10"/>', 65), expected: { reason: 'filters' } },
    { name: 'a DTD declaring entities', svg: entities(6), expected: { reason: 'entities' } },
    { name: 'a DTD without entities', svg: '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "svg11.dtd"><svg/>', expected: null },
    { name: 'markup in an encoding not read', svg: 'Lo\u00a7\u0094', expected: { reason: 'unread' } },
  ])('an SVG: $name', ({ svg, expected }) => {
    expect(svgRefusal(svg)).toEqual(expected);
    expect(pictureRefusal(new TextEncoder().encode(svg), 'image/svg+xml')).toEqual(expected);
  });
});

describe('refusalFromHeaders', () => {
  const headers = (entries: Record<string, string>) => new Headers(entries);
  it.each<{ name: string; status: number; entries: Record<string, string>; expected: unknown }>([
    { name: 'a picture refused for its pixels', status: 422, entries: { 'X-Picture-Refused': 'pixels', 'X-Picture-Size': '20000x20000' }, expected: { reason: 'pixels', width: 20000, height: 20000 } },
    { name: 'an SVG refused for its entities', status: 422, entries: { 'X-Picture-Refused': 'entities' }, expected: { reason: 'entities' } },
    { name: 'an SVG refused for its filters', status: 422, entries: { 'X-Picture-Refused': 'filters' }, expected: { reason: 'filters' } },
    { name: 'a missing file', status: 404, entries: {}, expected: null },
    { name: 'an answer that names no reason', status: 422, entries: {}, expected: null },
  ])('$name', ({ status, entries, expected }) => {
    expect(refusalFromHeaders(status, headers(entries))).toEqual(expected);
  });
});

describe('dataUrlRefusal', () => {
  const base64 = (data: Uint8Array) => btoa(String.fromCharCode(...data));
  it.each([
    { name: 'a PNG past the bound in base64', url: `data:image/png;base64,${base64(png(20000, 20000))}`, expected: { reason: 'pixels', width: 20000, height: 20000 } },
    { name: 'the same with its base64 cut mid-group', url: `data:image/png;base64,${base64(png(20000, 20000)).slice(0, 45)}`, expected: { reason: 'pixels', width: 20000, height: 20000 } },
    { name: 'a JPEG past the bound, percent-encoded', url: 'data:image/jpeg,' + Array.from(jpeg(20000, 20000), (b) => '%' + b.toString(16).padStart(2, '0')).join(''), expected: { reason: 'pixels', width: 20000, height: 20000 } },
    { name: 'a PNG within it', url: `data:image/png;base64,${base64(png(100, 100))}`, expected: null },
    { name: 'a JPEG whose frame comes after 180 KB of segments', url: `data:image/jpeg;base64,${Buffer.from(paddedJpeg(20000, 20000, 3)).toString('base64')}`, expected: { reason: 'pixels', width: 20000, height: 20000 } },
    { name: 'an SVG with a costly filter', url: 'data:image/svg+xml;utf8,' + encodeURIComponent(filtered('<feTurbulence numOctaves="1000"/>')), expected: { reason: 'filters' } },
    { name: 'no data address', url: 'https://example.com/a.png', expected: null },
  ])('$name', ({ url, expected }) => {
    expect(dataUrlRefusal(url)).toEqual(expected);
  });
});

describe('refusalFromAttribute', () => {
  it.each([
    { text: '{"reason":"pixels","width":20000,"height":10000}', expected: { reason: 'pixels', width: 20000, height: 10000 } },
    { text: '{"reason":"entities"}', expected: { reason: 'entities' } },
    { text: '{"reason":"other"}', expected: null },
    { text: 'not json', expected: null },
    { text: null, expected: null },
  ])('reads $text', ({ text, expected }) => {
    expect(refusalFromAttribute(text)).toEqual(expected);
  });
});

describe('PICTURE_BOUNDS', () => {
  it("are the native side's bounds, so that a picture is judged alike wherever it comes from", () => {
    const config = readFileSync(join(__dirname, '..', '..', 'config', 'context.cpp'), 'utf8');
    const bound = (name: string) => Number(new RegExp(`b\\.${name} = ([\\d']+);`).exec(config)?.[1].replace(/'/g, ''));
    expect({
      maxPixels: bound('max_pixels'),
      maxSvgFilterCost: bound('max_svg_filter_cost'),
      maxSvgFilterTotal: bound('max_svg_filter_total'),
    }).toEqual(PICTURE_BOUNDS);
  });
});
