// Small PDF files written from scratch: pages of text in a standard font, a
// document locked with a password nobody knows, and one whose embedded font
// carries script.

/** Assembles numbered objects (their bodies, from 1) into a PDF with its cross-reference table. */
function assemble(bodies, trailerExtra = '') {
  let out = '%PDF-1.4\n%\xe2\xe3\xcf\xd3\n';
  const offsets = [];
  bodies.forEach((body, i) => {
    offsets.push(Buffer.byteLength(out, 'latin1'));
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out, 'latin1');
  out += `xref\n0 ${bodies.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) out += `${String(offset).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${bodies.length + 1} /Root 1 0 R ${trailerExtra}>>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

const escapeText = (text) => text.replace(/[\\()]/g, (c) => '\\' + c);

/**
 * A PDF of `pages` A4 pages; page i (from 1) shows the lines `lineOf(i)`
 * (an array of texts) in Helvetica from the top.
 */
export function textPdf(pages, lineOf = (i) => [`Page ${i} of ${pages}`]) {
  const bodies = ['<< /Type /Catalog /Pages 2 0 R >>', '', '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  const kids = [];
  for (let i = 1; i <= pages; i++) {
    const lines = lineOf(i);
    const stream =
      'BT /F1 18 Tf 20 TL 72 770 Td ' + lines.map((line) => `(${escapeText(line)}) Tj T*`).join(' ') + ' ET';
    bodies.push(`<< /Length ${Buffer.byteLength(stream, 'latin1')} >>\nstream\n${stream}\nendstream`);
    const contents = bodies.length;
    bodies.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ${contents} 0 R >>`);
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
