import { describe, expect, it } from 'vitest';
import {
  MAX_CODE_LINES,
  escapeText,
  renderCodeLines,
  renderPlainLines,
  splitHighlightedLines,
  wrapCodeLines,
} from './code';

function parseLine(fragment: string): { number: string; content: string } {
  const box = document.createElement('div');
  box.innerHTML = fragment;
  const line = box.firstElementChild!;
  expect(line.className).toBe('code-line');
  return {
    number: line.querySelector('.code-ln')!.textContent!,
    content: line.querySelector('.code-content')!.innerHTML,
  };
}

/** Tags of a line's HTML, checked to open and close in nested order. */
function spansBalanced(html: string): boolean {
  let depth = 0;
  for (const tag of html.match(/<[^>]*>/g) ?? []) {
    if (tag.startsWith('</')) depth--;
    else if (!tag.endsWith('/>')) depth++;
    if (depth < 0) return false;
  }
  return depth === 0;
}

describe('escapeText', () => {
  it('escapes &, < and > and leaves quotes', () => {
    expect(escapeText(`a&b <c> "d" 'e' &amp;`)).toBe(`a&amp;b &lt;c&gt; "d" 'e' &amp;amp;`);
  });
});

describe('splitHighlightedLines', () => {
  it.each([
    ['no markup', 'a\nb', ['a', 'b']],
    ['a trailing line feed gives an empty last line', 'a\nb\n', ['a', 'b', '']],
    ['CR stays at the end of its line', 'a\r\nb', ['a\r', 'b']],
    [
      'a span across lines is closed and reopened',
      '<span class="c">x\ny\nz</span>w',
      ['<span class="c">x</span>', '<span class="c">y</span>', '<span class="c">z</span>w'],
    ],
    [
      'nested spans reopen outermost first',
      '<span class="a"><span class="b">1\n2</span></span>',
      ['<span class="a"><span class="b">1</span></span>', '<span class="a"><span class="b">2</span></span>'],
    ],
    ['a self-closing tag is not kept open', 'a<br/>\nb', ['a<br/>', 'b']],
    ['an unclosed tag takes the rest', 'a\nb<span x\ny', ['a', 'b<span x\ny']],
    ['empty text is one empty line', '', ['']],
  ])('%s', (_name, html, expected) => {
    expect(splitHighlightedLines(html)).toEqual(expected);
  });
});

describe('renderCodeLines and renderPlainLines', () => {
  it('numbers lines from 1 and keeps a last empty line', () => {
    const lines = renderPlainLines('a\nb\n');
    expect(lines.map(parseLine)).toEqual([
      { number: '1', content: 'a' },
      { number: '2', content: 'b' },
      { number: '3', content: '' },
    ]);
  });

  it('escapes plain text', () => {
    expect(parseLine(renderPlainLines('<script>&')[0]).content).toBe('&lt;script&gt;&amp;');
  });

  it.each([
    ['c', '/* one\n   two\n   three */\nint x = 1;', 0, 2],
    ['javascript', 'const s = `a\nb\nc`;\nlet y = "q";', 0, 2],
    ['python', 'def f():\n    """doc\n    more"""\n    return 1', 1, 2],
    ['xml', '<!--\n a\n b\n-->\n<p class="x">t</p>', 0, 3],
  ])('%s: every line has balanced spans and multi-line constructs are highlighted on each line', (language, text, from, to) => {
    const lines = renderCodeLines(text, language).map(parseLine);
    expect(lines).toHaveLength(text.split('\n').length);
    for (const line of lines) expect(spansBalanced(line.content)).toBe(true);
    for (let i = from; i <= to; i++) expect(lines[i].content).toMatch(/<span class="hljs-(comment|string)">/);
  });

  it.each([['nosuchlang'], [undefined], ['constructor']])(
    'answers language %j with escaped, unhighlighted lines',
    (language) => {
      const lines = renderCodeLines('a < b\nc', language).map(parseLine);
      expect(lines).toEqual([
        { number: '1', content: 'a &lt; b' },
        { number: '2', content: 'c' },
      ]);
    },
  );
});

describe('the line cap', () => {
  it('shows 100,000 lines and then the truncation note with the total', () => {
    const lines = renderPlainLines('x\n'.repeat(MAX_CODE_LINES) + 'last', 'en');
    expect(lines).toHaveLength(MAX_CODE_LINES + 1);
    expect(parseLine(lines[MAX_CODE_LINES - 1]).number).toBe('100000');
    expect(lines[MAX_CODE_LINES]).toBe(
      '<div class="code-truncated">… ' +
        (100001).toLocaleString() +
        ' lines in file; showing first ' +
        (100000).toLocaleString() +
        ' for smoothness</div>',
    );
  });

  it.each([
    ['zh', '… 文件共 ' + (123456).toLocaleString() + ' 行，为保持流畅仅渲染前 ' + (100000).toLocaleString() + ' 行'],
    [undefined, '… 文件共 ' + (123456).toLocaleString() + ' 行，为保持流畅仅渲染前 ' + (100000).toLocaleString() + ' 行'],
    ['en', '… ' + (123456).toLocaleString() + ' lines in file; showing first ' + (100000).toLocaleString() + ' for smoothness'],
  ])('writes the note in language %j', (uiLang, note) => {
    const lines = wrapCodeLines(new Array<string>(123456).fill(''), uiLang);
    expect(lines).toHaveLength(MAX_CODE_LINES + 1);
    expect(lines[MAX_CODE_LINES]).toBe('<div class="code-truncated">' + note + '</div>');
  });

  it('adds no note at exactly 100,000 lines', () => {
    const lines = wrapCodeLines(new Array<string>(MAX_CODE_LINES).fill('a'));
    expect(lines).toHaveLength(MAX_CODE_LINES);
    expect(lines[lines.length - 1]).toContain('code-ln">100000<');
  });
});
