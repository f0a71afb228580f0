// Small PDF files written from scratch: pages of text in a standard font, and
// a document locked with a password nobody knows.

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
