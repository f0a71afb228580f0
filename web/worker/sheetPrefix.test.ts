import { describe, expect, it } from 'vitest';
import { columnIndex, SharedStringsPrefix, SheetPrefix } from './sheetPrefix';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

/** A worksheet part of the given rows (each a list of cell XML), with `before`/`after` around its sheet data. */
function sheet(rows: string[][], { prefix = '', before = '<dimension ref="A1:Z9"/>', after = '<mergeCells count="0"/>' } = {}): string {
  const body = rows.map((cells, r) => `<${prefix}row r="${r + 1}">${cells.join('')}</${prefix}row>`).join('');
  return `<?xml version="1.0"?><${prefix}worksheet xmlns${prefix ? ':' + prefix.slice(0, -1) : ''}="urn:x">${before}<${prefix}sheetData>${body}</${prefix}sheetData>${after}</${prefix}worksheet>`;
}
const value = (ref: string, v: string | number, prefix = '') => `<${prefix}c r="${ref}"><${prefix}v>${v}</${prefix}v></${prefix}c>`;
const shared = (ref: string, index: number) => `<c r="${ref}" t="s"><v>${index}</v></c>`;

/** Reads `xml` through a prefix reader, in pieces of `piece` bytes (a tag cut anywhere). */
function read(xml: string, maxRows: number, maxCells: number, piece = 7) {
  const reader = new SheetPrefix(maxRows, maxCells);
  const bytes = encoder.encode(xml);
  for (let at = 0; at < bytes.length; at += piece) reader.take(bytes.subarray(at, at + piece));
  const cut = reader.finish();
  return { ...cut, xml: decoder.decode(cut.xml) };
}

describe('SheetPrefix', () => {
  const rows = (count: number, cols = 2) => Array.from({ length: count }, (_, r) => Array.from({ length: cols }, (_, c) => value(String.fromCharCode(65 + c) + (r + 1), r * cols + c)));

  it.each([
    { name: 'a sheet within the rows kept is kept as written', xml: sheet(rows(3)), maxRows: 3, maxCells: 100, kept: 3, cut: false, extent: [3, 2] },
    { name: 'a sheet past the rows kept is cut before the first row beyond', xml: sheet(rows(5)), maxRows: 3, maxCells: 100, kept: 3, cut: true, extent: [5, 2] },
    { name: 'a wide sheet is cut before the row that would pass the cells', xml: sheet(rows(5, 3)), maxRows: 100, maxCells: 7, kept: 2, cut: true, extent: [5, 3] },
    { name: 'no row kept when the first passes the cells', xml: sheet(rows(2, 3)), maxRows: 100, maxCells: 2, kept: 0, cut: true, extent: [2, 3] },
  ])('$name', ({ xml, maxRows, maxCells, kept, cut, extent }) => {
    const result = read(xml, maxRows, maxCells);
    expect(result.cut).toBe(cut);
    expect(result.keptRows).toBe(kept);
    expect([result.rows, result.cols]).toEqual(extent);
    if (!cut) {
      expect(result.xml).toBe(xml);
      return;
    }
    // Closed after the rows kept, with nothing of the rest.
    const kept_ = new DOMParser().parseFromString(result.xml, 'text/xml');
    expect(kept_.getElementsByTagName('parsererror')).toHaveLength(0);
    expect(kept_.getElementsByTagName('row')).toHaveLength(kept);
    expect(result.xml.startsWith(xml.slice(0, xml.indexOf('<row')))).toBe(true);
    expect(result.xml).not.toContain('mergeCells');
  });

  it('closes a cut sheet with its own prefixes', () => {
    const xml = sheet(Array.from({ length: 3 }, (_, r) => [value(`A${r + 1}`, r, 'x:')]), { prefix: 'x:' });
    const result = read(xml, 1, 100);
    expect(result.xml.endsWith('</x:row></x:sheetData></x:worksheet>')).toBe(true);
    expect(new DOMParser().parseFromString(result.xml, 'text/xml').getElementsByTagName('parsererror')).toHaveLength(0);
  });

  it('takes rows and cells written without their references as following the ones before', () => {
    const xml = sheet([]).replace('<sheetData></sheetData>', '<sheetData><row><c><v>1</v></c><c><v>2</v></c></row><row r="4"><c><v>3</v></c></row><row/><row><c r="D7"><v>4</v></c></row></sheetData>');
    const result = read(xml, 100, 100, 3);
    expect([result.rows, result.cols]).toEqual([7, 4]);
    expect(result.keptRows).toBe(7);
  });

  it('knows the last shared string the kept rows use, not those of the rows left out', () => {
    const xml = sheet([[shared('A1', 4), value('B1', 99)], [shared('A2', 2)], [shared('A3', 50)]]);
    expect(read(xml, 2, 100).sharedMax).toBe(4);
    expect(read(xml, 3, 100).sharedMax).toBe(50);
    expect(read(sheet(rows(2)), 2, 100).sharedMax).toBe(-1);
  });

  it.each([
    ['A', 0],
    ['Z', 25],
    ['AA', 26],
    ['XFD', 16383],
  ])('reads column %s as index %i', (letters, index) => {
    expect(columnIndex(letters)).toBe(index);
  });
});

describe('SharedStringsPrefix', () => {
  const strings = (count: number) =>
    `<?xml version="1.0"?><sst xmlns="urn:x" count="${count}">${Array.from({ length: count }, (_, i) => (i % 2 ? `<si><r><t>rich ${i}</t></r></si>` : `<si><t>plain ${i}</t></si>`)).join('')}</sst>`;

  it.each([
    { keep: 3, of: 10 },
    { keep: 10, of: 10 },
    { keep: 0, of: 4 },
  ])('keeps the first $keep of $of strings, closed, and then needs no more', ({ keep, of }) => {
    const reader = new SharedStringsPrefix(keep);
    const bytes = encoder.encode(strings(of));
    for (let at = 0; at < bytes.length; at += 5) reader.take(bytes.subarray(at, at + 5));
    const kept = new DOMParser().parseFromString(decoder.decode(reader.finish()), 'text/xml');
    expect(kept.getElementsByTagName('parsererror')).toHaveLength(0);
    expect(kept.getElementsByTagName('si')).toHaveLength(keep);
    expect(reader.complete).toBe(true);
  });
});
