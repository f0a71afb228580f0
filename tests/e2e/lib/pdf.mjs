// Small PDF files written from scratch: pages of text in a standard font, a
// document locked with a password nobody knows, one whose embedded font
// carries script, and small files that ask for a great deal when drawn (a long
// content stream, a huge picture, forms that draw each other many times over).
import { createDeflate, deflateSync } from 'node:zlib';

/**
 * Assembles numbered objects (their bodies, from 1; text or bytes) into a PDF
 * with its cross-reference table.
 */
function assemble(bodies, trailerExtra = '') {
  const parts = [Buffer.from('%PDF-1.4\n%\xe2\xe3\xcf\xd3\n', 'latin1')];
  let length = parts[0].length;
  const offsets = [];
  bodies.forEach((body, i) => {
    offsets.push(length);
    const bytes = Buffer.concat([
      Buffer.from(`${i + 1} 0 obj\n`, 'latin1'),
      Buffer.isBuffer(body) ? body : Buffer.from(body, 'latin1'),
      Buffer.from('\nendobj\n', 'latin1'),
    ]);
    parts.push(bytes);
    length += bytes.length;
  });
  let tail = `xref\n0 ${bodies.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) tail += `${String(offset).padStart(10, '0')} 00000 n \n`;
  tail += `trailer\n<< /Size ${bodies.length + 1} /Root 1 0 R ${trailerExtra}>>\nstartxref\n${length}\n%%EOF\n`;
  parts.push(Buffer.from(tail, 'latin1'));
  return Buffer.concat(parts);
}

/** A stream object: its dictionary entries (the length added) and its bytes. */
function streamObject(entries, bytes) {
  const data = Buffer.isBuffer(bytes) ? bytes : Buffer.from(bytes, 'latin1');
  return Buffer.concat([Buffer.from(`<< ${entries} /Length ${data.length} >>\nstream\n`, 'latin1'), data, Buffer.from('\nendstream', 'latin1')]);
}

/** A one-page A4 PDF drawing `content` with `resources`; `more` are objects from number 5 on. */
function onePage(content, resources = '', more = []) {
  return assemble([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << ${resources} >> /Contents 4 0 R >>`,
    streamObject('', content),
    ...more,
  ]);
}

const escapeText = (text) => text.replace(/[\\()]/g, (c) => '\\' + c);

/**
 * A PDF of `pages` pages, A4 unless `sizeOf(i)` gives another [width, height]
 * in points; page i (from 1) shows the lines `lineOf(i)` (an array of texts)
 * in Helvetica from its top left corner.
 */
export function textPdf(pages, lineOf = (i) => [`Page ${i} of ${pages}`], sizeOf = () => [595, 842]) {
  const bodies = ['<< /Type /Catalog /Pages 2 0 R >>', '', '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  const kids = [];
  for (let i = 1; i <= pages; i++) {
    const lines = lineOf(i);
    const [width, height] = sizeOf(i);
    const stream =
      `BT /F1 18 Tf 20 TL 72 ${height - 72} Td ` + lines.map((line) => `(${escapeText(line)}) Tj T*`).join(' ') + ' ET';
    bodies.push(`<< /Length ${Buffer.byteLength(stream, 'latin1')} >>\nstream\n${stream}\nendstream`);
    const contents = bodies.length;
    bodies.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}] /Resources << /Font << /F1 3 0 R >> >> /Contents ${contents} 0 R >>`);
    kids.push(`${bodies.length} 0 R`);
  }
  bodies[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages} >>`;
  return assemble(bodies);
}

/** A one-page PDF under the standard security handler whose password is not the empty one. */
export function lockedPdf() {
  const hex = (byte) => `<${byte.repeat(32)}>`;
  const bodies = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>',
    `<< /Filter /Standard /V 1 /R 2 /O ${hex('5a')} /U ${hex('a7')} /P -4 >>`,
  ];
  return assemble(bodies, `/Encrypt 4 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] `);
}

/** Type 1 encryption (eexec and charstring share it, with different keys), after `lead` zero bytes. */
function type1Encrypt(plain, key, lead) {
  const input = Buffer.concat([Buffer.alloc(lead), plain]);
  const out = Buffer.alloc(input.length);
  let r = key;
  for (let i = 0; i < input.length; i++) {
    out[i] = input[i] ^ (r >> 8);
    r = ((out[i] + r) * 52845 + 22719) & 0xffff;
  }
  return out;
}

const CHARSTRING_OPS = { hsbw: 13, rmoveto: 21, hlineto: 6, vlineto: 7, closepath: 9, endchar: 14 };

/** An encrypted Type 1 charstring from numbers and operator names. */
function charstring(...items) {
  const bytes = [];
  for (const item of items) {
    if (typeof item === 'string') bytes.push(CHARSTRING_OPS[item]);
    else if (item >= -107 && item <= 107) bytes.push(item + 139);
    else if (item >= 108 && item <= 1131) bytes.push(((item - 108) >> 8) + 247, (item - 108) & 0xff);
    else if (item <= -108 && item >= -1131) bytes.push(((-item - 108) >> 8) + 251, (-item - 108) & 0xff);
    else throw new Error(`charstring number out of range: ${item}`);
  }
  return type1Encrypt(Buffer.from(bytes), 4330, 4);
}

/**
 * A one-page PDF whose embedded Type 1 font (glyph "A", a filled box) has a
 * /FontMatrix in its font dictionary that ends in a string of script rather
 * than a number. A PDF library that builds glyph outlines into JavaScript
 * source would splice that string in and run `payload`; the page draws "AAA"
 * in text mode 4 (fill, then add to the clip), which makes the library build
 * those outlines.
 */
export function craftedFontPdf(payload) {
  const clear = Buffer.from(
    '%!PS-AdobeFont-1.0: Crafted 001.000\n12 dict begin\n/FontName /Crafted def\n/PaintType 0 def\n/FontType 1 def\n' +
      '/FontBBox {0 0 500 700} readonly def\n/Encoding StandardEncoding def\ncurrentfile eexec\n',
    'latin1',
  );
  const glyph = (name, bytes) => Buffer.concat([Buffer.from(`/${name} ${bytes.length} RD `, 'latin1'), bytes, Buffer.from(' ND\n', 'latin1')]);
  const secret = Buffer.concat([
    Buffer.from(
      'dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n/ND {noaccess def} executeonly def\n' +
        '/NP {noaccess put} executeonly def\n/lenIV 4 def\n/MinFeature {16 16} def\n/password 5839 def\n/BlueValues [] def\n' +
        '/Subrs 0 array\nND\n2 index /CharStrings 2 dict dup begin\n',
      'latin1',
    ),
    glyph('.notdef', charstring(0, 500, 'hsbw', 'endchar')),
    glyph('A', charstring(50, 500, 'hsbw', 0, 0, 'rmoveto', 400, 'hlineto', 600, 'vlineto', -400, 'hlineto', 'closepath', 'endchar')),
    Buffer.from('end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n', 'latin1'),
  ]);
  const program = Buffer.concat([clear, type1Encrypt(secret, 55665, 4)]).toString('latin1');
  // Spliced into "c.transform(a,b,c,d,e,f);", the string's "0)" ends the call
  // and "//" turns the leftover ");" into a comment.
  const matrix = `[0.001 0 0 0.001 0 (0\\); ${escapeText(payload)} //)]`;
  const stream = 'BT 4 Tr /F1 48 Tf 72 700 Td (AAA) Tj ET';
  return assemble([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
    `<< /Length ${Buffer.byteLength(stream, 'latin1')} >>\nstream\n${stream}\nendstream`,
    `<< /Type /Font /Subtype /Type1 /BaseFont /Crafted /FirstChar 65 /LastChar 65 /Widths [500] /FontMatrix ${matrix} /FontDescriptor 6 0 R >>`,
    '<< /Type /FontDescriptor /FontName /Crafted /Flags 32 /FontBBox [0 0 500 700] /ItalicAngle 0 /Ascent 700 /Descent 0 /CapHeight 700 /StemV 80 /FontFile 7 0 R >>',
    `<< /Length ${program.length} /Length1 ${clear.length} /Length2 ${program.length - clear.length} /Length3 0 >>\nstream\n${program}\nendstream`,
  ]);
}

/**
 * A one-page PDF whose content stream of about `bytes` bytes strokes one path
 * that zigzags across the page over and over: a few hundred thousand segments.
 */
export function longPathPdf(bytes = 1.5e6) {
  const step = '500 800 l 10 10 l ';
  return onePage('10 10 m ' + step.repeat(Math.ceil(bytes / step.length)) + 'S');
}

/**
 * A PDF of `count` A4 pages that all show one shared line of text: about 160
 * bytes a page, so 50,000 pages take 8 MB.
 */
export function manyPagesPdf(count = 50000) {
  const stream = 'BT /F1 24 Tf 72 700 Td (The same page again) Tj ET';
  const bodies = ['<< /Type /Catalog /Pages 2 0 R >>', '', '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>', `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`];
  const kids = [];
  for (let i = 0; i < count; i++) {
    bodies.push('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents 4 0 R >>');
    kids.push(`${bodies.length} 0 R`);
  }
  bodies[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${count} >>`;
  return assemble(bodies);
}

/**
 * A one-page PDF whose content stream of about `bytes` bytes is made of small
 * inline pictures (100 × 99 grey-blue pixels, Flate-compressed to a few dozen
 * bytes each): some twenty thousand of them, each 40 KB once decoded.
 */
export function inlinePicturesPdf(bytes = 1.5e6) {
  const pixels = deflateSync(Buffer.alloc(100 * 99 * 3, 0x80), { level: 9 });
  const one = Buffer.concat([Buffer.from('q 5 0 0 5 10 10 cm BI /W 100 /H 99 /CS /RGB /BPC 8 /F /Fl ID ', 'latin1'), pixels, Buffer.from(' EI Q\n', 'latin1')]);
  return onePage(Buffer.concat(new Array(Math.ceil(bytes / one.length)).fill(one)));
}

/**
 * A one-page PDF of `depth` forms in which each draws the next `fanout` times:
 * a few kilobytes that unfold into fanout^depth drawings of the last one.
 */
export function nestedFormsPdf(depth = 20, fanout = 10) {
  const forms = [];
  for (let level = 0; level < depth; level++) {
    const last = level === depth - 1;
    const resources = last ? '' : `/Resources << /XObject << /X ${6 + level} 0 R >> >>`;
    forms.push(streamObject(`/Type /XObject /Subtype /Form /BBox [0 0 595 842] ${resources}`, last ? '0 0 10 10 re f' : '/X Do '.repeat(fanout)));
  }
  return onePage('/X Do', '/XObject << /X 5 0 R >>', forms);
}

/**
 * A one-page PDF showing one picture of `width` × `height` pixels, all black,
 * with `components` colour components (1 grey, 3 RGB) of `bits` bits each; its
 * pixels are Flate-compressed, so even 30000 × 30000 RGB takes about 2.6 MB.
 */
export async function bigPicturePdf(width, height, { components = 3, bits = 8 } = {}) {
  const total = Math.ceil((width * components * bits) / 8) * height;
  const deflate = createDeflate({ level: 9, memLevel: 9 });
  const chunks = [];
  deflate.on('data', (chunk) => chunks.push(chunk));
  const ended = new Promise((resolve, reject) => {
    deflate.once('end', resolve);
    deflate.once('error', reject);
  });
  const zeros = Buffer.alloc(Math.min(total, 64 << 20));
  for (let left = total; left > 0; left -= zeros.length) {
    if (!deflate.write(left >= zeros.length ? zeros : zeros.subarray(0, left))) await new Promise((resolve) => deflate.once('drain', resolve));
  }
  deflate.end();
  await ended;
  const space = components === 3 ? '/DeviceRGB' : '/DeviceGray';
  const picture = streamObject(
    `/Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace ${space} /BitsPerComponent ${bits} /Filter /FlateDecode`,
    Buffer.concat(chunks),
  );
  return onePage('q 500 0 0 700 47 71 cm /Im Do Q', '/XObject << /Im 5 0 R >>', [picture]);
}
