import { renderPlainLines } from '../../worker/code';
import { csvNotes, csvRecords, csvTable, MAX_CSV_ROWS, parseCsv, renderCsvTable } from '../../worker/csv';
import { plainLinePieces } from '../../worker/linePieces';
import { requestText, type PieceRenderer, type Renderer } from '../../worker/renderer';

/** A table; a file of a single column reads better as numbered lines. */
export const renderCsv: Renderer = (request) => {
  const content = requestText(request.content);
  const parsed = parseCsv(content);
  if (parsed.maxCols < 2) return { html: '', lines: renderPlainLines(content, request.uiLang) };
  return { html: renderCsvTable(parsed, request.uiLang), lines: null };
};

/** Records read between two turns of the worker while a long CSV is read on. */
const RECORDS_PER_TURN = 50_000;

/**
 * The same in pieces: the table as soon as its shown rows are read and a
 * record of two fields said it is one; the rest is only counted, with the
 * worker taking its turn now and then, and the note on what is not shown
 * comes last, to stand before the table.
 */
export const renderCsvPieces: PieceRenderer = function* (request) {
  const content = requestText(request.content);
  const records = csvRecords(content);
  const shown: string[][] = [];
  let count = 0;
  let maxCols = 0;
  let tableOut = false;
  for (let next = records.next(); !next.done; next = records.next()) {
    const record = next.value;
    count++;
    if (record.length > maxCols) maxCols = record.length;
    if (shown.length <= MAX_CSV_ROWS) shown.push(record);
    if (!tableOut && shown.length > MAX_CSV_ROWS && maxCols >= 2) {
      tableOut = true;
      yield { html: csvTable(shown, request.uiLang), lines: null };
    } else if (count % RECORDS_PER_TURN === 0) {
      yield { html: '', lines: null };
    }
  }
  if (maxCols < 2) {
    for (const lines of plainLinePieces(content, request.uiLang)) yield { html: '', lines };
    return;
  }
  if (!tableOut) yield { html: csvTable(shown, request.uiLang), lines: null };
  const lead = csvNotes(count - 1, maxCols, request.uiLang);
  if (lead !== '') yield { html: '', lines: null, lead };
};
