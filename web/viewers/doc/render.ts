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
import type { Lang } from '../../base/messages';
import { pictureRefusal, PICTURE_REFUSED_ATTRIBUTE } from '../../base/pictures';
import { renderMessages } from '../../worker/messages';
import { enforce, OFFICE_LIMITS, type OfficeLimits } from '../../worker/officeLimits';
import { checkOfficeKind } from '../../worker/officePackages';
import { SharedStringsPrefix, SheetPrefix, type SheetCut } from '../../worker/sheetPrefix';
import { cutTables } from '../../worker/wordTables';
import { countElements, ExpansionBudget, looksLikeZip, readZipParts, storedZip, type PartPrefix, type ZipPart } from '../../worker/zipPackage';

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

/** A sheet as shown: its whole extent, and the rows and columns shown of it. */
interface SheetShown {
  rows: number;
  cols: number;
  shownRows: number;
  shownCols: number;
}

/**
 * One sheet as a heading, a note when it was cut, and a table of its first
 * rows and columns; each row is counted against the pages' bound as it is
 * written (a cell's text can be long, and many cells can share one text).
 */
function sheetHtml(lib: SheetLib, name: string, sheet: Sheet | undefined, shown: SheetShown | null, pages: PagesBudget): string {
  const heading = '<h2>' + escapeHtml(name) + '</h2>';
  if (!sheet || !shown) return pages.add(heading + '<p>（空工作表）</p>');
  const { rows, cols, shownRows, shownCols } = shown;
  const note =
    shownRows < rows || shownCols < cols
      ? '<p>（数据量较大，仅显示前 ' + shownRows + ' 行 × ' + shownCols + ' 列，完整范围 ' + rows + ' 行 × ' + cols + ' 列）</p>'
      : '';
  const values =
    shownRows === 0
      ? []
      : lib.utils.sheet_to_json<unknown[]>(sheet, {
          header: 1,
          range: { s: { r: 0, c: 0 }, e: { r: shownRows - 1, c: shownCols - 1 } },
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

/** The worksheet parts of a package, and its shared strings. */
const WORKSHEET_PART = /^xl\/worksheets\/[^/]+\.xml$/;
const SHARED_STRINGS_PART = /^xl\/sharedStrings\.xml$/;

/** The most cells a sheet is read for: as many as it shows at most. */
const SHEET_CELLS_READ = MAX_SHEET_ROWS * MAX_SHEET_COLS;

/**
 * The parts of a workbook package as read: each sheet up to its rows shown
 * (the cells read shared out over the sheets in the package's order), with
 * what was found of each sheet by part name; the shared strings up to the
 * last the kept rows use; the other parts whole.
 */
async function readWorkbookParts(data: Uint8Array, limits: OfficeLimits): Promise<{ parts: ZipPart[]; cuts: Map<string, SheetCut> }> {
  const budget = new ExpansionBudget(limits);
  const cuts = new Map<string, SheetCut>();
  let cellsLeft = limits.cellsRead;
  const sheetPrefix = (name: string): PartPrefix => {
    const reader = new SheetPrefix(MAX_SHEET_ROWS, Math.min(SHEET_CELLS_READ, cellsLeft));
    return {
      take: (piece) => reader.take(piece),
      kept: () => {
        const cut = reader.finish();
        cuts.set(name, cut);
        cellsLeft -= cut.keptCells;
        return cut.xml;
      },
    };
  };
  const sheets = await readZipParts(data, limits, (entry) => WORKSHEET_PART.test(entry.name), { budget, prefixOf: (entry) => sheetPrefix(entry.name) });
  let strings = 0;
  for (const cut of cuts.values()) strings = Math.max(strings, cut.sharedMax + 1);
  const others = await readZipParts(data, limits, (entry) => !WORKSHEET_PART.test(entry.name), {
    budget,
    prefixOf: (entry) => {
      if (!SHARED_STRINGS_PART.test(entry.name)) return null;
      const reader = new SharedStringsPrefix(strings);
      return { take: (piece) => (reader.take(piece), !reader.complete), kept: () => reader.finish() };
    },
  });
  return { parts: [...others, ...sheets], cuts };
}

const ATTRIBUTE = (name: string) => new RegExp(`\\s${name}\\s*=\\s*"([^"]*)"`);

/**
 * The worksheet part of each sheet name, from the workbook's list of sheets
 * and its relations (a sheet's relation names its part, relative to the
 * workbook's folder).
 */
export function sheetParts(parts: readonly ZipPart[]): Map<string, string> {
  const text = (name: string) => {
    const part = parts.find((candidate) => candidate.entry.name === name);
    return part ? utf8.decode(part.data) : '';
  };
  const targets = new Map<string, string>();
  for (const [relation] of text('xl/_rels/workbook.xml.rels').matchAll(/<(?:\w+:)?Relationship\b[^>]*>/g)) {
    const id = ATTRIBUTE('Id').exec(relation)?.[1];
    const target = ATTRIBUTE('Target').exec(relation)?.[1];
    if (id && target) targets.set(id, target.startsWith('/') ? target.slice(1) : 'xl/' + target);
  }
  const byName = new Map<string, string>();
  for (const [sheet] of text('xl/workbook.xml').matchAll(/<(?:\w+:)?sheet\b[^>]*>/g)) {
    const name = ATTRIBUTE('name').exec(sheet)?.[1];
    const id = /\s(?:\w+:)?id\s*=\s*"([^"]*)"/.exec(sheet)?.[1];
    const target = id ? targets.get(id) : undefined;
    if (name !== undefined && target) byName.set(decodeXmlEntities(name), target);
  }
  return byName;
}

/**
 * Every sheet of a workbook (.xlsx or .xls), in the workbook's order, a piece
 * per sheet, each as soon as it is written. A package's sheets are read only
 * as far as their rows shown, within its bounds, and its elements, cells and
 * sheets counted before the workbook reader sees it; a binary workbook is
 * read only as far as its rows shown. The cells shown are shared out over the
 * sheets in order; each sheet cut notes its whole extent.
 */
export async function* sheetPieces(bytes: ArrayBuffer, limits: OfficeLimits = OFFICE_LIMITS): AsyncGenerator<string> {
  let data: Uint8Array = new Uint8Array(bytes);
  let cuts: Map<string, SheetCut> | null = null;
  let partOfSheet = new Map<string, string>();
  if (looksLikeZip(data)) {
    const read = await readWorkbookParts(data, limits);
    const counted = countElements(read.parts, ['c', 'sheet']);
    enforce('workbookElements', counted.elements, limits);
    enforce('cellsRead', counted.named.get('c') ?? 0, limits);
    enforce('sheets', counted.named.get('sheet') ?? 0, limits);
    cuts = read.cuts;
    partOfSheet = sheetParts(read.parts);
    data = storedZip(read.parts);
  } else {
    enforce('packageBytes', data.length, limits);
  }
  const lib = await import('xlsx');
  const book = lib.read(data, { type: 'array', sheetRows: MAX_SHEET_ROWS });
  enforce('sheets', book.SheetNames.length, limits);
  let cellsRead = 0;
  const extents = book.SheetNames.map((name): (Extent & { readRows: number }) | null => {
    const sheet = book.Sheets[name];
    const kept = sheetExtent(lib, sheet);
    if (kept) cellsRead += kept.cells;
    const cut = cuts?.get(partOfSheet.get(name) ?? '');
    if (cut?.cut) return { rows: Math.max(cut.rows, kept?.rows ?? 0), cols: Math.max(cut.cols, kept?.cols ?? 0), cells: kept?.cells ?? 0, readRows: cut.keptRows };
    if (!kept) return null;
    // A binary workbook read only as far as its rows shown declares the rest
    // (a package's sheets were measured as they were read).
    const declared = cuts === null && sheet?.['!fullref'] ? lib.utils.decode_range(sheet['!fullref']).e : null;
    if (declared && declared.r + 1 > MAX_SHEET_ROWS) return { ...kept, rows: declared.r + 1, cols: Math.max(kept.cols, declared.c + 1), readRows: MAX_SHEET_ROWS };
    return { ...kept, readRows: kept.rows };
  });
  enforce('cellsRead', cellsRead, limits);
  let cellsLeft = limits.cellsShown;
  const shown = extents.map((extent): SheetShown | null => {
    if (!extent) return null;
    const shownCols = Math.min(extent.cols, MAX_SHEET_COLS);
    const shownRows = Math.max(0, Math.min(extent.rows, MAX_SHEET_ROWS, extent.readRows, Math.floor(cellsLeft / shownCols)));
    cellsLeft -= shownRows * shownCols;
    return { rows: extent.rows, cols: extent.cols, shownRows, shownCols };
  });
  const pages = new PagesBudget(limits);
  for (const [index, name] of book.SheetNames.entries()) yield sheetHtml(lib, name, book.Sheets[name], shown[index], pages);
}

/** Every sheet of a workbook (`sheetPieces` joined). */
export function workbookToHtml(bytes: ArrayBuffer, limits: OfficeLimits = OFFICE_LIMITS): Promise<string> {
  return joined(sheetPieces(bytes, limits));
}

/** The main part of a Word package. */
const WORD_DOCUMENT_PART = 'word/document.xml';

/**
 * A Word document's HTML, as one piece. The package is read within its
 * bounds; its tables are cut to the table cells bound (each cut table
 * followed by a note in `lang`), and its elements, paragraphs and table cells
 * counted before the converter, which keeps every element it reads, sees any
 * of it.
 */
async function* wordPieces(bytes: ArrayBuffer, limits: OfficeLimits, lang: Lang): AsyncGenerator<string> {
  const parts = (await readZipParts(new Uint8Array(bytes), limits)).map((part) => {
    if (part.entry.name !== WORD_DOCUMENT_PART) return part;
    const cut = cutTables(utf8.decode(part.data), limits.tableCells, renderMessages(lang).tableTruncated);
    return cut.cut ? { ...part, data: new TextEncoder().encode(cut.xml) } : part;
  });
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
 * Word document whole. The notes of cut Word tables are in `lang`. Bytes
 * that are not a document of that kind fail with a NotOfKindError before any
 * converter sees them.
 */
export async function* documentPieces(bytes: ArrayBuffer, docExt: string, limits: OfficeLimits = OFFICE_LIMITS, lang: Lang = 'zh'): AsyncGenerator<string> {
  await checkOfficeKind(new Uint8Array(bytes), docExt, limits);
  if (docExt === 'docx') yield* wordPieces(bytes, limits, lang);
  else if (docExt === 'pptx') yield* slidePieces(bytes, limits);
  else yield* sheetPieces(bytes, limits);
}

/** The whole HTML of an office document's bytes (`documentPieces` joined). */
export function convertDocument(bytes: ArrayBuffer, docExt: string, limits: OfficeLimits = OFFICE_LIMITS, lang: Lang = 'zh'): Promise<string> {
  return joined(documentPieces(bytes, docExt, limits, lang));
}

/**
 * Hands each piece of an office document's HTML to `onPiece` as soon as it
 * is made (the conversion worker's converter); resolves with "" once all
 * have gone out.
 */
export async function convertInPieces(bytes: ArrayBuffer, docExt: string, onPiece: (html: string) => void, lang: Lang = 'zh'): Promise<string> {
  for await (const piece of documentPieces(bytes, docExt, OFFICE_LIMITS, lang)) onPiece(piece);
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
