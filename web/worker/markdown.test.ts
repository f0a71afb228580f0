import { describe, expect, it } from 'vitest';
import MarkdownIt from 'markdown-it';
import markdownItAnchor from 'markdown-it-anchor';
import markdownItFootnote from 'markdown-it-footnote';
import katexImport from '@vscode/markdown-it-katex';
import {
  highlightFence,
  isExternalImageSrc,
  linearFootnoteTail,
  markdownRenderer,
  renderMarkdown,
  slugifyHeading,
} from './markdown';

const PREFIX = 'http://127.0.0.1:4000/secret/';

function parse(html: string): HTMLElement {
  const box = document.createElement('div');
  box.innerHTML = html;
  return box;
}

function headingIds(markdown: string): Array<string | null> {
  return [...parse(renderMarkdown(markdown, '/', PREFIX)).querySelectorAll('h1,h2,h3,h4,h5,h6')].map((h) =>
    h.getAttribute('id'),
  );
}

describe('heading ids', () => {
  const seventy = 'a'.repeat(70);
  it.each([
    ['repeats and punctuation', '# Intro\n# Intro\n# Hello, World!', ['intro', 'intro-1', 'hello-world']],
    ['an ampersand between spaces', '## Q & A', ['q--a']],
    ['Chinese text stays', '# 安装 指南', ['安装-指南']],
    ['cut to 64 code units', '# ' + seventy, ['a'.repeat(64)]],
    ['suffix added after the cut', '# ' + seventy + '\n# ' + seventy + 'b', ['a'.repeat(64), 'a'.repeat(64) + '-1']],
    ['punctuation only, twice', '# !!!\n### ???', ['', '-1']],
    ['underscore and other ASCII punctuation removed', '# snake_case (v2.0)', ['snakecase-v20']],
    ['emphasis and code count, formulas and images do not', '# *Use* `npm` $x$ ![i](a.png) end', ['use-npm-end']],
    ['non-ASCII punctuation stays', '# 你好，世界', ['你好，世界']],
    ['every level gets an id', '###### Deep', ['deep']],
  ])('%s', (_name, markdown, expected) => {
    expect(headingIds(markdown)).toEqual(expected);
  });

  it('puts tabindex -1 on every heading and starts afresh for every render', () => {
    const box = parse(renderMarkdown('# Intro', '/', ''));
    expect(box.querySelector('h1')?.getAttribute('tabindex')).toBe('-1');
    expect(headingIds('# Intro')).toEqual(['intro']);
  });

  it('gives the same ids as the anchor plugin with the same slug rule', () => {
    const katexPlugin = ((katexImport as unknown as { default?: unknown }).default ?? katexImport) as (md: MarkdownIt) => void;
    const reference = new MarkdownIt('default', { html: true, linkify: true })
      .use(markdownItFootnote)
      .use(markdownItAnchor, { slugify: slugifyHeading })
      .use(katexPlugin);
    const headings = [
      'A', 'A', 'A-1', 'A', 'a-2', 'A', '!!!', '???', '-1', '...', 'A-1', 'Intro *x*', 'Intro x', '`code` y',
      '中文 标题', '中文 标题', '$x$', 'Setext\n===', 'B', 'b', 'B-1-1', 'B', 'B-1',
    ];
    const doc = headings.map((h, i) => (h.includes('\n') ? h : '#'.repeat((i % 6) + 1) + ' ' + h)).join('\n\n');
    const ids = (html: string) => [...parse(html).querySelectorAll('h1,h2,h3,h4,h5,h6')].map((h) => h.id);
    expect(ids(markdownRenderer.render(doc, { fileDir: '/', assetPrefix: '' }))).toEqual(ids(reference.render(doc)));
    expect(markdownRenderer.render(doc, { fileDir: '/', assetPrefix: '' })).toBe(reference.render(doc));
  });

  it.each([
    ['  Mixed   Case\tWords ', 'mixed-case-words'],
    ['a-b', 'a-b'],
    ['Ünïcode Ça', 'ünïcode-ça'],
    ['!"#$%&\'()*+,./:;<=>?@[\\]^_`{|}~', ''],
  ])('slugifyHeading(%j) = %j', (text, expected) => {
    expect(slugifyHeading(text)).toBe(expected);
  });
});

describe('fenced code', () => {
  it.each([
    ['mermaid', '```mermaid\ngraph TD; A-->B\n```', 'language-mermaid', false, 'graph TD; A--&gt;B'],
    ['Mermaid is ordinary code', '```Mermaid\ngraph <x>\n```', 'language-Mermaid', false, 'graph &lt;x&gt;'],
    ['Diff keeps its class, highlighted as diff', '```Diff\n+added\n```', 'language-Diff', true, 'hljs-addition'],
    ['an unknown word is escaped', '```nosuchlang\n<b>&\n```', 'language-nosuchlang', false, '&lt;b&gt;&amp;'],
    ['a word naming an object property is unknown', '```constructor\nx<y\n```', 'language-constructor', false, 'x&lt;y'],
    ['no word: no class', '```\n<i>\n```', null, false, '&lt;i&gt;'],
  ])('%s', (_name, markdown, className, highlighted, contains) => {
    const code = parse(renderMarkdown(markdown, '/', PREFIX)).querySelector('pre > code');
    expect(code).not.toBeNull();
    expect(code!.getAttribute('class')).toBe(className);
    expect(code!.querySelector('span[class^="hljs-"]') !== null).toBe(highlighted);
    expect(code!.innerHTML).toContain(contains);
  });

  it('highlightFence returns nothing for mermaid, unknown and empty words', () => {
    expect(highlightFence('a', 'mermaid')).toBe('');
    expect(highlightFence('a', 'nosuchlang')).toBe('');
    expect(highlightFence('a', '')).toBe('');
    expect(highlightFence('let x = 1;', 'JavaScript')).toContain('hljs-keyword');
  });
});

describe('images', () => {
  const enc = (path: string) => PREFIX + encodeURIComponent(path);
  it.each([
    ['relative, climbing one folder', '/docs/a', '![x](../img/x.png)', enc('/docs/img/x.png'), true],
    ['relative in the same folder', '/docs/a', '![x](pic.png)', enc('/docs/a/pic.png'), true],
    ['absolute', '/docs/a', '![y](/abs/y.png)', enc('/abs/y.png'), true],
    ['above the root stops at the root', '/a', '![x](../../../x.png)', enc('/x.png'), true],
    ['percent-encoded and non-ASCII names are decoded first', '/d', '![x](my%20pic.png) ', enc('/d/my pic.png'), true],
    ['non-ASCII', '/d', '![x](图片.png)', enc('/d/图片.png'), true],
    ['a query belongs to the file name', '/d', '![x](x.png?v=2)', enc('/d/x.png?v=2'), true],
    ['a malformed escape is used as written', '/d', '![x](a%zz.png)', enc('/d/a%zz.png'), true],
    ['a file directly under the root', '/', '![x](x.png)', enc('/x.png'), true],
    // A folder whose name is not UTF-8 (its odd byte escaped as U+DC00 + byte) gives the byte itself.
    ['in a folder named with a byte that is not UTF-8', '/d\udcff', '![x](x.png)', PREFIX + '%2Fd%FF%2Fx.png', true],
    ['http', '/d', '![x](http://example.com/x.png)', 'http://example.com/x.png', false],
    ['https in capitals', '/d', '![x](HTTPS://example.com/x.png)', 'HTTPS://example.com/x.png', false],
    ['data', '/d', '![x](data:image/png;base64,AAAA)', 'data:image/png;base64,AAAA', false],
    ['raw HTML img', '/d', '<img src="raw.png">', 'raw.png', false],
  ])('%s', (_name, fileDir, markdown, src, lazy) => {
    const img = parse(renderMarkdown(markdown, fileDir, PREFIX)).querySelector('img');
    expect(img?.getAttribute('src')).toBe(src);
    expect(img?.getAttribute('loading')).toBe(lazy ? 'lazy' : null);
    expect(img?.getAttribute('decoding')).toBe(lazy ? 'async' : null);
  });

  it.each([
    ['', true],
    ['http://x', true],
    ['blob:abc', true],
    ['tovrin://localhost/assets/a.png', true],
    ['Data:image/gif;base64,R0', true],
    ['img/a.png', false],
    ['/abs.png', false],
    ['httpx.png', false],
  ])('isExternalImageSrc(%j) = %s', (src, expected) => {
    expect(isExternalImageSrc(src)).toBe(expected);
  });
});

describe('links', () => {
  it.each([
    ['[u](#usage)', '#usage', null, null],
    ['[n](notes.md)', 'notes.md', '_blank', 'noreferrer noopener'],
    ['[w](https://example.com)', 'https://example.com', '_blank', 'noreferrer noopener'],
    ['see https://example.org today', 'https://example.org', '_blank', 'noreferrer noopener'],
    ['<a href="raw.md">raw</a>', 'raw.md', null, null],
  ])('%s', (markdown, href, target, rel) => {
    const a = parse(renderMarkdown(markdown, '/', PREFIX)).querySelector('a');
    expect(a?.getAttribute('href')).toBe(href);
    expect(a?.getAttribute('target')).toBe(target);
    expect(a?.getAttribute('rel')).toBe(rel);
  });
});

describe('markdown settings', () => {
  it.each([
    ['footnotes', 'Text[^1]\n\n[^1]: the note', 'section.footnotes li#fn1'],
    ['inline formula', 'area $x^2$', 'span.katex math annotation'],
    ['display formula', '$$\n\\frac{1}{2}\n$$', '.katex-display'],
    ['raw HTML passes through', '<div class="box">hi</div>', 'div.box'],
  ])('%s', (_name, markdown, selector) => {
    expect(parse(renderMarkdown(markdown, '/', PREFIX)).querySelector(selector)).not.toBeNull();
  });

  it('shows a formula KaTeX cannot typeset as its error, titled with the source', () => {
    const error = parse(renderMarkdown('bad $\\nosuchmacro$ here', '/', PREFIX)).querySelector('.katex-error');
    expect(error?.getAttribute('title')).toBe('\\nosuchmacro');
    expect(error?.textContent).toContain('ParseError');
  });

  it('leaves quotes and single line breaks as written', () => {
    const html = renderMarkdown('"quoted" -- text\nnext line', '/', PREFIX);
    expect(html).toBe('<p>&quot;quoted&quot; -- text\nnext line</p>\n');
  });
});

describe('footnotes', () => {
  const plugin = () => new MarkdownIt('default', { html: true, linkify: true }).use(markdownItFootnote);
  const linear = () => plugin().use(linearFootnoteTail);
  const many = Array.from({ length: 300 }, (_, i) =>
    i % 3 === 0
      ? `Para ${i} cites[^n${i}] twice[^n${i}] and inline^[note *${i}*].\n\n[^n${i}]: Note ${i}\n    with a second paragraph.`
      : `Para ${i} cites[^n${i}].\n\n[^n${i}]: Note ${i}`,
  ).join('\n\n');

  it.each([
    ['no footnotes', '# Title\n\ntext'],
    ['one definition', 'Text[^1]\n\n[^1]: the note'],
    ['a reference used three times', 'a[^x] b[^x] c[^x]\n\n[^x]: shared'],
    ['inline footnotes', 'a^[first] b^[*second*]'],
    ['a definition ending in a list and one ending in code', 'a[^l] b[^c]\n\n[^l]: list\n\n    - one\n    - two\n\n[^c]:\n        code'],
    ['an unused definition and a missing one', 'a[^missing]\n\n[^unused]: never cited'],
    ['a footnote inside a footnote', 'a[^outer]\n\n[^outer]: see[^inner]\n\n[^inner]: deep'],
    ['definitions inside a quote and a list', '> q[^q]\n>\n> [^q]: quoted\n\n- item[^i]\n\n  [^i]: listed'],
    ['an empty definition', 'a[^e]\n\n[^e]:'],
    ['300 paragraphs with notes of every sort', many],
  ])('%s: same HTML as the footnote plugin', (_name, markdown) => {
    const env = {};
    expect(linear().render(markdown, env)).toBe(plugin().render(markdown, {}));
  });
});
