// Comma-separated values: a forgiving parser and a bounded HTML table.
import { escapeText } from '../base/escape';
import { lineRows, MAX_LINE_CHARS, truncationMark } from './longText';
import { renderMessages } from './messages';

/** Data rows shown (the header not counted). */
export const MAX_CSV_ROWS = 1_000;
/** Columns shown. */
export const MAX_CSV_COLS = 60;

export interface CsvParse {
  records: string[][];
  /** The largest field count of any kept record, the header included. */
  maxCols: number;
}

// Outside quotes only these characters mean anything.
const SPECIAL = /[",\r\n]/g;

/**
 * Parses CSV text. The separator is ","; records end at LF, CR or CR LF; a
 * leading byte-order mark is dropped. Quotes open only at a field's start and
 * "" inside them is one quote; an unclosed quote takes the rest of the text.
 * Records whose fields are all empty are dropped. Never fails.
 */
export function parseCsv(input: string): CsvParse {
  const records: string[][] = [];
  let maxCols = 0;
  for (const record of csvRecords(input)) {
    records.push(record);
    if (record.length > maxCols) maxCols = record.length;
  }
  return { records, maxCols };
}

/** The kept records of CSV text, one at a time, as `parseCsv` reads them. */
export function* csvRecords(input: string): Generator<string[], void, undefined> {
  const text = input.charCodeAt(0) === 0xfeff ? input.slice(1) : input;
  const n = text.length;
  let field = '';
  let record: string[] = [];

  // The record just ended, when it is kept.
  const endRecord = (): string[] | null => {
    record.push(field);
    field = '';
    const ended = record;
    record = [];
    return ended.some((f) => f !== '') ? ended : null;
  };

  let i = 0;
  while (i < n) {
    SPECIAL.lastIndex = i;
    const match = SPECIAL.exec(text);
    const at = match ? match.index : n;
    field += text.slice(i, at);
    if (at === n) break;
    const c = text[at];
    i = at + 1;
    if (c === '"') {
      if (field !== '') {
        field += '"';
        continue;
      }
      // Inside quotes: everything up to a lone quote belongs to the field.
      for (;;) {
        const quote = text.indexOf('"', i);
        if (quote < 0) {
          field += text.slice(i);
          i = n;
          break;
        }
        field += text.slice(i, quote);
        if (text[quote + 1] === '"') {
          field += '"';
          i = quote + 2;
        } else {
          i = quote + 1;
          break;
        }
      }
    } else if (c === ',') {
      record.push(field);
      field = '';
    } else {
      if (c === '\r' && text[i] === '\n') i++;
      const ended = endRecord();
      if (ended) yield ended;
    }
  }
  if (field !== '' || record.length > 0) {
    const ended = endRecord();
    if (ended) yield ended;
  }
}

/** The class of a cell longer than the line bound: it wraps its text. */
export const LONG_CELL_CLASS = 'csv-long';

/**
 * Characters shown of one cell; the rest is left out, with the note. A long
 * cell is laid out whole as it wraps, about 1.4 s for a megabyte here; this
 * much takes well under 0.2 s, and is far more than a value written to be read.
 */
export const MAX_CELL_CHARS = 100_000;

/**
 * One cell. A cell longer than the line bound is shown as rows of at most
 * the bound with a place to break between them, in a box of its own width
 * that wraps them: the web view then never has to break a longer run than a
 * row, nor to size the table's column by the whole text.
 */
function cell(text: string, tag: 'th' | 'td', uiLang?: string): string {
  if (text.length <= MAX_LINE_CHARS) return '<' + tag + '>' + escapeText(text) + '</' + tag + '>';
  let shown = text;
  let note = '';
  if (text.length > MAX_CELL_CHARS) {
    const last = text.charCodeAt(MAX_CELL_CHARS - 1);
    shown = text.slice(0, last >= 0xd800 && last <= 0xdbff ? MAX_CELL_CHARS - 1 : MAX_CELL_CHARS);
    note = truncationMark(text.length, shown.length, uiLang);
  }
  const rows = lineRows(escapeText(shown)).join('<wbr>');
  return '<' + tag + ' class="' + LONG_CELL_CLASS + '"><div class="csv-long-text">' + rows + note + '</div></' + tag + '>';
}

/**
 * One row of `width` cells: the record's fields, then an empty cell of class
 * "csv-missing" for each field a short record lacks, so that every row of the
 * table is drawn with its borders to the table's last column.
 */
function row(cells: readonly string[], width: number, numberCell: string, tag: 'th' | 'td', uiLang?: string): string {
  let html = '<tr>' + numberCell;
  const shown = Math.min(cells.length, width);
  for (let c = 0; c < shown; c++) html += cell(cells[c], tag, uiLang);
  for (let c = shown; c < width; c++) html += '<' + tag + ' class="csv-missing"></' + tag + '>';
  return html + '</tr>';
}

/**
 * The table of a parsed CSV: the first record is the header; at most
 * MAX_CSV_ROWS data rows and MAX_CSV_COLS columns, with a note before the
 * table when either was cut. Shorter rows end in empty cells up to the width
 * of the widest row shown.
 */
export function renderCsvTable(parse: CsvParse, uiLang?: string): string {
  return csvNotes(parse.records.length - 1, parse.maxCols, uiLang) + csvTable(parse.records, uiLang);
}

/** The paragraph that says what of a CSV is not shown; empty when all is. */
export function csvNotes(dataRows: number, maxCols: number, uiLang?: string): string {
  const t = renderMessages(uiLang);
  const notes: string[] = [];
  if (dataRows > MAX_CSV_ROWS) notes.push(t.csvTruncatedRows(MAX_CSV_ROWS, dataRows));
  if (maxCols > MAX_CSV_COLS) notes.push(t.csvTruncatedCols(MAX_CSV_COLS, maxCols));
  return notes.length > 0 ? '<p class="csv-truncated">' + escapeText(notes.join('；')) + '</p>' : '';
}

/** The table of the header and the first MAX_CSV_ROWS data rows of `records`. */
export function csvTable(records: readonly (readonly string[])[], uiLang?: string): string {
  const header = records[0] ?? [];
  const shownRows = Math.min(records.length - 1, MAX_CSV_ROWS);
  let width = header.length;
  for (let r = 1; r <= shownRows; r++) width = Math.max(width, records[r].length);
  width = Math.min(width, MAX_CSV_COLS);
  const parts: string[] = ['<table class="csv-table"><thead>'];
  parts.push(row(header, width, '<th class="csv-row-num">#</th>', 'th', uiLang));
  parts.push('</thead><tbody>');
  for (let r = 1; r <= shownRows; r++) {
    parts.push(row(records[r], width, '<td class="csv-row-num">' + r + '</td>', 'td', uiLang));
  }
  parts.push('</tbody></table>');
  return parts.join('');
}
