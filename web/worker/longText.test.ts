import { describe, expect, it } from 'vitest';
import { renderCodeLines, renderPlainLines } from './code';
import { renderCsvTable, parseCsv } from './csv';
import { codeLinePieces, plainLinePieces } from './linePieces';
import { boundedText, cutLineHtml, cutLongRuns, MAX_LINE_CHARS, truncationMark } from './longText';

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

describe('cutLineHtml', () => {
  it.each([
    ['text shorter than the bound', 'abcd', 5, null],
    ['text at the bound', 'abcde', 5, null],
    ['text one over the bound', 'abcdef', 5, { html: 'abcde', total: 6 }],
    ['spans left open at the cut are closed', '<span class="a">ab<span class="b">cdef</span></span>', 3, { html: '<span class="a">ab<span class="b">c</span></span>', total: 6 }],
    ['a character reference counts as its character', '&lt;&amp;&gt;&quot;x', 4, { html: '&lt;&amp;&gt;&quot;', total: 5 }],
    ['a reference beyond the basic plane counts as two', '&#x1F600;abc', 3, { html: '&#x1F600;a', total: 5 }],
    ['a surrogate pair is never split', 'ab\u{1F600}cd', 3, { html: 'ab', total: 6 }],
    ['markup alone does not count', '<span class="hljs-string">' + 'x'.repeat(5) + '</span>', 5, null],
  ])('%s', (_name, html, max, want) => {
    expect(cutLineHtml(html, max)).toEqual(want);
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
  ])('%s the bound: code, plain text and CSV cells cut only beyond it', (_name, length, cut) => {
    const code = renderCodeLines(line(length) + '\nshort', 'plaintext', 'en');
    const plain = renderPlainLines(line(length) + '\nshort', 'en');
    const csv = renderCsvTable(parseCsv('a,b\n' + line(length) + ',short\n'), 'en');
    for (const html of [code[0], plain[0], csv]) {
      expect(noteOf(html)).toBe(cut ? `… ${length.toLocaleString()} characters here; showing first ${MAX.toLocaleString()} for smoothness` : null);
      expect(textOf(html)).toContain(line(Math.min(length, MAX)));
      expect(textOf(html)).not.toContain(line(MAX + 1));
    }
    // The other lines are as they were.
    expect(code[1]).toBe('<div class="code-line"><span class="code-ln">2</span><span class="code-content">short</span></div>');
  });

  it('cuts a highlighted line within its markup and keeps the highlighting of the lines after it', () => {
    const text = `const s = "${line(MAX + 50)}";\nconst t = 1; /* open\nstill a comment */`;
    const lines = renderCodeLines(text, 'javascript', 'zh');
    expect(lines).toHaveLength(3);
    const content = lines[0];
    expect(noteOf(content)).toBe(`… 此处共 ${(MAX + 63).toLocaleString()} 个字符，为保持流畅仅显示前 ${MAX.toLocaleString()} 个`);
    const box = document.createElement('div');
    box.innerHTML = content;
    expect(box.querySelector('.hljs-string')!.textContent).toBe('"' + line(MAX - 11));
    expect(lines[2]).toContain('<span class="hljs-comment">still a comment */</span>');
  });

  it('gives the same lines in pieces as whole', () => {
    const text = Array.from({ length: 12 }, (_, i) => (i % 3 === 0 ? line(MAX + i) : 'let a' + i + ' = 1;')).join('\n');
    expect([...codeLinePieces(text, 'javascript', 'en', 4, 5)].flat()).toEqual(renderCodeLines(text, 'javascript', 'en'));
    expect([...plainLinePieces(text, 'en', 4, 5)].flat()).toEqual(renderPlainLines(text, 'en'));
  });

  it('never cuts within a surrogate pair, and escapes what it keeps', () => {
    const text = '<'.repeat(MAX - 1) + '\u{1F600}tail';
    const html = boundedText(text, 'en');
    expect(html.startsWith('&lt;'.repeat(MAX - 1))).toBe(true);
    expect(html).not.toContain('\ud83d');
    expect(noteOf(html)).toContain((MAX + 5).toLocaleString());
  });

  it('writes the note into an attribute, quotes escaped, so it is no text of the document', () => {
    const mark = truncationMark(20, 10, 'en');
    expect(textOf(mark)).toBe('');
    expect(mark).toMatch(/^<span class="text-truncated" data-note="[^"]*"><\/span>$/);
  });
});
