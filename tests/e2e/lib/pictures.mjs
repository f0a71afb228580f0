// Pictures that ask the web view for a great deal, made in the test: SVG text
// whose entities unfold, an SVG filter that costs seconds, and PNG files whose
// header declares a huge canvas (the header alone, or the whole picture
// streamed through the compressor, all one colour).
import { createWriteStream } from 'node:fs';
import { createDeflate, crc32, deflateSync } from 'node:zlib';

/**
 * An SVG whose DTD declares `levels` entities, the first 50 letters long and
 * each next one ten references to the one before; the last is used once in a
 * text element, so it unfolds to 50 × 10^(levels - 1) letters.
 */
export function entitySvg(levels = 6) {
  const names = 'abcdefghijklmnopqrstuvwxyz';
  let dtd = `<!ENTITY a "${'A'.repeat(50)}">`;
  for (let i = 1; i < levels; i++) dtd += `<!ENTITY ${names[i]} "${`&${names[i - 1]};`.repeat(10)}">`;
  return (
    `<?xml version="1.0"?><!DOCTYPE svg [${dtd}]>` +
    `<svg xmlns="http://www.w3.org/2000/svg" width="400" height="100"><text y="50">&${names[levels - 1]};</text></svg>`
  );
}

/** An SVG of `size`² covered by one turbulence filter of `octaves` octaves. */
export function turbulenceSvg(octaves = 1000, size = 16000) {
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}">` +
    `<filter id="f"><feTurbulence baseFrequency="0.01" numOctaves="${octaves}"/></filter>` +
    `<rect width="100%" height="100%" filter="url(#f)"/></svg>`
  );
}

function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
  return Buffer.concat([head, data, crc]);
}

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function pngHeader(width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits per channel
  header[9] = 6; // RGBA
  return pngChunk('IHDR', header);
}

/**
 * A PNG that declares `width` × `height` RGBA pixels and carries only the
 * first row of them: its header is all a reader needs, and a few hundred
 * bytes say what a whole picture would.
 */
export function pngHead(width, height) {
  const row = Buffer.alloc(1 + Math.min(width, 1 << 16) * 4);
  return Buffer.concat([PNG_SIGNATURE, pngHeader(width, height), pngChunk('IDAT', deflateSync(row)), pngChunk('IEND', Buffer.alloc(0))]);
}

/**
 * Writes a whole `width` × `height` RGBA PNG of one colour to `path`, its
 * rows streamed through the compressor (20000² comes to about 1.5 MB).
 */
export async function writeFullPng(path, width, height, rgba = [0, 0, 0, 0]) {
  const out = createWriteStream(path);
  const opened = new Promise((resolve, reject) => {
    out.once('open', resolve);
    out.once('error', reject);
  });
  await opened;
  const write = (bytes) => (out.write(bytes) ? Promise.resolve() : new Promise((resolve) => out.once('drain', resolve)));
  await write(Buffer.concat([PNG_SIGNATURE, pngHeader(width, height)]));
  const row = Buffer.alloc(1 + width * 4);
  for (let x = 0; x < width; x++) row.set(rgba, 1 + x * 4);
  const rows = Math.max(1, Math.floor((8 << 20) / row.length));
  const block = Buffer.concat(new Array(rows).fill(row));
  const deflate = createDeflate({ level: 9, memLevel: 9 });
  const chunks = [];
  deflate.on('data', (chunk) => chunks.push(chunk));
  const ended = new Promise((resolve, reject) => {
    deflate.once('end', resolve);
    deflate.once('error', reject);
  });
  for (let left = height; left > 0; left -= rows) {
    const part = left >= rows ? block : block.subarray(0, left * row.length);
    if (!deflate.write(part)) await new Promise((resolve) => deflate.once('drain', resolve));
  }
  deflate.end();
  await ended;
  await write(pngChunk('IDAT', Buffer.concat(chunks)));
  await write(pngChunk('IEND', Buffer.alloc(0)));
  await new Promise((resolve, reject) => out.end((error) => (error ? reject(error) : resolve())));
}
