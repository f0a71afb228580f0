import { describe, expect, it, vi } from 'vitest';
import { leavesNothingOpen } from '../base/htmlScan';
import { markdownRenderer, renderMarkdown } from './markdown';
import { assemblePieces, FIRST_PIECE_CHARS, FIRST_PIECE_HTML_PER_SOURCE, markdownPieces } from './markdownPieces';

const PREFIX = 'http://127.0.0.1:4000/secret/';

const DOCUMENTS: Array<[string, string]> = [
  ['an empty document', ''],
  ['references defined at the end', 'See [the site][s] and [other].\n\n# Part\n\nAgain [s].\n\n[s]: https://example.com "Site"\n[other]: ./x.md\n'],
  [
    'footnotes defined at the end, repeated, inline and holding blocks',
    'One[^a] two[^b] one again[^a] inline^[short *note* https://example.org].\n\n## Middle\n\nMore[^c].\n\n' +
      '[^a]: First note.\n[^b]: Second\n\n    # Heading in a note\n\n    with more[^a].\n[^c]: Third, with `code`.\n[^unused]: Never cited.\n',
  ],
  ['definitions without any reference', 'Text.\n\n[^x]: alone\n'],
  ['duplicate headings across the document', '# Intro\n\ntext\n\n# Intro\n\n## Intro\n\n# Intro-1\n\n# Intro\n\nSetext\n===\n\n# Setext\n'],
  ['maths inline and displayed', 'Inline $a^2+b^2=c^2$ here.\n\n$$\n\\int_0^1 x\\,dx\n$$\n\nAnd \\$ plain.\n\n$$x$$\n'],
  ['fences, highlighted and not', '```js\n/* a comment\n   over lines */\nconst s = `multi\nline`;\n```\n\n```mermaid\ngraph TD; A-->B\n```\n\n```\nplain <b>\n```\n\n    indented code\n'],
  ['raw HTML blocks left open across blocks', '<div class="box">\n\n# Inside\n\nparagraph\n\n</div>\n\n<details>\n<summary>More</summary>\n\ntext\n\n</details>\n\n<!-- a\ncomment -->\n\n<script>\nlet a = "<div>";\n</script>\n\nafter\n'],
  ['a stray closing tag and an unclosed element', '</div>\n\npara\n\n<section>\n\nnever closed\n\n# End\n'],
  [
    'blocks a head cut would cut short: a loose list, a setext heading, a table, a fence and maths over blank lines',
    '- one\n\n  more of one\n\n- two\n\nA heading\nover lines\n===\n\n| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\n' +
      '```\nfenced\n\nstill fenced\n```\n\n$$\nx\n\ny\n$$\n\n> quoted\nlazy line\n\nend [x] ^[inline note]\n',
  ],
  [
    'footnotes and references defined beside their use, cited again later',
    'One[^a] and [site].\n\n[^a]: First.\n[site]: https://example.com\n\nTwo[^b] and [site] again.\n\n[^b]: Second.\n\n' +
      'Three cites one[^a] and two[^b] again, and [Site] in capitals.\n\n[^c]: Never cited.\n',
  ],
  [
    'labels used early and defined late in another case, spacing or line',
    'See [The   Site] and [two\nlines] and[^Note].\n\npara\n\npara\n\n[the site]: /a\n[Two lines]: /b\n[^Note]: noted\n',
  ],
  ['a reference defined early and again late', '[x]: /first\n\nUse [x].\n\npara\n\npara\n\n[x]: /second\n\nUse [x] again.\n'],
  [
    'escaped brackets in labels and formulas',
    'See [a\\]b] and $\\left[ x \\right]$ and \\[not].\n\npara\n\npara\n\n[a\\]b]: /esc\n[not]: /n\n',
  ],
  ['a footnote defined early that cites a reference defined late', 'Text[^a].\n\n[^a]: See [later].\n\npara\n\npara\n\n[later]: /l\n'],
  ['tables, lists, quotes, images and links', '| a | b |\n|---|---|\n| 1 | 2 |\n\n- one\n  - two\n\n    para\n- three\n\n> quote\n> - item\n\n![pic](img/a.png) [local](#intro) www.example.com\n'],
  // As a README often is: its links and notes all defined at its very end.
  [
    'a README whose references and notes are all defined at its end',
    '# Project [badge][b]\n\nSee [the docs][docs], [Docs] and ![logo][img] for more[^why].\n\n## Install [here][docs]\n\n' +
      '- step one[^why]\n- step [two][docs]\n\n> quoted [docs] and [^how]\n\n| col [docs] | b |\n|---|---|\n| [b] | $x$ |\n\n' +
      '## Install here\n\nText.\n\n[docs]: https://example.com/docs "Docs"\n[b]: ./badge.md\n[img]: img/logo.png\n' +
      '[^why]: Because [docs].\n[^how]: See the [^why] note.\n',
  ],
  [
    'notes cited early and defined at the end, with notes defined early cited late',
    '[^early]: Defined first.\n\nStart[^late] and[^early].\n\n' + 'Filler paragraph.\n\n'.repeat(8) +
      'Again[^early][^late].\n\n[^late]: Defined last, citing [^early].\n',
  ],
  [
    'a late reference that turns heading text into a link, so its id changes',
    '# [Title][t]\n\n## [Title][t]\n\ntext\n\n# Title\n\n[t]: /t\n',
  ],
];

// A long document of everything at once, with its references and notes at the end.
function longDocument(): string {
  const parts: string[] = [];
  for (let i = 0; i < 400; i++) {
    parts.push(`## Section ${i % 7}\n\nText ${i} with [a link][r${i % 5}], a note[^n${i % 9}] and $x_${i}$.\n`);
    if (i % 10 === 0) parts.push('```python\n"""doc\nstring"""\ndef f():\n    return 1\n```\n');
    if (i % 25 === 0) parts.push('<div>\n\ninside ' + i + '\n\n</div>\n');
  }
  for (let r = 0; r < 5; r++) parts.push(`[r${r}]: https://example.com/${r}`);
  for (let n = 0; n < 9; n++) parts.push(`[^n${n}]: Note ${n}.`);
  return parts.join('\n');
}

describe('markdownPieces', () => {
  it.each(DOCUMENTS)('joins to the whole render, cut wherever it can be: %s', (_name, text) => {
    const whole = renderMarkdown(text, '/docs', PREFIX);
    // The first piece from heads of every size, and from the whole parse.
    for (const headChars of [1, 5, 17, 40, 90, Infinity]) {
      const pieces = [...markdownPieces(text, '/docs', PREFIX, 1, 1, headChars)];
      expect(assemblePieces(pieces)).toBe(whole);
      // Every piece but the last leaves nothing open, so it can go in on its
      // own; a piece replacing the first too; only the first is replaced.
      for (const piece of pieces.slice(0, -1)) expect(leavesNothingOpen(piece.html)).toBe(true);
      expect(pieces.filter((piece) => piece.replaces !== undefined).every((piece) => piece.replaces === 0)).toBe(true);
    }
  });

  it('cuts a long document into a first piece of about the first size and later ones of the later size', () => {
    const text = longDocument();
    const whole = renderMarkdown(text, '/', PREFIX);
    const pieces = [...markdownPieces(text, '/', PREFIX, 2_000, 20_000)].map((piece) => piece.html);
    expect(pieces.join('')).toBe(whole);
    expect(pieces.length).toBeGreaterThan(3);
    expect(pieces[0].length).toBeGreaterThanOrEqual(2_000);
    expect(pieces[0].length).toBeLessThan(20_000);
    for (const piece of pieces.slice(1, -1)) expect(piece.length).toBeGreaterThanOrEqual(20_000);
    // The footnote list closes the last piece.
    expect(pieces[pieces.length - 1]).toContain('footnotes');
  });

  const sections = (body: (i: number) => string) =>
    Array.from({ length: 2_000 }, (_, i) => `## A heading\n\n${body(i)}\n\n`).join('');
  it.each([
    ['without any definition', sections(() => 'A paragraph with [r].'), false],
    // The head shows "[r]" as written, and is replaced by its links once the whole is parsed.
    ['with a reference defined at its end, replaced once the whole is parsed', sections(() => 'A paragraph with [r].') + '\n[r]: https://example.com\n', true],
    ['with notes defined at its end, replaced once the whole is parsed', sections((i) => `A note[^n${i % 50}].`) + '\n' + Array.from({ length: 50 }, (_, i) => `[^n${i}]: Note ${i}.`).join('\n') + '\n', true],
    // As long documents often have them: each note defined right after the section citing it.
    ['with notes defined beside their citations', sections((i) => `A note[^n${i}].\n\n[^n${i}]: Note ${i}.`), false],
  ])('gives the first piece of a long document from its head alone, %s', (_name, body, replaced) => {
    const text = 'Intro text.\n\n' + body;
    const parse = vi.spyOn(markdownRenderer.block, 'parse');
    try {
      const pieces = markdownPieces(text, '/', '', 100, 1_000, 1_000);
      const first = pieces.next();
      expect(first.done).toBe(false);
      const parsed = parse.mock.calls.map((call) => call[0].length);
      expect(parsed).toEqual([expect.any(Number)]);
      expect(parsed[0]).toBeLessThan(2_000);
      const rest = [...pieces];
      expect(parse.mock.calls.map((call) => call[0].length)).toEqual([parsed[0], text.length]);
      // Only the first piece is rendered again, and only when its HTML changes.
      expect(rest.filter((piece) => piece.replaces !== undefined).map((piece) => piece.replaces)).toEqual(replaced ? [0] : []);
      expect(assemblePieces([first.value!, ...rest])).toBe(renderMarkdown(text, '/', ''));
    } finally {
      parse.mockRestore();
    }
  });

  it('ends the head before a citation whose note is defined after it', () => {
    const text = 'Intro text.\n\n' + sections((i) => `A note[^n${i}].\n\n[^n${i}]: Note ${i}.`);
    // The head would end with the line citing note 40, before that note's definition.
    const headChars = text.indexOf('[^n40]');
    const parse = vi.spyOn(markdownRenderer.block, 'parse');
    try {
      const pieces = markdownPieces(text, '/', '', 100, 1_000, headChars);
      const first = pieces.next();
      expect(parse.mock.calls.map((call) => call[0].length)).toEqual([text.lastIndexOf('\n', headChars) + 1]);
      const rest = [...pieces];
      expect(rest.some((piece) => piece.replaces !== undefined)).toBe(false);
      expect(assemblePieces([first.value!, ...rest])).toBe(renderMarkdown(text, '/', ''));
    } finally {
      parse.mockRestore();
    }
  });

  it('keeps a piece open while raw HTML leaves an element open', () => {
    const text = '<div>\n\n' + 'para\n\n'.repeat(50) + '</div>\n\n' + 'after\n\n'.repeat(200);
    const pieces = [...markdownPieces(text, '/', '', 1, 1)].map((piece) => piece.html);
    expect(pieces.length).toBeGreaterThan(1);
    expect(pieces[0]).toMatch(/^<div>[\s\S]*<\/div>\n/);
    expect(pieces.join('')).toBe(renderMarkdown(text, '/', ''));
  });

  it.each([
    ['prose', (i: number) => `## Part ${i}\n\n${'Plain words in a row. '.repeat(12)}\n`],
    [
      'short parts dense with formulas',
      (i: number) => `## Part ${i}\n\nIt weighs $\\int_0^1 \\frac{x^2}{1+x}\\,dx$ against $\\sum_k k^2$.\n\n$$\n\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}\n$$\n`,
    ],
  ])('gives a long document of %s a first piece of at least its size in HTML and an eighth of that in source', (_name, part) => {
    const text = Array.from({ length: 3_000 }, (_, i) => part(i)).join('\n');
    const first = markdownPieces(text, '/', '').next().value!.html;
    const partsIn = first.split('<h2').length - 1;
    const sourceIn = text.indexOf(`## Part ${partsIn}\n`);
    expect(first.length).toBeGreaterThanOrEqual(FIRST_PIECE_CHARS);
    expect(sourceIn).toBeGreaterThanOrEqual(FIRST_PIECE_CHARS / FIRST_PIECE_HTML_PER_SOURCE);
    expect(first.endsWith('\n')).toBe(true);
    expect(renderMarkdown(text, '/', '').startsWith(first)).toBe(true);
  });
});

