import { describe, expect, it } from 'vitest';
import { renderCodeLines, renderPlainLines } from './code';
import { MAX_CELL_CHARS, renderCsvTable, parseCsv } from './csv';
import { codeLinePieces, plainLinePieces } from './linePieces';
import { cutLongRuns, lineRows, MAX_LINE_CHARS, truncationMark } from './longText';

const MAX = MAX_LINE_CHARS;

/** The note a mark carries, as the page shows it; null when there is no mark. */
function noteOf(html: string): string | null {
  const box = document.createElement('div');
  box.innerHTML = html;
  return box.querySelector('.text-truncated')?.getAttribute('data-note') ?? null;
}

/** The text a fragment shows, the marks' notes (which are no text) aside. */
function textOf(html: string): string {
  const box = document.createElement('div');
  box.innerHTML = html;
  return box.textContent ?? '';
}

describe('lineRows', () => {
  it.each([
    ['a line within the bound is one row', 'abcde', 5, ['abcde']],
    ['a run one over the bound goes on in a second row', 'abcdef', 5, ['abcde', 'f']],
    ['a row ends after white space near the bound', 'aa bb cc', 5, ['aa ', 'bb cc']],
    ['a row ends after a separator near the bound', '{"a":1,"b":2}', 8, ['{"a":1,', '"b":2}']],
    ['elements open at a row\'s end are closed and opened again with their attributes', '<span class="a">ab<span class="b">cdef</span></span>', 3, ['<span class="a">ab<span class="b">c</span></span>', '<span class="a"><span class="b">def</span></span>']],
    ['a character reference counts as one and is never split', 'ab&amp;cd', 3, ['ab&amp;', 'cd']],
    ['a reference beyond the basic plane counts as two', '&#x1F600;abc', 3, ['&#x1F600;a', 'bc']],
    ['a pair of surrogates is never split', 'ab\u{1F600}c', 3, ['ab', '\u{1F600}c']],
    ['markup alone does not count', '<span class="hljs-string">' + 'x'.repeat(5) + '</span>', 5, ['<span class="hljs-string">xxxxx</span>']],
    ['a line of many rows', 'x'.repeat(12), 5, ['xxxxx', 'xxxxx', 'xx']],
  ])('%s', (_name, html, max, want) => {
    expect(lineRows(html, max)).toEqual(want);
  });

  it('gives rows whose text joined is the line, none longer than the bound', () => {
    const html = renderCodeLines(`let s = "${'word '.repeat(9_000)}"; // ${'x'.repeat(30_000)}`, 'javascript', 'en');
    const texts = html.map(textOf);
    expect(texts.join('')).toBe(`1let s = "${'word '.repeat(9_000)}"; // ${'x'.repeat(30_000)}`);
    expect(Math.max(...texts.map((text) => text.length))).toBeLessThanOrEqual(MAX + 1);
  });
});

describe('cutLongRuns', () => {
  it.each([
    ['no run over the bound', 'aaaa bbbb', 4, null],
    ['a run at the bound', 'aaaaa b', 5, null],
    ['a run one over the bound', 'aaaaaa b', 5, [{ text: 'aaaaa', cutFrom: 6 }, { text: ' b' }]],
    ['two long runs, text kept between them', 'x aaaaaaa y bbbbbbbb', 5, [{ text: 'x aaaaa', cutFrom: 7 }, { text: ' y bbbbb', cutFrom: 8 }, { text: '' }]],
    // The web view breaks Chinese, Japanese and Korean text between any two characters.
    ['Chinese text has a break between its characters', '中文中文中文中文', 3, null],
    ['a tab and a line break are breaks too', 'aaa\taaa\naaa', 3, null],
    ['a no-break space is no break', 'aaa\u00a0aaa', 5, [{ text: 'aaa\u00a0a', cutFrom: 7 }, { text: '' }]],
  ])('%s', (_name, text, max, want) => {
    expect(cutLongRuns(text, max)).toEqual(want);
  });
});

describe('the line bound of each kind', () => {
  const line = (length: number) => 'x'.repeat(length);

  it.each([
    ['just under', MAX - 1, false],
    ['at', MAX, false],
    ['just over', MAX + 1, true],
  ])('%s the bound: CSV cells, code and plain lines are shown whole, going on in rows past it', (_name, length, cut) => {
    const csv = renderCsvTable(parseCsv('a,b\n' + line(length) + ',short\n'), 'en');
    expect(noteOf(csv)).toBe(null);
    const box = document.createElement('div');
    box.innerHTML = csv;
    const cell = box.querySelector('tbody td:nth-child(2)')!;
    expect(cell.textContent).toBe(line(length));
    // Past the bound the cell wraps, its rows with a place to break between them.
    expect(cell.className).toBe(cut ? 'csv-long' : '');
    expect(cell.querySelectorAll('.csv-long-text')).toHaveLength(cut ? 1 : 0);
    expect(cell.querySelectorAll('wbr')).toHaveLength(cut ? 1 : 0);
    expect(box.querySelector('tbody td:nth-child(3)')!.outerHTML).toBe('<td>short</td>');
    const code = renderCodeLines(line(length) + '\nshort', 'plaintext', 'en');
    const plain = renderPlainLines(line(length) + '\nshort', 'en');
    for (const rows of [code, plain]) {
      // Nothing is left out: the line's rows hold all of it, none longer than the bound, with no note.
      const lineRowsShown = rows.slice(0, -1);
      expect(lineRowsShown).toHaveLength(cut ? 2 : 1);
      expect(lineRowsShown.map(textOf).join('')).toBe('1' + line(length));
      expect(lineRowsShown.every((row) => noteOf(row) === null)).toBe(true);
      if (cut) expect(lineRowsShown[1]).toBe('<div class="code-line code-cont" data-line="1"><span class="code-ln"></span><span class="code-content">x</span></div>');
      // The other lines are as they were.
      expect(rows.at(-1)).toBe('<div class="code-line"><span class="code-ln">2</span><span class="code-content">short</span></div>');
    }
  });

  it('goes on with a highlighted line in rows, its markup closed and opened again, and keeps the highlighting of the lines after it', () => {
    const text = `const s = "${line(MAX + 50)}";\nconst t = 1; /* open\nstill a comment */`;
    const lines = renderCodeLines(text, 'javascript', 'zh');
    expect(lines).toHaveLength(4);
    const [first, rest] = [lines[0], lines[1]].map((html) => {
      const box = document.createElement('div');
      box.innerHTML = html;
      return box.querySelector('.code-line')!;
    });
    expect(first.querySelector('.code-ln')!.textContent).toBe('1');
    expect(first.querySelector('.hljs-string')!.textContent).toBe('"' + line(MAX - 11));
    expect(rest.classList.contains('code-cont')).toBe(true);
    expect(rest.getAttribute('data-line')).toBe('1');
    expect(rest.querySelector('.code-ln')!.textContent).toBe('');
    expect(rest.querySelector('.hljs-string')!.textContent).toBe(line(61) + '"');
    expect(rest.querySelector('.code-content')!.textContent).toBe(line(61) + '";');
    expect(lines[3]).toContain('<span class="hljs-comment">still a comment */</span>');
  });

  it('gives the same lines in pieces as whole', () => {
    const text = Array.from({ length: 12 }, (_, i) => (i % 3 === 0 ? line(MAX + i) : 'let a' + i + ' = 1;')).join('\n');
    expect([...codeLinePieces(text, 'javascript', 'en', 4, 5)].flat()).toEqual(renderCodeLines(text, 'javascript', 'en'));
    expect([...plainLinePieces(text, 'en', 4, 5)].flat()).toEqual(renderPlainLines(text, 'en'));
  });

  it.each([
    ['just under', MAX_CELL_CHARS - 1, false],
    ['at', MAX_CELL_CHARS, false],
    ['just over', MAX_CELL_CHARS + 1, true],
    ['a megabyte long', 1 << 20, true],
  ])('%s the cell bound, a CSV cell shows its first characters and says how long it is', (_name, length, cut) => {
    const box = document.createElement('div');
    box.innerHTML = renderCsvTable(parseCsv('a\n' + 'y'.repeat(length) + '\n'), 'en');
    const cell = box.querySelector('tbody td:nth-child(2)')!;
    expect(cell.textContent).toBe('y'.repeat(cut ? MAX_CELL_CHARS : length));
    const note = cell.querySelector('.text-truncated');
    expect(note === null).toBe(!cut);
    if (cut) expect(note!.getAttribute('data-note')).toContain(length.toLocaleString('en'));
  });

  it('never cuts a long CSV cell within a surrogate pair, and escapes every row of it', () => {
    const text = '<'.repeat(MAX - 1) + '\u{1F600}tail';
    const csv = renderCsvTable(parseCsv('a,b\n1,' + text + '\n'), 'en');
    const cell = /<td class="csv-long"><div class="csv-long-text">(.*?)<\/div><\/td>/.exec(csv)![1];
    expect(cell.split('<wbr>')).toEqual(['&lt;'.repeat(MAX - 1), '\u{1F600}tail']);
    expect(textOf(csv)).toContain(text);
  });

  it('writes the note into an attribute, quotes escaped, so it is no text of the document', () => {
    const mark = truncationMark(20, 10, 'en');
    expect(textOf(mark)).toBe('');
    expect(mark).toMatch(/^<span class="text-truncated" data-note="[^"]*"><\/span>$/);
  });
});
