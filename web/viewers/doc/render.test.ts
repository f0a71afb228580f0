import JSZip from 'jszip';
import * as XLSX from 'xlsx';
import { describe, expect, it, vi } from 'vitest';
import { handleDocRequest } from '../../worker/docHandler';
import { DocLimitError, OFFICE_LIMITS, type DocLimit } from '../../worker/officeLimits';
import type { RenderReply } from '../../worker/protocol';
import { convertDocument, convertInPieces, decodeXmlEntities, escapeHtml, slideHtml, slidesToHtml, workbookToHtml } from './render';

// Node resolves mammoth to its file-system build, which takes no bytes; the
// web view gets its browser build, and so does this test.
vi.mock('mammoth', async () => {
  // @ts-expect-error: the browser build ships without its own declarations.
  const browserBuild = (await import('mammoth/mammoth.browser.js')) as { default: unknown };
  return { default: browserBuild.default };
});

/** A slide's XML with one paragraph per text; a text may hold several runs as an array. */
function slideXml(...paragraphs: Array<string | string[]>): string {
  const para = (runs: string | string[]) =>
    '<a:p>' + (Array.isArray(runs) ? runs : [runs]).map((run) => '<a:r><a:t>' + run + '</a:t></a:r>').join('') + '</a:p>';
  return '<p:sld><p:txBody>' + paragraphs.map(para).join('') + '</p:txBody></p:sld>';
}

async function zipBytes(entries: Record<string, string>): Promise<ArrayBuffer> {
  const zip = new JSZip();
  for (const [name, text] of Object.entries(entries)) zip.file(name, text);
  return zip.generateAsync({ type: 'arraybuffer' });
}

const WORD_PACKAGE = {
  '[Content_Types].xml':
    '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
  '_rels/.rels':
    '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
};

/** A Word package whose body is `bodyXml`. */
function docxBytes(bodyXml: string): Promise<ArrayBuffer> {
  return zipBytes({
    ...WORD_PACKAGE,
    'word/document.xml': `<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${bodyXml}</w:body></w:document>`,
  });
}

const wordParagraph = (text: string) => `<w:p><w:r><w:t>${text}</w:t></w:r></w:p>`;

/** The start tags in all the parts of a package, as a reader of its XML counts them. */
async function startTags(bytes: ArrayBuffer): Promise<number> {
  const zip = await JSZip.loadAsync(bytes);
  let count = 0;
  for (const file of Object.values(zip.files)) {
    if (!file.dir) count += ((await file.async('string')).match(/<[A-Za-z_]/g) ?? []).length;
  }
  return count;
}

function workbookBytes(sheets: Record<string, XLSX.WorkSheet>, bookType: 'xlsx' | 'biff8' = 'xlsx'): ArrayBuffer {
  const book = XLSX.utils.book_new();
  for (const [name, sheet] of Object.entries(sheets)) XLSX.utils.book_append_sheet(book, sheet, name);
  return XLSX.write(book, { type: 'array', bookType }) as ArrayBuffer;
}

describe('escapeHtml and decodeXmlEntities', () => {
  it('escapes the four characters and leaves the apostrophe', () => {
    expect(escapeHtml(`<a href="x">&'</a>`)).toBe('&lt;a href=&quot;x&quot;&gt;&amp;\'&lt;/a&gt;');
  });

  it.each([
    { input: '&amp;lt;', expected: '&lt;' },
    { input: '&#65;', expected: 'A' },
    { input: '&#x41;', expected: '&#x41;' },
    { input: '&lt;b&gt; &quot;q&quot; &apos;a&apos;', expected: '<b> "q" \'a\'' },
    { input: '&nbsp;', expected: '&nbsp;' },
    // the highest code point, then one beyond it and a number beyond any: those stay as written
    { input: '&#1114111;', expected: String.fromCodePoint(0x10ffff) },
    { input: 'a&#1114112;b', expected: 'a&#1114112;b' },
    { input: '&#99999999999999999999999;', expected: '&#99999999999999999999999;' },
  ])('decodes $input as $expected', ({ input, expected }) => {
    expect(decodeXmlEntities(input)).toBe(expected);
  });

  it('keeps a presentation whose slide holds a reference beyond Unicode, showing the reference as written', async () => {
    const bytes = await zipBytes({ 'ppt/slides/slide1.xml': slideXml('Title &#1114112; &#65;'), 'ppt/slides/slide2.xml': slideXml('Next') });
    expect(await slidesToHtml(bytes)).toBe('<h2>第 1 页</h2><h3>Title &amp;#1114112; A</h3><h2>第 2 页</h2><h3>Next</h3>');
  });
});

describe('the bounds of a conversion', () => {
  const slides = (count: number) =>
    Object.fromEntries(Array.from({ length: count }, (_, i) => [`ppt/slides/slide${i + 1}.xml`, slideXml(`Slide ${i + 1}`, 'text')]));
  const grid = (rows: number, cols: number) => XLSX.utils.aoa_to_sheet(Array.from({ length: rows }, (_, r) => Array.from({ length: cols }, (_, c) => r * cols + c)));
  // Each document with the count it has of the bounded thing.
  const documents: Array<{ limit: DocLimit; ext: string; make: () => Promise<{ bytes: () => Promise<ArrayBuffer>; count: number }> }> = [
    { limit: 'partBytes', ext: 'pptx', make: async () => ({ bytes: () => zipBytes({ 'ppt/slides/slide1.xml': slideXml('a', 'b') }), count: slideXml('a', 'b').length }) },
    { limit: 'packageBytes', ext: 'pptx', make: async () => ({ bytes: () => zipBytes(slides(2)), count: Object.values(slides(2)).join('').length }) },
    { limit: 'slides', ext: 'pptx', make: async () => ({ bytes: () => zipBytes(slides(3)), count: 3 }) },
    { limit: 'paragraphs', ext: 'pptx', make: async () => ({ bytes: () => zipBytes(slides(2)), count: 4 }) },
    { limit: 'paragraphs', ext: 'docx', make: async () => ({ bytes: () => docxBytes(['a', 'b', 'c', 'd', 'e'].map(wordParagraph).join('')), count: 5 }) },
    { limit: 'elements', ext: 'docx', make: async () => ({ bytes: () => docxBytes(wordParagraph('a')), count: await startTags(await docxBytes(wordParagraph('a'))) }) },
    { limit: 'workbookElements', ext: 'xlsx', make: async () => ({ bytes: async () => workbookBytes({ S: grid(2, 2) }), count: await startTags(workbookBytes({ S: grid(2, 2) })) }) },
    { limit: 'sheets', ext: 'xlsx', make: async () => ({ bytes: async () => workbookBytes({ A: grid(1, 1), B: grid(1, 1), C: grid(1, 1) }), count: 3 }) },
    { limit: 'sheets', ext: 'xls', make: async () => ({ bytes: async () => workbookBytes({ A: grid(1, 1), B: grid(1, 1), C: grid(1, 1) }, 'biff8'), count: 3 }) },
    {
      limit: 'htmlChars',
      ext: 'pptx',
      make: async () => ({ bytes: () => zipBytes(slides(2)), count: (await convertDocument(await zipBytes(slides(2)), 'pptx')).length }),
    },
  ];
  const cases = documents.flatMap((doc) => [
    { ...doc, where: 'just under', beyond: -1 },
    { ...doc, where: 'at', beyond: 0 },
    { ...doc, where: 'just over', beyond: 1 },
  ]);

  it.each(cases)('a .$ext document $where its bound of $limit', async ({ limit, ext, make, beyond }) => {
    const { bytes, count } = await make();
    const bound = count - beyond;
    const converting = convertDocument(await bytes(), ext, { ...OFFICE_LIMITS, [limit]: bound });
    if (beyond > 0) await expect(converting).rejects.toEqual(new DocLimitError(limit, bound));
    else expect(await converting).toMatch(/^<(h2|p|table)>/);
  });
});

describe('the bounds a conversion cuts to instead of refusing', () => {
  const grid = (rows: number, cols: number) => XLSX.utils.aoa_to_sheet(Array.from({ length: rows }, (_, r) => Array.from({ length: cols }, (_, c) => r * cols + c)));
  const table = (rows: number) =>
    '<w:tbl><w:tblPr/>' + Array.from({ length: rows }, (_, r) => '<w:tr><w:trPr/>' + ['x', 'y', 'z'].map((c) => '<w:tc><w:tcPr/>' + wordParagraph(`${c}${r}`) + '</w:tc>').join('') + '</w:tr>').join('') + '</w:tbl>';

  it.each([
    ['zh', '… 表格共 3 行，为保持流畅仅显示前 2 行', '… 表格共 2 行，为保持流畅仅显示前 0 行'],
    ['en', '… 3 rows in table; showing first 2 for smoothness', '… 2 rows in table; showing first 0 for smoothness'],
  ] as const)('shows the first rows of a Word table beyond the table cells, with the note (%s); a later table gives only its note', async (lang, first, second) => {
    const bytes = await docxBytes(wordParagraph('before') + table(3) + wordParagraph('between') + table(2) + wordParagraph('after'));
    const html = await convertDocument(bytes, 'docx', { ...OFFICE_LIMITS, tableCells: 7 }, lang);
    expect(html.match(/<tr>/g)).toHaveLength(2);
    expect(html).toContain('<td><p>z1</p></td></tr></table><p>' + first + '</p><p>between</p><p>' + second + '</p><p>after</p>');
    expect(html).not.toContain('x2');
    // Within the bound, the same tables are whole and noted nowhere.
    const whole = await convertDocument(bytes, 'docx', { ...OFFICE_LIMITS, tableCells: 15 }, lang);
    expect(whole.match(/<tr>/g)).toHaveLength(5);
    expect(whole).not.toContain('…');
  });

  it.each([
    { ext: 'xlsx', bookType: 'xlsx' as const },
    { ext: 'xls', bookType: 'biff8' as const },
  ])('shares the cells shown out over the sheets in order, each cut noting its extent (.$ext)', async ({ bookType }) => {
    const bytes = workbookBytes({ A: grid(3, 4), B: grid(2, 2), C: grid(1, 1) }, bookType);
    // A shows its 12 cells, B the first row it has room for, C none.
    const html = await workbookToHtml(bytes, { ...OFFICE_LIMITS, cellsShown: 14 });
    expect(html).toBe(
      '<h2>A</h2><table><tbody>' +
        [0, 1, 2].map((r) => '<tr>' + [0, 1, 2, 3].map((c) => `<td>${r * 4 + c}</td>`).join('') + '</tr>').join('') +
        '</tbody></table><h2>B</h2><p>（数据量较大，仅显示前 1 行 × 2 列，完整范围 2 行 × 2 列）</p><table><tbody><tr><td>0</td><td>1</td></tr></tbody></table>' +
        '<h2>C</h2><p>（数据量较大，仅显示前 0 行 × 1 列，完整范围 1 行 × 1 列）</p><table><tbody></tbody></table>',
    );
  });

  it('reads the sheets of a package only to the cells read, in their order, noting each cut', async () => {
    const html = await workbookToHtml(workbookBytes({ A: grid(1, 3), B: grid(3, 2) }), { ...OFFICE_LIMITS, cellsRead: 7 });
    expect(html).toBe(
      '<h2>A</h2><table><tbody><tr><td>0</td><td>1</td><td>2</td></tr></tbody></table>' +
        '<h2>B</h2><p>（数据量较大，仅显示前 2 行 × 2 列，完整范围 3 行 × 2 列）</p><table><tbody><tr><td>0</td><td>1</td></tr><tr><td>2</td><td>3</td></tr></tbody></table>',
    );
  });

  it('shows the first 1,000 rows of a long sheet of text, reading no more of it, with its whole extent', async () => {
    const rows = Array.from({ length: 3000 }, (_, r) => [`name ${r}`, `town ${r}`, r]);
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), 'People');
    // Its texts in the shared strings, as spreadsheet programs write them.
    const bytes = XLSX.write(book, { type: 'array', bookType: 'xlsx', bookSST: true }) as ArrayBuffer;
    expect((await JSZip.loadAsync(bytes)).file('xl/sharedStrings.xml')).not.toBeNull();
    // Read whole, the sheet and its strings would pass this many elements.
    const elements = 12_000;
    expect(await startTags(bytes)).toBeGreaterThan(elements);
    const html = await workbookToHtml(bytes, { ...OFFICE_LIMITS, workbookElements: elements });
    expect(html).toContain('<h2>People</h2><p>（数据量较大，仅显示前 1000 行 × 3 列，完整范围 3000 行 × 3 列）</p>');
    expect(html.match(/<tr>/g)).toHaveLength(1000);
    expect(html).toContain('<tr><td>name 999</td><td>town 999</td><td>999</td></tr></tbody>');
  });
});

describe('slidesToHtml', () => {
  it('orders slides by the number in their names and heads them with it as written', async () => {
    const bytes = await zipBytes({
      'ppt/slides/slide10.xml': slideXml('Ten'),
      'ppt/slides/slide2.xml': slideXml('Two'),
      'ppt/slides/_rels/slide1.xml.rels': '<Relationships/>',
      'ppt/slides/slide1.xml': slideXml('One'),
      'ppt/slides/slide02.xml': slideXml('Zero two'),
    });
    const html = await slidesToHtml(bytes);
    expect([...html.matchAll(/<h2>([^<]*)<\/h2>/g)].map((m) => m[1])).toEqual(['第 1 页', '第 2 页', '第 02 页', '第 10 页']);
  });

  it.each([
    { name: 'the first paragraph is the heading, the others paragraphs', xml: slideXml('Title', ['a', 'b'], 'c'), expected: '<h2>第 3 页</h2><h3>Title</h3><p>ab</p><p>c</p>' },
    { name: 'a slide with only white space gets its note', xml: slideXml('   '), expected: '<h2>第 3 页</h2><p>（本页无文本，可能为图片 / 图形页）</p>' },
    { name: 'a run with attributes gives no text', xml: '<a:p><a:t xml:space="preserve">hidden</a:t></a:p>' + slideXml('shown'), expected: '<h2>第 3 页</h2><h3>shown</h3>' },
    { name: 'text is decoded, then escaped', xml: slideXml('&amp;lt;b&gt; &#65; &#x41;'), expected: '<h2>第 3 页</h2><h3>&amp;lt;b&gt; A &amp;#x41;</h3>' },
  ])('$name', ({ xml, expected }) => {
    expect(slideHtml('3', xml)).toBe(expected);
  });

  it('gives its note for a presentation without slides', async () => {
    expect(await slidesToHtml(await zipBytes({ 'ppt/presentation.xml': '<p/>' }))).toBe('<p>（未找到幻灯片文本）</p>');
  });
});

describe('workbookToHtml', () => {
  it('counts a sheet from A1 to its last cell: only C5 gives 5 rows of 3 cells, no note', async () => {
    const sheet: XLSX.WorkSheet = { C5: { t: 's', v: 'x' }, '!ref': 'C5:C5' };
    const html = await workbookToHtml(workbookBytes({ Only: sheet }));
    expect(html).toBe('<h2>Only</h2><table><tbody>' + '<tr><td></td><td></td><td></td></tr>'.repeat(4) + '<tr><td></td><td></td><td>x</td></tr></tbody></table>');
  });

  it('cuts a sheet of 1500 × 10 to 1000 rows with its note', async () => {
    const rows = Array.from({ length: 1500 }, (_, r) => Array.from({ length: 10 }, (_, c) => r * 10 + c));
    const html = await workbookToHtml(workbookBytes({ Big: XLSX.utils.aoa_to_sheet(rows) }));
    expect(html).toContain('<h2>Big</h2><p>（数据量较大，仅显示前 1000 行 × 10 列，完整范围 1500 行 × 10 列）</p><table>');
    expect(html.match(/<tr>/g)).toHaveLength(1000);
    expect(html).toContain('<td>9999</td></tr></tbody>');
  });

  it('escapes sheet names and cells, and notes an empty sheet, in the workbook order (.xls too)', async () => {
    const sheets = { 'A<&B': XLSX.utils.aoa_to_sheet([['<img src=x onerror=alert(1)>']]), Empty: XLSX.utils.aoa_to_sheet([]) };
    for (const bookType of ['xlsx', 'biff8'] as const) {
      expect(await workbookToHtml(workbookBytes(sheets, bookType))).toBe(
        '<h2>A&lt;&amp;B</h2><table><tbody><tr><td>&lt;img src=x onerror=alert(1)&gt;</td></tr></tbody></table><h2>Empty</h2><p>（空工作表）</p>',
      );
    }
  });
});

/** A Word package showing one picture (`picture`, named image1.png), described as "a map". */
async function docxWithPicture(picture: Uint8Array): Promise<ArrayBuffer> {
  const zip = new JSZip();
  zip.file(
    '[Content_Types].xml',
    '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
  );
  zip.file('_rels/.rels', WORD_PACKAGE['_rels/.rels']);
  zip.file(
    'word/_rels/document.xml.rels',
    '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image1.png"/></Relationships>',
  );
  zip.file(
    'word/document.xml',
    '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">' +
      '<w:body><w:p><w:r><w:drawing><wp:inline><wp:docPr id="1" name="Picture 1" descr="a map"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill><a:blip r:embed="rId5"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p></w:body></w:document>',
  );
  zip.file('word/media/image1.png', picture);
  return zip.generateAsync({ type: 'arraybuffer' });
}

/** The signature and header chunk of a PNG of `width` × `height` (all a reader of its size needs). */
function pngHead(width: number, height: number): Uint8Array {
  const bytes = new Uint8Array(33);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  new DataView(bytes.buffer).setUint32(16, width);
  new DataView(bytes.buffer).setUint32(20, height);
  bytes.set([8, 6, 0, 0, 0], 24);
  return bytes;
}

describe('Word pictures', () => {
  it.each([
    { name: 'a picture within the pixel bound comes as a data address', picture: pngHead(7500, 10000), expected: /^<p><img alt="a map" src="data:image\/png;base64,iVBORw0KGgo[^"]*" \/><\/p>$/ },
    {
      name: 'a picture past it comes without a source, with its refusal',
      picture: pngHead(20000, 20000),
      expected: /^<p><img alt="a map" src="" data-picture-refused="\{&quot;reason&quot;:&quot;pixels&quot;,&quot;width&quot;:20000,&quot;height&quot;:20000\}" \/><\/p>$/,
    },
  ])('$name', async ({ picture, expected }) => {
    expect(await convertDocument(await docxWithPicture(picture), 'docx')).toMatch(expected);
  });
});

describe('convertDocument', () => {
  it('converts a Word document with mammoth', async () => {
    const bytes = await zipBytes({
      '[Content_Types].xml':
        '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
      '_rels/.rels':
        '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
      'word/document.xml':
        '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>Hello &amp; welcome</w:t></w:r></w:p></w:body></w:document>',
    });
    expect(await convertDocument(bytes, 'docx')).toBe('<p>Hello &amp; welcome</p>');
  });

  it('answers a package that is no document with the escaped error paragraph', async () => {
    const reply = await new Promise<RenderReply>((resolve) => {
      const bytes = new TextEncoder().encode('<script>not a zip</script>').buffer;
      handleDocRequest({ id: 0, kind: 'doc', contentBuffer: bytes, docExt: 'pptx', uiLang: 'en' }, resolve, convertInPieces);
    });
    expect(reply.html).toBe(`<p class="render-error">Document conversion failed: The file's contents are not a PowerPoint presentation (.pptx)</p>`);
  });

  it.each([
    { name: 'a workbook, a sheet at a time in its order', ext: 'xlsx', make: async () => workbookBytes({ First: XLSX.utils.aoa_to_sheet([[1]]), Second: XLSX.utils.aoa_to_sheet([[2]]), Third: XLSX.utils.aoa_to_sheet([]) }), pieces: 3, first: '<h2>First</h2>' },
    { name: 'a presentation, its first slide alone first', ext: 'pptx', make: () => zipBytes({ 'ppt/slides/slide1.xml': slideXml('One'), 'ppt/slides/slide2.xml': slideXml('Two'), 'ppt/slides/slide3.xml': slideXml('Three') }), pieces: 2, first: '<h2>第 1 页</h2><h3>One</h3>' },
    { name: 'a Word document, whole', ext: 'docx', make: () => docxBytes(wordParagraph('a') + wordParagraph('b')), pieces: 1, first: '<p>a</p><p>b</p>' },
  ])('converts $name, each piece going out as soon as it is made', async ({ ext, make, pieces, first }) => {
    const bytes = await make();
    const replies: RenderReply[] = [];
    await new Promise<void>((resolve) =>
      handleDocRequest({ id: 4, kind: 'doc', contentBuffer: bytes.slice(0), docExt: ext, uiLang: 'zh' }, (reply) => {
        replies.push(reply);
        if (!reply.more) resolve();
      }, convertInPieces),
    );
    expect(replies.map((reply) => reply.more ?? false)).toEqual([...Array(pieces).fill(true), false]);
    expect(replies[0].html.startsWith(first)).toBe(true);
    expect(replies.map((reply) => reply.html).join('')).toBe(await convertDocument(bytes, ext));
  });
});

describe('bytes that are not a document of the kind their extension names', () => {
  /** `length` bytes of a fixed pseudo-random sequence (xorshift). */
  function randomBytes(length: number, seed = 0x2545f491): ArrayBuffer {
    const out = new Uint8Array(length);
    let x = seed;
    for (let i = 0; i < length; i++) {
      x ^= x << 13;
      x ^= x >>> 17;
      x ^= x << 5;
      out[i] = x & 0xff;
    }
    return out.buffer;
  }
  const text = (value: string) => new TextEncoder().encode(value).buffer as ArrayBuffer;
  const sheet = () => workbookBytes({ S: XLSX.utils.aoa_to_sheet([['a', 1]]) });
  const written = (bookType: XLSX.BookType) => {
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['a', 1]]), 'S');
    const out = XLSX.write(book, { type: 'array', bookType }) as ArrayBuffer | string;
    return typeof out === 'string' ? text(out) : out;
  };

  function convert(bytes: ArrayBuffer, docExt: string, uiLang: 'zh' | 'en'): Promise<string> {
    return new Promise((resolve) => {
      let html = '';
      handleDocRequest({ id: 0, kind: 'doc', contentBuffer: bytes.slice(0), docExt, uiLang }, (reply) => {
        html = reply.replaces ? reply.html : html + reply.html;
        if (!reply.more) resolve(html);
      }, convertInPieces);
    });
  }

  // [what, extension, the kind named in English, bytes]
  it.each<[string, string, string, () => Promise<ArrayBuffer> | ArrayBuffer]>([
    ['random bytes', 'xlsx', 'an Excel workbook', () => randomBytes(4096)],
    ['random bytes', 'xls', 'an Excel workbook', () => randomBytes(4096)],
    ['random bytes', 'docx', 'a Word document', () => randomBytes(4096)],
    ['random bytes', 'pptx', 'a PowerPoint presentation', () => randomBytes(4096)],
    ['an empty file', 'xls', 'an Excel workbook', () => new ArrayBuffer(0)],
    ['a ZIP of other files', 'xlsx', 'an Excel workbook', () => zipBytes({ 'notes/a.txt': 'hello' })],
    ['a ZIP of other files', 'xls', 'an Excel workbook', () => zipBytes({ 'notes/a.txt': 'hello' })],
    ['a ZIP of other files', 'pptx', 'a PowerPoint presentation', () => zipBytes({ 'notes/a.txt': 'hello' })],
    ['a Word document', 'xlsx', 'an Excel workbook', () => docxBytes(wordParagraph('a'))],
    ['a workbook', 'docx', 'a Word document', () => sheet()],
    ['a workbook', 'pptx', 'a PowerPoint presentation', () => sheet()],
    ['a legacy binary workbook', 'docx', 'a Word document', () => workbookBytes({ S: XLSX.utils.aoa_to_sheet([[1]]) }, 'biff8')],
    ['text', 'xlsx', 'an Excel workbook', () => text('a,b\n1,2\n')],
  ])('%s named .%s fails with the failure text naming its kind', async (_what, docExt, kind, bytes) => {
    const data = await bytes();
    expect(await convert(data, docExt, 'en')).toBe(`<p class="render-error">Document conversion failed: The file's contents are not ${kind} (.${docExt})</p>`);
    const zh: Record<string, string> = { docx: 'Word 文档', xlsx: 'Excel 工作簿', xls: 'Excel 工作簿', pptx: 'PowerPoint 演示文稿' };
    expect(await convert(data, docExt, 'zh')).toBe(`<p class="render-error">文档转换失败: 文件内容不是 ${zh[docExt]}（.${docExt}）</p>`);
  });

  const table = '<table><tbody><tr><td>a</td><td>1</td></tr></tbody></table>';
  // [what, extension, the HTML it converts to, bytes]
  it.each<[string, string, string | RegExp, () => Promise<ArrayBuffer> | ArrayBuffer]>([
    ['a workbook package', 'xlsx', '<h2>S</h2>' + table, () => sheet()],
    ['a workbook package under the old name', 'xls', '<h2>S</h2>' + table, () => sheet()],
    ['a legacy binary workbook', 'xls', '<h2>S</h2>' + table, () => written('biff8')],
    ['a legacy binary workbook under the new name', 'xlsx', '<h2>S</h2>' + table, () => written('biff8')],
    ['an Excel 2 workbook (no sheet names)', 'xls', '<h2>Sheet1</h2>' + table, () => written('biff2')],
    ['a SpreadsheetML workbook', 'xls', '<h2>S</h2>' + table, () => written('xlml')],
    ['an HTML table', 'xls', '<h2>Sheet1</h2>' + table, () => text('<html><body><table><tr><td>a</td><td>1</td></tr></table></body></html>')],
    ['tab-separated text in a legacy encoding', 'xls', /^<h2>Sheet1<\/h2><table><tbody><tr><td>a<\/td><td>1<\/td><\/tr>/, () => new Uint8Array([0x61, 0x09, 0x31, 0x0a, 0xc4, 0xe3, 0x09, 0x32, 0x0a]).buffer],
    ['Unicode text', 'xls', '<h2>Sheet1</h2>' + table, () => written('txt')],
    ['a Word document whose relations name its main part', 'docx', '<p>moved</p>', () => zipBytes({
      ...WORD_PACKAGE,
      '_rels/.rels': WORD_PACKAGE['_rels/.rels'].replace('Target="word/document.xml"', "Target='/word/main.xml'"),
      'word/main.xml': '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>moved</w:t></w:r></w:p></w:body></w:document>',
    })],
    ['a presentation of slides alone', 'pptx', '<h2>第 1 页</h2><h3>One</h3>', () => zipBytes({ 'ppt/slides/slide1.xml': slideXml('One') })],
  ])('%s named .%s still converts', async (_what, docExt, html, bytes) => {
    const converted = await convert(await bytes(), docExt, 'en');
    if (typeof html === 'string') expect(converted).toBe(html);
    else expect(converted).toMatch(html);
  });
});
