import { describe, expect, it } from 'vitest';
import { MAX_CSV_COLS, MAX_CSV_ROWS, parseCsv, renderCsvTable } from './csv';

describe('parseCsv', () => {
  it.each([
    ['plain fields', 'a,b\n1,2', [['a', 'b'], ['1', '2']], 2],
    ['quoted comma and line breaks', 'a,"x,y\nz\r\nw"\n', [['a', 'x,y\nz\r\nw']], 2],
    ['doubled quotes inside quotes', '"say ""hi""",b', [['say "hi"', 'b']], 2],
    ['a quote inside an unquoted field is ordinary', 'ab"c,d', [['ab"c', 'd']], 2],
    ['text after a closing quote joins the field', '"ab"cd,e', [['abcd', 'e']], 2],
    ['LF, CR and CRLF all end records', 'a,1\nb,2\rc,3\r\nd,4', [['a', '1'], ['b', '2'], ['c', '3'], ['d', '4']], 2],
    ['a leading BOM is dropped', '\uFEFFh1,h2\n1,2', [['h1', 'h2'], ['1', '2']], 2],
    ['empty lines and lines of commas are dropped', 'a,b\n\n,,\r\n1,2\n', [['a', 'b'], ['1', '2']], 2],
    ['a record with one non-empty field is kept', ',x\n', [['', 'x']], 2],
    ['an unclosed quote takes the rest', 'a,"open\nrest,more', [['a', 'open\nrest,more']], 2],
    ['widest record sets maxCols', 'a\nb,c,d\n', [['a'], ['b', 'c', 'd']], 3],
    ['one column', 'x\ny\n', [['x'], ['y']], 1],
    ['empty text', '', [], 0],
    ['a final field without line end', 'a,b\n1', [['a', 'b'], ['1']], 2],
    ['a trailing comma ends the last record', 'a,', [['a', '']], 2],
  ])('%s', (_name, text, records, maxCols) => {
    expect(parseCsv(text)).toEqual({ records, maxCols });
  });
});

function table(html: string): HTMLElement {
  const box = document.createElement('div');
  box.innerHTML = html;
  return box;
}

function csvText(rows: number, cols: number): string {
  const line = (r: number) => Array.from({ length: cols }, (_, c) => `r${r}c${c}`).join(',');
  return Array.from({ length: rows + 1 }, (_, r) => line(r)).join('\n');
}

describe('renderCsvTable', () => {
  it('writes the header with "#", numbered rows, escaped cells, and empty cells where a short row ends', () => {
    const box = table(renderCsvTable(parseCsv('name,note\n<b>,a&b\nx,y,extra\nshort'), 'en'));
    expect(box.querySelector('.csv-truncated')).toBeNull();
    expect(box.firstElementChild?.className).toBe('csv-table');
    const head = [...box.querySelectorAll('thead tr > *')].map((c) => [c.tagName, c.className, c.textContent]);
    expect(head).toEqual([
      ['TH', 'csv-row-num', '#'],
      ['TH', '', 'name'],
      ['TH', '', 'note'],
      ['TH', 'csv-missing', ''],
    ]);
    const rows = [...box.querySelectorAll('tbody tr')].map((r) => [...r.children].map((c) => c.className || c.textContent));
    expect(rows).toEqual([
      ['csv-row-num', '<b>', 'a&b', 'csv-missing'],
      ['csv-row-num', 'x', 'y', 'extra'],
      ['csv-row-num', 'short', 'csv-missing', 'csv-missing'],
    ]);
    expect([...box.querySelectorAll('tbody .csv-row-num')].map((c) => c.textContent)).toEqual(['1', '2', '3']);
    expect(box.querySelector('tbody td')?.className).toBe('csv-row-num');
    expect(box.querySelector('tbody b')).toBeNull();
  });

  const grouped = (n: number) => n.toLocaleString();
  it.each([
    ['both notes, rows first (en)', 1500, 80, 'en',
      `Large dataset, showing first ${grouped(1000)} of ${grouped(1500)} rows；Showing first 60 of ${grouped(80)} columns`],
    ['both notes (zh)', 1500, 80, 'zh',
      `数据较多，仅显示前 ${grouped(1000)} 条（共 ${grouped(1500)} 条）；仅显示前 60 列（共 ${grouped(80)} 列）`],
    ['rows only', 1001, 3, 'en', `Large dataset, showing first ${grouped(1000)} of ${grouped(1001)} rows`],
    ['columns only', 2, 61, 'zh', `仅显示前 60 列（共 ${grouped(61)} 列）`],
    ['at the limits no note', 1000, 60, 'en', null],
  ])('%s', (_name, rows, cols, uiLang, note) => {
    const box = table(renderCsvTable(parseCsv(csvText(rows, cols)), uiLang));
    const p = box.querySelector('p.csv-truncated');
    expect(p?.textContent ?? null).toBe(note);
    if (p) expect(box.firstElementChild).toBe(p);
    expect(box.querySelectorAll('tbody tr')).toHaveLength(Math.min(rows, MAX_CSV_ROWS));
    expect(box.querySelectorAll('thead th')).toHaveLength(Math.min(cols, MAX_CSV_COLS) + 1);
    expect(box.querySelector('tbody tr:last-child')!.children).toHaveLength(Math.min(cols, MAX_CSV_COLS) + 1);
  });
});
