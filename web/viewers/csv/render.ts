import { renderPlainLines } from '../../worker/code';
import { parseCsv, renderCsvTable } from '../../worker/csv';
import { requestText, type Renderer } from '../../worker/renderer';

/** A table; a file of a single column reads better as numbered lines. */
export const renderCsv: Renderer = (request) => {
  const content = requestText(request.content);
  const parsed = parseCsv(content);
  if (parsed.maxCols < 2) return { html: '', lines: renderPlainLines(content, request.uiLang) };
  return { html: renderCsvTable(parsed, request.uiLang), lines: null };
};
