// The conversion worker's half of office documents: Word through mammoth,
// workbooks through SheetJS, presentations by reading the slides' text out of
// the package. Each library is loaded the first time its kind is converted,
// so neither the page nor the shared render worker carries them. Packages
// are read within the bounds of officeLimits.ts, and the libraries get only
// what was read within them.
//
// The texts written here (slide headings and notes) are the same in both
// interface languages.

import { escapeHtml } from '../../base/escape';
import { pictureRefusal, PICTURE_REFUSED_ATTRIBUTE } from '../../base/pictures';
import { enforce, OFFICE_LIMITS, type OfficeLimits } from '../../worker/officeLimits';
import { checkOfficeKind } from '../../worker/officePackages';
import { countElements, looksLikeZip, readZipParts, storedZip, type ZipPart } from '../../worker/zipPackage';

export { escapeHtml };

/** The most rows and columns shown of one worksheet. */
export const MAX_SHEET_ROWS = 1000;
export const MAX_SHEET_COLS = 60;

/** The highest Unicode code point. */
const MAX_CODE_POINT = 0x10ffff;

/**
 * Decodes the entities a slide's text runs use. "&amp;" goes last, so an
 * escaped entity ("&amp;lt;") comes out as written ("&lt;") and not decoded
 * twice; hexadecimal and other named references stay as they are, and so does
 * a decimal reference beyond Unicode (one such reference must not cost the
 * whole presentation).
 */
export function decodeXmlEntities(text: string): string {
  return text
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&#(\d+);/g, (reference, code: string) => {
      const value = Number(code);
      return value <= MAX_CODE_POINT ? String.fromCodePoint(value) : reference;
    })
    .replace(/&amp;/g, '&');
}

/** Counts the characters of the pages written against their bound. */
class PagesBudget {
  private chars = 0;
  constructor(private readonly limits: OfficeLimits) {}
  add(html: string): string {
    this.chars += html.length;
    enforce('htmlChars', this.chars, this.limits);
    return html;
  }
}

const SLIDE_ENTRY = /^ppt\/slides\/slide(\d+)\.xml$/;
const PARAGRAPH_END = /<\/a:p>/;
const TEXT_RUN = /<a:t>([^<]*)<\/a:t>/g;

/** A slide's paragraphs (the text before each paragraph end, and after the last), each its runs' text joined. */
export function slideParagraphs(xml: string): string[] {
  return xml
    .split(PARAGRAPH_END)
    .map((segment) => Array.from(segment.matchAll(TEXT_RUN), (run) => decodeXmlEntities(run[1])).join(''));
}

/** The HTML of one slide's paragraphs, headed by its number as written in the entry's name. */
export function slideHtml(number: string, xml: string | readonly string[]): string {
  const heading = '<h2>第 ' + number + ' 页</h2>';
  const texts = (typeof xml === 'string' ? slideParagraphs(xml) : xml).filter((text) => text.trim() !== '');
  if (texts.length === 0) return heading + '<p>（本页无文本，可能为图片 / 图形页）</p>';
  const [first, ...rest] = texts.map(escapeHtml);
  return heading + '<h3>' + first + '</h3>' + rest.map((text) => '<p>' + text + '</p>').join('');
}

const utf8 = new TextDecoder('utf-8');

/** Characters of slide HTML gathered before they go out as one piece (the first slide goes at once). */
const SLIDE_PIECE_CHARS = 64 * 1024;

/**
 * A presentation's slides as text, in the order of the numbers in their
 * entries' names, as pieces: the first slide alone, then slides gathered to
 * about 64 KB. Only the slides are read out of the package, within the
 * package bounds; slides, paragraphs and the pages written have bounds too.
 */
export async function* slidePieces(bytes: ArrayBuffer, limits: OfficeLimits = OFFICE_LIMITS): AsyncGenerator<string> {
  const data = new Uint8Array(bytes);
  let slides = 0;
  const parts = await readZipParts(data, limits, (entry) => {
    if (!SLIDE_ENTRY.test(entry.name)) return false;
    enforce('slides', ++slides, limits);
    return true;
  });
  const numbered = parts.map((part) => {
    const number = (SLIDE_ENTRY.exec(part.entry.name) as RegExpExecArray)[1];
    return { number, value: Number(number), part };
  });
  // Array sort is stable: slides of equal number keep the package's order.
  numbered.sort((a, b) => a.value - b.value);
  if (numbered.length === 0) {
    yield '<p>（未找到幻灯片文本）</p>';
    return;
  }
  const pages = new PagesBudget(limits);
  let paragraphs = 0;
  let gathered = '';
  let first = true;
  for (const { number, part } of numbered) {
    const texts = slideParagraphs(utf8.decode(part.data));
    // The text after the last paragraph end is no paragraph of its own.
    paragraphs += texts.length - 1;
    enforce('paragraphs', paragraphs, limits);
    gathered += pages.add(slideHtml(number, texts));
    if (first || gathered.length >= SLIDE_PIECE_CHARS) {
      first = false;
      yield gathered;
      gathered = '';
    }
  }
  if (gathered !== '') yield gathered;
}

/** A presentation's slides as text (`slidePieces` joined). */
export function slidesToHtml(bytes: ArrayBuffer, limits: OfficeLimits = OFFICE_LIMITS): Promise<string> {
  return joined(slidePieces(bytes, limits));
}

/** The pieces of a conversion joined. */
async function joined(pieces: AsyncIterable<string>): Promise<string> {
  let html = '';
  for await (const piece of pieces) html += piece;
  return html;
}

type SheetLib = typeof import('xlsx');
type Sheet = import('xlsx').WorkSheet;

/** A sheet's extent counted from A1, and how many cells it holds. */
interface Extent {
  rows: number;
  cols: number;
  cells: number;
}

/**
 * A sheet's extent from its own cell addresses (the range it declares may be
 * wrong): rows and columns counted from A1; null for a sheet without cells.
 */
export function sheetExtent(lib: SheetLib, sheet: Sheet | undefined): Extent | null {
  if (!sheet) return null;
  let lastRow = -1;
  let lastCol = -1;
  let cells = 0;
  for (const key of Object.keys(sheet)) {
    if (key.startsWith('!')) continue;
    cells++;
    const { r, c } = lib.utils.decode_cell(key);
    if (r > lastRow) lastRow = r;
    if (c > lastCol) lastCol = c;
  }
  return lastRow < 0 ? null : { rows: lastRow + 1, cols: lastCol + 1, cells };
}

/** The rows and columns shown of a sheet of `extent`. */
function shownOf(extent: Extent): { rows: number; cols: number } {
  return { rows: Math.min(extent.rows, MAX_SHEET_ROWS), cols: Math.min(extent.cols, MAX_SHEET_COLS) };
}

/**
 * One sheet as a heading, a note when it was cut, and a table of its first
 * rows and columns; each row is counted against the pages' bound as it is
 * written (a cell's text can be long, and many cells can share one text).
 */
function sheetHtml(lib: SheetLib, name: string, sheet: Sheet | undefined, extent: Extent | null, pages: PagesBudget): string {
  const heading = '<h2>' + escapeHtml(name) + '</h2>';
  if (!sheet || !extent) return pages.add(heading + '<p>（空工作表）</p>');
  const { rows, cols } = shownOf(extent);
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
  let html = pages.add(heading + note + '<table><tbody>');
  for (const row of values) {
    html += pages.add('<tr>' + row.map((value) => '<td>' + escapeHtml(value == null ? '' : String(value)) + '</td>').join('') + '</tr>');
  }
  return html + pages.add('</tbody></table>');
}

/**
 * Every sheet of a workbook (.xlsx or .xls), in the workbook's order, a piece
 * per sheet, each as soon as it is written. A package is read within its
 * bounds and its elements, cells and sheets counted before the workbook
 * reader sees it; what the reader made is counted again (a binary workbook
 * has no XML to count), and the cells to show are counted before any is
 * written.
 */
export async function* sheetPieces(bytes: ArrayBuffer, limits: OfficeLimits = OFFICE_LIMITS): AsyncGenerator<string> {
  let data: Uint8Array = new Uint8Array(bytes);
  if (looksLikeZip(data)) {
    const parts = await readZipParts(data, limits);
    const counted = countElements(parts, ['c', 'sheet']);
    enforce('workbookElements', counted.elements, limits);
    enforce('cellsRead', counted.named.get('c') ?? 0, limits);
    enforce('sheets', counted.named.get('sheet') ?? 0, limits);
    data = storedZip(parts);
  } else {
    enforce('packageBytes', data.length, limits);
  }
  const lib = await import('xlsx');
  const book = lib.read(data, { type: 'array' });
  enforce('sheets', book.SheetNames.length, limits);
  const extents = book.SheetNames.map((name) => sheetExtent(lib, book.Sheets[name]));
  let cellsRead = 0;
  let cellsShown = 0;
  for (const extent of extents) {
    if (!extent) continue;
    cellsRead += extent.cells;
    const shown = shownOf(extent);
    cellsShown += shown.rows * shown.cols;
  }
  enforce('cellsRead', cellsRead, limits);
  enforce('cellsShown', cellsShown, limits);
  const pages = new PagesBudget(limits);
  for (const [index, name] of book.SheetNames.entries()) yield sheetHtml(lib, name, book.Sheets[name], extents[index], pages);
}

/** Every sheet of a workbook (`sheetPieces` joined). */
export function workbookToHtml(bytes: ArrayBuffer, limits: OfficeLimits = OFFICE_LIMITS): Promise<string> {
  return joined(sheetPieces(bytes, limits));
}

/**
 * A Word document's HTML, as one piece. The package is read within its
 * bounds and its elements, paragraphs and table cells counted before the
 * converter, which keeps every element it reads, sees any of it.
 */
async function* wordPieces(bytes: ArrayBuffer, limits: OfficeLimits): AsyncGenerator<string> {
  const parts = await readZipParts(new Uint8Array(bytes), limits);
  enforceWordCounts(parts, limits);
  const stored = storedZip(parts);
  const mammoth = await import('mammoth');
  const lib = mammoth.default ?? mammoth;
  const result = await lib.convertToHtml({ arrayBuffer: stored.buffer as ArrayBuffer }, { convertImage: lib.images.imgElement(pictureSource) });
  yield new PagesBudget(limits).add(result.value);
}

/**
 * A Word document's picture as the page gets it: its bytes in a data:
 * address, as the converter writes them by default; or, past a bound of the
 * picture rule (a header declaring more pixels than the web view should set
 * aside, an SVG that would cost too much), no source and the refusal, which
 * the view puts in its place as a note.
 */
export async function pictureSource(image: {
  contentType: string;
  readAsArrayBuffer: () => Promise<ArrayBuffer>;
}): Promise<{ src: string } & Record<string, string>> {
  const bytes = new Uint8Array(await image.readAsArrayBuffer());
  const refusal = pictureRefusal(bytes, image.contentType);
  if (refusal) return { src: '', [PICTURE_REFUSED_ATTRIBUTE]: JSON.stringify(refusal) };
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return { src: 'data:' + image.contentType + ';base64,' + btoa(binary) };
}

function enforceWordCounts(parts: readonly ZipPart[], limits: OfficeLimits): void {
  const counted = countElements(parts, ['p', 'tc']);
  enforce('paragraphs', counted.named.get('p') ?? 0, limits);
  enforce('tableCells', counted.named.get('tc') ?? 0, limits);
  enforce('elements', counted.elements, limits);
}

/**
 * The HTML of an office document's bytes by its extension ("docx", "pptx",
 * "xlsx" or "xls"), within `limits`, in pieces that joined give the whole:
 * a workbook a sheet at a time, a presentation its first slide first, a
 * Word document whole. Bytes that are not a document of that kind fail with
 * a NotOfKindError before any converter sees them.
 */
export async function* documentPieces(bytes: ArrayBuffer, docExt: string, limits: OfficeLimits = OFFICE_LIMITS): AsyncGenerator<string> {
  await checkOfficeKind(new Uint8Array(bytes), docExt, limits);
  if (docExt === 'docx') yield* wordPieces(bytes, limits);
  else if (docExt === 'pptx') yield* slidePieces(bytes, limits);
  else yield* sheetPieces(bytes, limits);
}

/** The whole HTML of an office document's bytes (`documentPieces` joined). */
export function convertDocument(bytes: ArrayBuffer, docExt: string, limits: OfficeLimits = OFFICE_LIMITS): Promise<string> {
  return joined(documentPieces(bytes, docExt, limits));
}

/**
 * Hands each piece of an office document's HTML to `onPiece` as soon as it
 * is made (the conversion worker's converter); resolves with "" once all
 * have gone out.
 */
export async function convertInPieces(bytes: ArrayBuffer, docExt: string, onPiece: (html: string) => void): Promise<string> {
  for await (const piece of documentPieces(bytes, docExt)) onPiece(piece);
  return '';
}

/**
 * Loads the library that converts documents of `docExt`, so that it is
 * ready when the document's bytes come; a presentation needs none.
 */
export async function prepareConverter(docExt: string): Promise<void> {
  if (docExt === 'docx') await import('mammoth');
  else if (docExt !== 'pptx') await import('xlsx');
}
