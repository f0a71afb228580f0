import { describe, expect, it } from 'vitest';
import { MAX_CODE_LINES, renderCodeLines, renderPlainLines } from './code';
import { codeLinePieces, plainLinePieces, stretchEnd } from './linePieces';

const CODE: Array<[string, string, string]> = [
  ['an empty file', 'javascript', ''],
  ['a file ending with a line feed', 'javascript', 'let a = 1;\n\nlet b = 2;\n'],
  [
    'a block comment and a template string running over blank lines',
    'javascript',
    'const x = 1;\n\n/* a comment\n\nover blank\n\nlines */\nconst s = `multi\n\nline ${x}\n\nstring`;\n\nfunction f() {\n\n  return "a";\n}\n',
  ],
  ['a docstring over blank lines', 'python', 'def f():\n    """doc\n\n    string\n\n    """\n\n    return 1\n\nclass A:\n\n    pass\n'],
  ['a heredoc-like shell string', 'bash', 'echo "one\n\ntwo"\n\ncat <<EOF\nx\n\nEOF\n\nls\n'],
  ['a language the highlighter does not know', 'no-such-language', 'a < b\n\n& c\n'],
  ['CR LF line ends and no blank line at all', 'c', 'int a;\r\nint b;\r\n/* c\r\n*/\r\nint d;\r\n'],
  ['markup with a script', 'xml', '<div>\n\n<script>\nlet a = "<p>";\n\n</script>\n\n<!-- a\n\ncomment -->\n</div>\n'],
];

// A long file of every kind of construct, repeated, with blank lines between.
function longJavaScript(lines: number): string {
  const parts: string[] = [];
  for (let i = 0; parts.length < lines; i++) {
    parts.push(`// line ${i}`, `function f${i}(a) {`, '  /* a comment', '', '  over lines */', '  return `t', '', '${a}`;', '}', '');
  }
  return parts.slice(0, lines).join('\n');
}

describe('codeLinePieces', () => {
  it.each(CODE)('joins to the whole render, cut after every line it can: %s', (_name, language, text) => {
    const pieces = [...codeLinePieces(text, language, 'en', 1, 1)];
    expect(pieces.flat()).toEqual(renderCodeLines(text, language, 'en'));
  });

  it('sends a first piece of about the first size and larger ones after it', () => {
    const text = longJavaScript(5_000);
    const pieces = [...codeLinePieces(text, 'javascript', 'en', 100, 1_000)];
    expect(pieces.flat()).toEqual(renderCodeLines(text, 'javascript', 'en'));
    expect(pieces[0].length).toBeGreaterThanOrEqual(100);
    expect(pieces[0].length).toBeLessThan(400);
    expect(pieces.length).toBeGreaterThan(3);
  });

  it('keeps a piece going while a comment is open, and cuts where it closes', () => {
    const text = 'a;\n\n/*\n' + 'x\n\n'.repeat(50) + '*/\n\nb;\n\nc;\n';
    const pieces = [...codeLinePieces(text, 'javascript', 'en', 1, 1)];
    expect(pieces.flat()).toEqual(renderCodeLines(text, 'javascript', 'en'));
    // The comment's lines all come in one piece.
    const withComment = pieces.find((piece) => piece.some((line) => line.includes('/*')))!;
    expect(withComment.some((line) => line.includes('*/'))).toBe(true);
  });

  it('stops after the most lines shown and announces the total, like the whole render', () => {
    const text = 'x\n'.repeat(MAX_CODE_LINES + 4);
    const pieces = [...codeLinePieces(text, 'plaintext', 'en')];
    const joined = pieces.flat();
    expect(joined).toEqual(renderCodeLines(text, 'plaintext', 'en'));
    expect(joined[joined.length - 1]).toContain('code-truncated');
  });
});

describe('plainLinePieces', () => {
  it.each([
    ['empty text', ''],
    ['markup characters and a final line feed', 'a < b & c\n\n> d\n'],
    ['more lines than are shown', 'line\n'.repeat(MAX_CODE_LINES + 1)],
  ])('joins to the whole render: %s', (_name, text) => {
    expect([...plainLinePieces(text, 'zh', 3, 7)].flat()).toEqual(renderPlainLines(text, 'zh'));
  });
});

describe('stretchEnd', () => {
  it.each([
    ['after a blank line within reach', 'a\nb\nc\n\nd\n', 2, 7],
    ['after the count when no blank line comes', 'a\nb\nc\nd\n', 1, 2],
    ['at the end of a text without a final line feed', 'a\nb', 5, 3],
  ])('ends a stretch %s', (_name, text, count, end) => {
    expect(stretchEnd(text, 0, count)).toBe(end);
  });
});
