// Small office documents written from scratch: a Word package, a slide
// package and workbooks.
import JSZip from 'jszip';
import * as XLSX from 'xlsx';

/** A ZIP package of the given entries (name to text) as bytes. */
export function zip(entries) {
  const z = new JSZip();
  for (const [name, text] of Object.entries(entries)) z.file(name, text);
  return z.generateAsync({ type: 'nodebuffer' });
}

const escapeXml = (text) => text.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[c]);

/** A Word paragraph, in the named paragraph style when one is given ("Heading2"). */
export const wordParagraph = (text, style) =>
  `<w:p>${style ? `<w:pPr><w:pStyle w:val="${style}"/></w:pPr>` : ''}<w:r><w:t>${escapeXml(text)}</w:t></w:r></w:p>`;

/** A .docx package whose body is the given paragraphs' XML. */
export function docx(bodyXml) {
  return zip({
    '[Content_Types].xml':
      '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    '_rels/.rels':
      '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    'word/document.xml': `<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${bodyXml}</w:body></w:document>`,
  });
}

/** A slide's XML with one paragraph per text. */
export const slideXml = (...texts) =>
  `<p:sld><p:txBody>${texts.map((t) => `<a:p><a:r><a:t>${escapeXml(t)}</a:t></a:r></a:p>`).join('')}</p:txBody></p:sld>`;

/** A .pptx package of the given slides (entry number to XML). */
export function pptx(slides) {
  return zip(Object.fromEntries(Object.entries(slides).map(([n, xml]) => [`ppt/slides/slide${n}.xml`, xml])));
}

/** A workbook of the given sheets (name to rows of values), as .xlsx or .xls ("biff8") bytes. */
export function workbook(sheets, bookType = 'xlsx') {
  const book = XLSX.utils.book_new();
  for (const [name, rows] of Object.entries(sheets)) XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), name);
  return XLSX.write(book, { type: 'buffer', bookType });
}
