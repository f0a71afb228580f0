// The conversion worker's half of office documents: Word through mammoth,
// workbooks through SheetJS, presentations by reading the slides' text out of
// the package. Each library is loaded the first time its kind is converted,
// so neither the page nor the shared render worker carries them.
//
// The texts written here (slide headings and notes) are the same in both
// interface languages.

/** The most rows and columns shown of one worksheet. */
export const MAX_SHEET_ROWS = 1000;
export const MAX_SHEET_COLS = 60;

/** Escapes text for element content and double-quoted attributes. */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"]/g, (c) => (c === '&' ? '&amp;' : c === '<' ? '&lt;' : c === '>' ? '&gt;' : '&quot;'));
}

/**
 * Decodes the entities a slide's text runs use. "&amp;" goes last, so an
 * escaped entity ("&amp;lt;") comes out as written ("&lt;") and not decoded
 * twice; hexadecimal and other named references stay as they are. A decimal
 * reference beyond Unicode throws.
 */
export function decodeXmlEntities(text: string): string {
  return text
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&#(\d+);/g, (_, code: string) => String.fromCodePoint(Number(code)))
    .replace(/&amp;/g, '&');
}

const SLIDE_ENTRY = /^ppt\/slides\/slide(\d+)\.xml$/;
const PARAGRAPH_END = /<\/a:p>/;
const TEXT_RUN = /<a:t>([^<]*)<\/a:t>/g;

/** The HTML of one slide's XML, headed by its number as written in the entry's name. */
export function slideHtml(number: string, xml: string): string {
  const heading = '<h2>第 ' + number + ' 页</h2>';
  const texts = xml
    .split(PARAGRAPH_END)
    .map((segment) => Array.from(segment.matchAll(TEXT_RUN), (run) => decodeXmlEntities(run[1])).join(''))
    .filter((text) => text.trim() !== '');
  if (texts.length === 0) return heading + '<p>（本页无文本，可能为图片 / 图形页）</p>';
  const [first, ...rest] = texts.map(escapeHtml);
  return heading + '<h3>' + first + '</h3>' + rest.map((text) => '<p>' + text + '</p>').join('');
}

/** A presentation's slides as text, in the order of the numbers in their entries' names. */
export async function slidesToHtml(bytes: ArrayBuffer): Promise<string> {
  const { default: JSZip } = await import('jszip');
  const zip = await JSZip.loadAsync(bytes);
  const slides: Array<{ number: string; value: number; file: { async(type: 'string'): Promise<string> } }> = [];
  zip.forEach((name, file) => {
    const match = SLIDE_ENTRY.exec(name);
    if (match) slides.push({ number: match[1], value: Number(match[1]), file });
  });
  // Array sort is stable: slides of equal number keep the package's order.
  slides.sort((a, b) => a.value - b.value);
  const pages = await Promise.all(slides.map(async (slide) => slideHtml(slide.number, await slide.file.async('string'))));
  const html = pages.join('');
  return html === '' ? '<p>（未找到幻灯片文本）</p>' : html;
}

type SheetLib = typeof import('xlsx');
type Sheet = import('xlsx').WorkSheet;

/**
 * A sheet's extent from its own cell addresses (the range it declares may be
 * wrong): rows and columns counted from A1; null for a sheet without cells.
 */
export function sheetExtent(lib: SheetLib, sheet: Sheet | undefined): { rows: number; cols: number } | null {
  if (!sheet) return null;
  let lastRow = -1;
  let lastCol = -1;
  for (const key of Object.keys(sheet)) {
    if (key.startsWith('!')) continue;
    const { r, c } = lib.utils.decode_cell(key);
    if (r > lastRow) lastRow = r;
    if (c > lastCol) lastCol = c;
  }
  return lastRow < 0 ? null : { rows: lastRow + 1, cols: lastCol + 1 };
}

/** One sheet as a heading, a note when it was cut, and a table of its first rows and columns. */
export function sheetHtml(lib: SheetLib, name: string, sheet: Sheet | undefined): string {
  const heading = '<h2>' + escapeHtml(name) + '</h2>';
  const extent = sheetExtent(lib, sheet);
  if (!sheet || !extent) return heading + '<p>（空工作表）</p>';
  const rows = Math.min(extent.rows, MAX_SHEET_ROWS);
  const cols = Math.min(extent.cols, MAX_SHEET_COLS);
  const note =
    extent.rows > MAX_SHEET_ROWS || extent.cols > MAX_SHEET_COLS
      ? '<p>（数据量较大，仅显示前 ' + rows + ' 行 × ' + cols + ' 列，完整范围 ' + extent.rows + ' 行 × ' + extent.cols + ' 列）</p>'
      : '';
  const values = lib.utils.sheet_to_json<unknown[]>(sheet, {
    header: 1,
    range: { s: { r: 0, c: 0 }, e: { r: rows - 1, c: cols - 1 } },
    defval: '',
    raw: false,
    blankrows: true,
  });
  const body = values
    .map((row) => '<tr>' + row.map((value) => '<td>' + escapeHtml(value == null ? '' : String(value)) + '</td>').join('') + '</tr>')
    .join('');
  return heading + note + '<table><tbody>' + body + '</tbody></table>';
}

/** Every sheet of a workbook (.xlsx or .xls), in the workbook's order. */
export async function workbookToHtml(bytes: ArrayBuffer): Promise<string> {
  const lib = await import('xlsx');
  const book = lib.read(new Uint8Array(bytes), { type: 'array' });
  return book.SheetNames.map((name) => sheetHtml(lib, name, book.Sheets[name])).join('');
}

async function wordToHtml(bytes: ArrayBuffer): Promise<string> {
  const mammoth = await import('mammoth');
  const result = await (mammoth.default ?? mammoth).convertToHtml({ arrayBuffer: bytes });
  return result.value;
}

/** The HTML of an office document's bytes by its extension ("docx", "pptx", "xlsx" or "xls"). */
export function convertDocument(bytes: ArrayBuffer, docExt: string): Promise<string> {
  if (docExt === 'docx') return wordToHtml(bytes);
  if (docExt === 'pptx') return slidesToHtml(bytes);
  return workbookToHtml(bytes);
}
