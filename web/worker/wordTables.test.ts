import { describe, expect, it } from 'vitest';
import { cutTables } from './wordTables';

const cell = (text: string) => `<w:tc><w:tcPr/><w:p><w:r><w:t>${text}</w:t></w:r></w:p></w:tc>`;
const row = (...texts: string[]) => `<w:tr><w:trPr/>${texts.map(cell).join('')}</w:tr>`;
const table = (...rows: string[]) => `<w:tbl><w:tblPr/><w:tblGrid/>${rows.join('')}</w:tbl>`;
const para = (text: string) => `<w:p><w:r><w:t>${text}</w:t></w:r></w:p>`;
const note = (rows: number, kept: number) => `${kept} of ${rows} <rows>`;
const noteParagraph = (rows: number, kept: number) => `<w:p><w:r><w:t xml:space="preserve">${kept} of ${rows} &lt;rows&gt;</w:t></w:r></w:p>`;

describe('cutTables', () => {
  it.each([
    {
      name: 'tables within the cells stay as written',
      xml: para('a') + table(row('1', '2'), row('3', '4')) + table(row('5')),
      max: 5,
      out: null,
    },
    {
      name: 'a table keeps the rows that fit, and its note follows it',
      xml: para('a') + table(row('1', '2'), row('3', '4'), row('5', '6')) + para('b'),
      max: 5,
      out: para('a') + table(row('1', '2'), row('3', '4')) + noteParagraph(3, 2) + para('b'),
    },
    {
      name: 'a later table of which no row fits is only its note',
      xml: table(row('1', '2'), row('3', '4')) + para('b') + table(row('5'), row('6')),
      max: 2,
      out: table(row('1', '2')) + noteParagraph(2, 1) + para('b') + noteParagraph(2, 0),
    },
    {
      name: 'a row does not come back after one that did not fit',
      xml: table(row('1'), row('2', '3', '4'), row('5')),
      max: 2,
      out: table(row('1')) + noteParagraph(3, 1),
    },
    {
      name: 'a table inside a cell goes with its row, and its cells count',
      xml: table(row('1'), `<w:tr><w:tc>${table(row('n1', 'n2'), row('n3'))}</w:tc></w:tr>`, row('2')),
      max: 4,
      out: table(row('1')) + noteParagraph(3, 1),
    },
  ])('$name', ({ xml, max, out }) => {
    const result = cutTables(xml, max, note);
    expect(result).toEqual(out === null ? { xml, cut: false } : { xml: out, cut: true });
  });

  it('writes its note with the prefix of the document', () => {
    const xml = '<x:tbl><x:tr><x:tc/></x:tr><x:tr><x:tc/></x:tr></x:tbl>';
    expect(cutTables(xml, 1, note).xml).toBe('<x:tbl><x:tr><x:tc/></x:tr></x:tbl><x:p><x:r><x:t xml:space="preserve">1 of 2 &lt;rows&gt;</x:t></x:r></x:p>');
  });
});
