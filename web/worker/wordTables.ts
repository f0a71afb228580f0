// A Word document's tables cut to the table cells its conversion may cost.
// The converter keeps every element it reads, so a document is bounded in its
// table cells; a long table (a parts list of 3,000 rows) is not refused for
// it but shows its first rows, followed by a note of how many it has. The
// cut is made in the document's XML before the converter sees it, at whole
// rows of tables at the top level (a table inside a cell goes with its row).
//
// Every "<" in XML begins markup, so the tables' rows and cells are found tag
// by tag.

/** A tag of a table, row or cell: "/" when it ends one, its name, and "/" when it is empty. */
const TABLE_TAG = /<(\/?)((?:[A-Za-z_][\w.-]*:)?)(tbl|tr|tc)\b[^>]*?(\/?)>/g;

const escapeXml = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/** The document's XML with its tables' rows cut so that at most `maxCells` cells are kept, and whether any was. */
export interface CutTables {
  xml: string;
  cut: boolean;
}

/** One table at the top level as it is read. */
interface Table {
  start: number;
  prefix: string;
  rows: number;
  kept: number;
  /** Where its first row left out begins; null while all are kept. */
  cutAt: number | null;
}

/**
 * Cuts the tables of `xml` (a Word document's main part) to `maxCells` table
 * cells in all, counted in document order, nested ones included: a table
 * keeps its rows while they fit and leaves out the rest, and a note, the
 * paragraph `note(rows, kept)`, follows it; a table of which no row fits is
 * replaced by its note alone.
 */
export function cutTables(xml: string, maxCells: number, note: (rows: number, kept: number) => string): CutTables {
  const out: string[] = [];
  let at = 0;
  let depth = 0;
  let cells = 0;
  let table: Table | null = null;
  let rowStart = 0;
  let rowCells = 0;
  TABLE_TAG.lastIndex = 0;
  for (let match = TABLE_TAG.exec(xml); match !== null; match = TABLE_TAG.exec(xml)) {
    const [tag, closing, prefix, name, empty] = match;
    if (empty === '/') {
      if (name === 'tc' && table) rowCells += 1;
      continue;
    }
    if (name === 'tbl' && closing === '') {
      depth += 1;
      if (depth === 1) table = { start: match.index, prefix, rows: 0, kept: 0, cutAt: null };
    } else if (name === 'tbl') {
      depth -= 1;
      if (depth === 0 && table) {
        if (table.cutAt !== null) {
          const paragraph = `<${table.prefix}p><${table.prefix}r><${table.prefix}t xml:space="preserve">${escapeXml(note(table.rows, table.kept))}</${table.prefix}t></${table.prefix}r></${table.prefix}p>`;
          if (table.kept > 0) out.push(xml.slice(at, table.cutAt), tag, paragraph);
          else out.push(xml.slice(at, table.start), paragraph);
          at = match.index + tag.length;
        }
        table = null;
      }
    } else if (name === 'tr' && depth === 1 && table) {
      if (closing === '') {
        table.rows += 1;
        rowStart = match.index;
        rowCells = 0;
      } else if (table.cutAt === null && cells + rowCells <= maxCells) {
        cells += rowCells;
        table.kept += 1;
      } else {
        table.cutAt ??= rowStart;
      }
    } else if (name === 'tc' && closing === '' && table) {
      rowCells += 1;
    }
  }
  if (out.length === 0) return { xml, cut: false };
  out.push(xml.slice(at));
  return { xml: out.join(''), cut: true };
}
