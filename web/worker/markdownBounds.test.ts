import { describe, expect, it } from 'vitest';
import { leavesNothingOpen } from '../base/htmlScan';
import { MAX_LINE_CHARS } from './longText';
import { renderMarkdown } from './markdown';
import { MAX_BLOCK_CHARS, MAX_FORMULA_CHARS, MAX_TABLE_CELLS, MAX_TABLE_COLUMNS, TYPESET_FORMULAS } from './markdownBounds';
import { assemblePieces, markdownPieces } from './markdownPieces';

function parse(html: string): HTMLElement {
  const box = document.createElement('div');
  box.innerHTML = html;
  return box;
}

const notes = (box: HTMLElement) => [...box.querySelectorAll('.text-truncated')].map((mark) => mark.getAttribute('data-note'));
const textNote = (total: number, shown: number) =>
  `… ${total.toLocaleString()} characters here; showing first ${shown.toLocaleString()} for smoothness`;
const render = (text: string) => renderMarkdown(text, '/', '', 'en');

/** The pieces of `text`, cut small and from heads of several sizes, each joined equal to the whole. */
function expectPiecesJoinToWhole(text: string): void {
  const whole = render(text);
  for (const [first, later, head] of [
    [1, 1, Infinity],
    [200, 5_000, 300],
    [24_000, 256_000, 64_000],
  ]) {
    const pieces = [...markdownPieces(text, '/', '', first, later, head, 'en')];
    expect(assemblePieces(pieces)).toBe(whole);
    for (const piece of pieces.slice(0, -1)) expect(leavesNothingOpen(piece.html)).toBe(true);
  }
}

describe('the line bound in Markdown', () => {
  const word = (length: number) => 'w'.repeat(length);

  it.each([
    ['just under', MAX_LINE_CHARS - 1],
    ['at', MAX_LINE_CHARS],
    ['just over', MAX_LINE_CHARS + 1],
  ])('%s the bound: a word of a paragraph, of inline code, of a heading and of a table cell', (_name, length) => {
    const cut = length > MAX_LINE_CHARS;
    const text =
      `# Head ${word(length)}\n\nBefore *${word(length)}* after.\n\n\`${word(length)}\`\n\n` +
      `| a | b |\n|---|---|\n| ${word(length)} | two |\n`;
    const box = parse(render(text));
    const shown = word(Math.min(length, MAX_LINE_CHARS));
    expect(box.querySelector('h1')!.textContent).toBe('Head ' + shown);
    expect(box.querySelector('p em')!.textContent).toBe(shown);
    expect(box.querySelector('p')!.textContent).toBe('Before ' + shown + ' after.');
    expect(box.querySelector('p > code')!.textContent).toBe(shown);
    expect(box.querySelector('td')!.textContent).toBe(shown);
    expect(notes(box)).toEqual(cut ? Array(4).fill(textNote(length, MAX_LINE_CHARS)) : []);
  });

  // A JSON line of `length` characters whose last word is found nowhere else.
  const jsonLine = (length: number) => {
    let line = '[';
    for (let i = 0; line.length < length; i++) line += `{"id":${i},"name":"item ${i}"},`;
    return line.slice(0, length - 'tailword]'.length) + 'tailword]';
  };

  it.each([
    ['just under the line bound', MAX_LINE_CHARS - 1, 'js', 1],
    ['at the line bound', MAX_LINE_CHARS, 'js', 1],
    ['just over the line bound', MAX_LINE_CHARS + 1, 'js', 2],
    ['of 23,000 characters of JSON', 23_000, 'json', 3],
    ['of 23,000 characters without a language', 23_000, '', 3],
    ['at the bound of a block', MAX_BLOCK_CHARS, '', 10],
    ['over the bound of a block', MAX_BLOCK_CHARS + 1, '', 10],
  ])('shows a fenced line %s in rows of at most the line bound', (_name, length, language, rows) => {
    const line = language === 'json' ? jsonLine(length) : word(length);
    const shown = line.slice(0, MAX_BLOCK_CHARS);
    const box = parse(render('```' + language + '\n' + line + '\nshort\n```\n\nAfter.\n'));
    const pre = box.querySelector('pre')!;
    const code = pre.querySelector('code')!;
    // Every character is there up to a block's bound, the marks between rows adding none.
    expect(code.textContent).toBe(shown + '\nshort\n');
    expect(notes(box)).toEqual(length > MAX_BLOCK_CHARS ? [textNote(length, MAX_BLOCK_CHARS)] : []);
    expect(code.querySelectorAll('.row-cont')).toHaveLength(rows - 1);
    expect(pre.classList.contains('long-lines')).toBe(rows > 1);
    // No row is longer than the line bound, and the highlighting goes on across them.
    const texts = code.innerHTML.split('<span class="row-cont"></span>').map((html) => parse(html).textContent!);
    expect(texts.join('')).toBe(shown + '\nshort\n');
    expect(Math.max(...texts.map((text) => text.split('\n')[0].length))).toBeLessThanOrEqual(MAX_LINE_CHARS);
    if (language === 'json') expect(code.querySelectorAll('.hljs-string').length).toBeGreaterThan(100);
    expect(box.querySelector('pre + p')!.textContent).toBe('After.');
  });

  it('cuts a paragraph of one word of 2 MiB, keeping what stands before and after it', () => {
    const box = parse(render('Start ' + word(2 * 1024 * 1024) + ' end.\n\nNext paragraph.'));
    expect(box.querySelector('p')!.textContent).toBe('Start ' + word(MAX_LINE_CHARS) + ' end.');
    expect(notes(box)).toEqual([textNote(2 * 1024 * 1024, MAX_LINE_CHARS)]);
    expect(box.querySelectorAll('p')[1].textContent).toBe('Next paragraph.');
  });

  it.each([
    ['just under', MAX_BLOCK_CHARS - 1],
    ['at', MAX_BLOCK_CHARS],
    ['just over', MAX_BLOCK_CHARS + 1],
  ])('%s the bound of a block: a paragraph of words is cut, an element open there closed', (_name, length) => {
    const words = 'word '.repeat(Math.ceil(length / 5)).slice(0, length - 4);
    const box = parse(render('**' + words + 'tail**\n\nNext.'));
    const strong = box.querySelector('p strong')!;
    if (length > MAX_BLOCK_CHARS) {
      expect(strong.textContent).toBe((words + 'tail').slice(0, MAX_BLOCK_CHARS));
      expect(notes(box)).toEqual([textNote(length, MAX_BLOCK_CHARS)]);
    } else {
      expect(strong.textContent).toBe(words + 'tail');
      expect(notes(box)).toEqual([]);
    }
    expect(box.querySelectorAll('p')[1].textContent).toBe('Next.');
  });

  it('gives the same HTML in pieces as whole', () => {
    expectPiecesJoinToWhole(
      Array.from({ length: 30 }, (_, i) => `## H${i}\n\nText ${word(MAX_LINE_CHARS + i)} and \`${word(i * 700)}\`.\n\n`).join('') +
        '```\n' + word(MAX_LINE_CHARS * 2) + '\n```\n',
    );
  });
});

// Large renders are read by counting in their HTML: parsing megabytes in the
// test's DOM would take far longer than the render.
const count = (html: string, pattern: RegExp) => html.match(pattern)?.length ?? 0;
const blockNotes = (html: string) => [...html.matchAll(/<p class="block-truncated">([^<]*)<\/p>/g)].map((m) => m[1]);

describe('formulas typeset by the render and left to the page', () => {
  const formulas = (count: number) => Array.from({ length: count }, (_, i) => `$x_{${i}}$`).join(' ') + '\n\n$$\ny\n$$\n';

  it.each([
    ['under', TYPESET_FORMULAS - 2],
    ['at', TYPESET_FORMULAS - 1],
    ['over', TYPESET_FORMULAS],
    ['far over', TYPESET_FORMULAS + 500],
  ])('%s the count typeset: the later formulas are placeholders holding their source, with no note', (_name, inline) => {
    // The display formula at the end makes the count one more.
    const html = render(formulas(inline));
    const typeset = Math.min(inline + 1, TYPESET_FORMULAS);
    expect(count(html, /<span class="katex">/g)).toBe(typeset);
    expect(count(html, /<span class="math-lazy">/g)).toBe(Math.max(0, inline - TYPESET_FORMULAS));
    expect(html.includes(`<span class="math-lazy">$x_{${inline - 1}}$</span>`)).toBe(inline > TYPESET_FORMULAS);
    const displayLeft = inline + 1 > TYPESET_FORMULAS;
    expect(html.endsWith(displayLeft ? '<p class="math-lazy math-lazy-display">$$y\n$$</p>\n' : '</span></p>\n')).toBe(true);
    expect(html.includes('math-source') || html.includes('text-truncated')).toBe(false);
  });

  it('escapes the source of a placeholder and counts on across pieces', () => {
    const text = formulas(TYPESET_FORMULAS).replace(/ \$x/g, '\n\n$x') + '\n$a<b & c>d$\n';
    const html = render(text);
    expect(html).toContain('<p><span class="math-lazy">$a&lt;b &amp; c&gt;d$</span></p>');
    expect(assemblePieces(markdownPieces(text, '/', '', 1, 50_000, 1_000, 'en'))).toBe(html);
  });

  it.each([
    ['at', MAX_FORMULA_CHARS, true],
    ['just over', MAX_FORMULA_CHARS + 1, false],
  ])('a formula whose source is %s the bound of a line is typeset only within it', (_name, length, typeset) => {
    const source = 'x+'.repeat(length / 2 + 1).slice(0, length);
    const html = render('$' + source + '$');
    expect(count(html, /<span class="katex">/g)).toBe(typeset ? 1 : 0);
    expect(count(html, /class="math-source"/g)).toBe(typeset ? 0 : 1);
  });
});

describe('the table cell bound', () => {
  // Header cells count: a table of two columns holds its header and (bound − 2) / 2 rows.
  const table = (rows: number, from = 0) =>
    '| a | b |\n|---|---|\n' + Array.from({ length: rows }, (_, i) => `| r${from + i} | v |`).join('\n') + '\n\n';
  const fits = Math.floor((MAX_TABLE_CELLS - 2) / 2);
  const rowsNote = (rows: number, shown: number) =>
    `… ${rows.toLocaleString()} rows in table; showing first ${shown.toLocaleString()} for smoothness`;

  it.each([
    ['just under', fits - 1, fits - 1],
    ['at', fits, fits],
    ['just over', fits + 1, fits],
  ])('%s the bound: rows beyond it are left out, with a note, and what follows the table is read as before', (_name, rows, shown) => {
    const html = render(table(rows) + 'After the table.\n');
    expect(count(html, /<tr>/g)).toBe(shown + 1);
    expect(blockNotes(html)).toEqual(rows > shown ? [rowsNote(rows, shown)] : []);
    expect(html.endsWith('</table>\n' + (rows > shown ? `<p class="block-truncated">${rowsNote(rows, shown)}</p>\n` : '') + '<p>After the table.</p>\n')).toBe(true);
  });

  it('counts the cells of every table of the document in the order written', () => {
    const first = 20_000;
    const room = Math.floor((MAX_TABLE_CELLS - 2 * (first + 1) - 2) / 2);
    const text = table(first) + 'text\n\n' + table(room + 10, first) + table(3, 9_000_000) + '- a list after\n';
    const html = render(text);
    expect(html.split('<table>').slice(1).map((part) => count(part.split('</table>')[0], /<tr>/g) - 1)).toEqual([first, room, 0]);
    expect(blockNotes(html)).toEqual([rowsNote(room + 10, room), rowsNote(3, 0)]);
    expect(html.endsWith('<ul>\n<li>a list after</li>\n</ul>\n')).toBe(true);
    expectPiecesJoinToWhole(text);
  });
});

describe('the table column bound', () => {
  // A header and `rows` rows of `columns` cells, each cell naming its row and column.
  const wide = (columns: number, rows: number) => {
    const row = (cell: (c: number) => string) => '|' + Array.from({ length: columns }, (_, c) => cell(c)).join('|') + '|';
    return [row((c) => `h${c}`), row(() => '-'), ...Array.from({ length: rows }, (_, r) => row((c) => `r${r}c${c}`))].join('\n') + '\n\n';
  };
  const columnsNote = (columns: number) =>
    `… ${columns.toLocaleString()} columns in table; showing first ${MAX_TABLE_COLUMNS.toLocaleString()} for smoothness`;
  const cellsPerRow = (html: string) => html.split('<tr>').slice(1).map((row) => count(row.split('</tr>')[0], /<t[hd]>/g));

  it.each([
    ['just under', MAX_TABLE_COLUMNS - 1],
    ['at', MAX_TABLE_COLUMNS],
    ['just over', MAX_TABLE_COLUMNS + 1],
    ['far over', 20 * MAX_TABLE_COLUMNS],
  ])('%s the bound: every row keeps its first columns, with a note after the table', (_name, columns) => {
    const html = render(wide(columns, 3) + 'After the table.\n');
    const shown = Math.min(columns, MAX_TABLE_COLUMNS);
    expect(cellsPerRow(html)).toEqual([shown, shown, shown, shown]);
    expect(html).toContain(`<td>r2c${shown - 1}</td>\n</tr>`);
    expect(html).not.toContain(`r0c${shown}<`);
    expect(blockNotes(html)).toEqual(columns > shown ? [columnsNote(columns)] : []);
    expect(html.endsWith('<p>After the table.</p>\n')).toBe(true);
  });

  it('notes both bounds of a table too wide and too long, and gives the same HTML in pieces', () => {
    const columns = MAX_TABLE_COLUMNS + 500;
    const fits = Math.floor((MAX_TABLE_CELLS - columns) / columns);
    const text = wide(columns, fits + 3) + '## After\n';
    const html = render(text);
    expect(cellsPerRow(html)).toEqual(Array(fits + 1).fill(MAX_TABLE_COLUMNS));
    expect(blockNotes(html)).toEqual([
      columnsNote(columns),
      `… ${(fits + 3).toLocaleString()} rows in table; showing first ${fits.toLocaleString()} for smoothness`,
    ]);
    expectPiecesJoinToWhole(text);
  });
});

