// How much an office document may cost to convert. A package of a few
// megabytes can expand to gigabytes (its parts are compressed, a run of one
// letter a thousand times over), and the converters keep every element they
// read: the Word converter holds a few kilobytes per element, so two million
// empty paragraphs in 200 KB took over 7 GB. Each bound is checked before the
// work it protects (from the package's own directory and from counting the
// parts' elements) and again while converting (every byte inflated, every
// paragraph, slide and cell written); beyond one the document is not shown,
// and its failure paragraph says which bound it met. Only a document's rows
// of tables and sheets are cut to their bounds instead, with a note.
import type { DocLimit } from '../base/messages';

export type { DocLimit };

export type OfficeLimits = Readonly<Record<DocLimit, number>>;

const MiB = 1024 * 1024;

/**
 * The bounds, chosen so that a document within all of them costs the web
 * process a few hundred megabytes at most, while a long real document (a few
 * thousand pages of text, a workbook of many full sheets) stays well inside.
 */
export const OFFICE_LIMITS: OfficeLimits = {
  // Bytes one part of a package expands to, and all the parts read together.
  partBytes: 16 * MiB,
  packageBytes: 64 * MiB,
  // Bytes a worksheet's part expands to. Only its first rows are kept; the
  // rest is scanned in the worker as it is inflated, for the sheet's extent
  // (a sheet of a million rows of ten numbers is about 300 MB).
  sheetBytes: 1024 * MiB,
  // XML elements in the parts of a Word document, of which paragraphs and
  // table cells are the dearest to convert; paragraphs of a presentation too.
  // The table cells are cut rather than refused: a table shows its first
  // rows within the bound, with a note (wordTables.ts).
  elements: 200_000,
  paragraphs: 50_000,
  tableCells: 20_000,
  // Slides of a presentation.
  slides: 2_000,
  // XML elements in the parts of a workbook as read (the workbook reader
  // keeps far less per element than the Word converter), its sheets, the
  // cells read from them, and the cells shown of them all together: each
  // sheet shows at most 1000 rows × 60 columns, and the page lays out every
  // cell shown. Sheets are read only as far as their rows shown (see
  // sheetPrefix.ts), within the cells read, and the cells shown are shared
  // out over the sheets in order: a long or wide workbook shows its first
  // rows, with its sheets' notes, instead of nothing.
  workbookElements: 1_000_000,
  sheets: 1_000,
  cellsRead: 400_000,
  cellsShown: 120_000,
  // Characters of the converted pages.
  htmlChars: 16 * MiB,
};

/** A document beyond one of its bounds: which one, and the bound. */
export class DocLimitError extends Error {
  constructor(
    readonly limit: DocLimit,
    readonly bound: number,
  ) {
    super(`${limit} beyond ${bound}`);
    this.name = 'DocLimitError';
  }
}

/** Throws a DocLimitError when `count` lies beyond the bound of `limit`; a count at the bound is allowed. */
export function enforce(limit: DocLimit, count: number, limits: OfficeLimits = OFFICE_LIMITS): void {
  if (count > limits[limit]) throw new DocLimitError(limit, limits[limit]);
}
