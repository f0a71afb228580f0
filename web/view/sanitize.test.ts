import { describe, expect, it } from 'vitest';
import katex from 'katex';
import { isOwnImageSrc, isPlainLineMarkup, isUnsafeCss, sanitizeFragment, sanitizeHtml, sanitizeSvgFragment, scopedDrawingCss } from './sanitize';
import { renderMarkdown } from '../worker/markdown';
import { renderCodeLines } from '../worker/code';
import { parseCsv, renderCsvTable } from '../worker/csv';

/** The HTML as the page's parser writes it back, for comparing unchanged output. */
function reparsed(html: string): string {
  const template = document.createElement('template');
  template.innerHTML = html;
  return template.innerHTML;
}

/** Everything in inserted HTML that could run script or leave the page. */
function hazards(html: string): string[] {
  const box = document.createElement('div');
  box.innerHTML = html;
  const found: string[] = [];
  for (const el of box.querySelectorAll('*')) {
    const tag = el.localName;
    if (['script', 'iframe', 'frame', 'frameset', 'object', 'embed', 'base', 'meta', 'link', 'style'].includes(tag)) found.push(tag);
    for (const attr of el.attributes) {
      const value = attr.value.replace(/[\s\u0000-\u001f]/g, '').toLowerCase();
      if (attr.name.startsWith('on')) found.push(`${tag}@${attr.name}`);
      if (/(?:java|vb)script:/.test(value)) found.push(`${tag}@${attr.name}=${attr.value}`);
      if (attr.name === 'style' && isUnsafeCss(attr.value)) found.push(`${tag}@style`);
    }
  }
  return found;
}

describe('sanitizeHtml makes hostile HTML inert', () => {
  it.each([
    ['img onerror', '<img src=x onerror="document.title=1">', '<img src="x">'],
    ['script element', '<p>a</p><script>document.title=1</script>', '<p>a</p>'],
    ['javascript link', '<a href="javascript:document.title=1">x</a>', '<a>x</a>'],
    ['javascript link hidden by case and a tab', '<a href=" JaVa&#x09;script:alert(1)">x</a>', '<a>x</a>'],
    ['iframe', '<iframe src="https://example.com"></iframe><p>after</p>', '<p>after</p>'],
    ['svg onload', '<svg onload="alert(1)"><circle r="1"></circle></svg>', '<svg><circle r="1"></circle></svg>'],
    ['style url(javascript:)', '<p style="background:url(javascript:alert(1))">s</p>', '<p>s</p>'],
    ['style with an escaped javascript url', '<p style="background:url(java\\73 cript:alert(1))">s</p>', '<p>s</p>'],
    ['style expression()', '<p style="width:expression(alert(1))">s</p>', '<p>s</p>'],
    ['style element with a javascript url', '<style>p{background:url(javascript:alert(1))}</style><p>x</p>', '<p>x</p>'],
    ['style element restyling the application', '<style>.toolbar{display:none}</style><div class="box">x</div>', '<div class="box">x</div>'],
    ['style element reading picture addresses', '<style>img[src^="http://127.0.0.1:4711/a"]{background:url(https://example.com/a)}</style><img src="a.png">', '<img src="a.png">'],
    ['style element inside SVG', '<svg><style>.tabbar{visibility:hidden}</style><rect width="1"></rect></svg>', '<svg><rect width="1"></rect></svg>'],
    ['stylesheet link', '<link rel="stylesheet" href="https://example.com/a.css"><p>k</p>', '<p>k</p>'],
    ['form action', '<form action="javascript:alert(1)"><button>go</button></form>', '<form><button>go</button></form>'],
    ['svg xlink:href', '<svg><a xlink:href="javascript:alert(1)"><text>x</text></a></svg>', '<svg><a><text>x</text></a></svg>'],
    ['svg animate setting an href', '<svg><animate attributeName="href" values="javascript:alert(1)"></animate></svg>', '<svg></svg>'],
    ['object and embed', '<object data="x.swf"></object><embed src="x.swf"><p>k</p>', '<p>k</p>'],
    ['meta refresh', '<meta http-equiv="refresh" content="0;url=https://example.com"><p>k</p>', '<p>k</p>'],
    ['base', '<base href="https://example.com/"><p>k</p>', '<p>k</p>'],
    ['details ontoggle', '<details open ontoggle="alert(1)"><summary>s</summary></details>', '<details open=""><summary>s</summary></details>'],
    ['a name that would clobber the document', '<img name="getElementById" src="a.png">', '<img src="a.png">'],
    ['mXSS through MathML', '<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>', null],
  ])('%s', (_name, input, expected) => {
    const output = sanitizeHtml(input);
    expect(hazards(output)).toEqual([]);
    if (expected !== null) expect(output).toBe(expected);
  });
});

describe('isOwnImageSrc', () => {
  it.each([
    ['blob:tovrin://localhost/9a1e', 'tovrin:', true],
    ['BLOB:http://localhost/9a1e', 'http:', true],
    ['tovrin://localhost/assets/logo.png', 'tovrin:', true],
    ['TOVRIN://localhost/assets/logo.png', 'tovrin:', true],
    ['tovrin://localhost/assets/logo.png', 'http:', false],
    ['javascript:alert(1)', 'tovrin:', false],
    ['tovrin:alert(1)', 'tovrin:', false],
    ['img/a.png', 'tovrin:', false],
  ])('%s on a %s page gives %s', (src, scheme, expected) => {
    expect(isOwnImageSrc(src, scheme)).toBe(expected);
  });
});

describe('sanitizeHtml keeps what rendering needs', () => {
  it.each([
    ['KaTeX inline', katex.renderToString('x^2 + \\frac{a}{b}')],
    ['KaTeX display with svg', katex.renderToString('\\sqrt{x} \\overrightarrow{AB} \\widehat{xyz}', { displayMode: true })],
    ['local-file image', '<img src="http://127.0.0.1:4711/s3cr3t/%2Fdocs%2Fimg%2Fx.png" alt="x" loading="lazy" decoding="async">'],
    ['data image', '<img src="data:image/png;base64,iVBORw0KGgo=" alt="d">'],
    ['https image', '<img src="https://example.com/a.png">'],
    ['blob image', '<img src="blob:http://localhost:3000/5f0c-11" alt="b">'],
    ['external link', '<a href="https://example.com" target="_blank" rel="noreferrer noopener">w</a>'],
    ['heading ids, even ones the document has as properties', '<h2 id="title" tabindex="-1">T</h2><h3 id="links" tabindex="-1">L</h3><h1 id="安装" tabindex="-1">安装</h1><h4 id="" tabindex="-1">!!!</h4>'],
    ['data attributes', '<pre data-diagram="1"><code class="language-mermaid">graph TD;</code></pre><div class="code-line" data-line="3">x</div>'],
    ['inline styles', '<p style="color: red; position: fixed; left: 0px;">x</p>'],
    ['footnotes', renderMarkdown('a[^1]\n\n[^1]: note', '/', '')],
  ])('%s survives unchanged', (_name, html) => {
    expect(sanitizeHtml(html)).toBe(reparsed(html));
  });

  it("keeps a Markdown document's relative image on its local-file URL", () => {
    const html = renderMarkdown('![dot](img/dot.png)', '/docs', 'http://127.0.0.1:4711/s3cr3t/');
    const img = sanitizeFragment(html).querySelector('img');
    expect(img?.getAttribute('src')).toBe('http://127.0.0.1:4711/s3cr3t/' + encodeURIComponent('/docs/img/dot.png'));
  });

  it('leaves a whole rendered document unchanged', () => {
    const markdown = [
      '# Title',
      '',
      'Inline $e^{i\\pi}+1=0$ and ![pic](../img/a.png) and [next](b.md) and [top](#title).',
      '',
      '$$\n\\int_0^1 x\\,dx\n$$',
      '',
      '```ts',
      'const a: number = 1; // note',
      '```',
      '',
      '| a | b |',
      '|---|---|',
      '| 1 | 2 |',
    ].join('\n');
    const html = renderMarkdown(markdown, '/docs/a', 'http://127.0.0.1:4711/s3cr3t/');
    expect(sanitizeHtml(html)).toBe(reparsed(html));
  });

  it.each([
    ['code lines', renderCodeLines('/* a\n b */\nlet x = "<y>";', 'javascript').join('')],
    ['CSV table', renderCsvTable(parseCsv('a,b\n"<i>",2'), 'en')],
  ])('leaves %s unchanged', (_name, html) => {
    expect(sanitizeHtml(html)).toBe(reparsed(html));
  });

  it.each([
    ['code lines', renderCodeLines('/* a\n b */\nlet x = "<y>" && z > 1;', 'javascript').join(''), true],
    ['plain text lines', '<div class="code-line"><span class="code-ln">1</span><span class="code-content">a &lt;b&gt; &amp; c</span></div>', true],
    ['an attribute besides the class', '<span class="x" onclick="go()">a</span>', false],
    ['a class in single quotes', "<span class='x'>a</span>", false],
    ['a quote inside the class', '<span class="x" ">a</span>', false],
    ['another element inside a line', '<div class="code-line"><img src=x onerror="go()"></div>', false],
    ['a comment', '<span class="x"><!-- <script>go()</script> --></span>', false],
    ['an element without a class', '<div>a</div>', false],
  ])('takes %s as plain line markup: %s', (_name, html, plain) => {
    expect(isPlainLineMarkup(html)).toBe(plain);
    const box = document.createElement('div');
    box.appendChild(sanitizeFragment(html));
    expect(box.innerHTML).toBe(sanitizeHtml(html));
    expect(box.querySelector('[onclick], [onerror], script')).toBeNull();
  });

  it('gives the same result as a fragment', () => {
    const html = '<p onclick="x()">a <img src="http://127.0.0.1:1/k/%2Fa.png" loading="lazy"></p><script>x()</script>';
    const box = document.createElement('div');
    box.appendChild(sanitizeFragment(html));
    expect(box.innerHTML).toBe(sanitizeHtml(html));
  });
});

describe('sanitizeHtml judges pictures written into the document', () => {
  /** A PNG's signature and header chunk declaring `width` × `height`, in base64. */
  const pngHead = (width: number, height: number) => {
    const bytes = new Uint8Array(33);
    bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
    new DataView(bytes.buffer).setUint32(16, width);
    new DataView(bytes.buffer).setUint32(20, height);
    return btoa(String.fromCharCode(...bytes));
  };
  const entitySvg = encodeURIComponent('<!DOCTYPE svg [<!ENTITY a "AAAA">]><svg xmlns="http://www.w3.org/2000/svg"><text>&a;</text></svg>');

  it.each([
    { name: 'a PNG within the bound keeps its source', src: `data:image/png;base64,${pngHead(100, 100)}`, refused: null },
    { name: 'a PNG past the bound loses its source and says why', src: `data:image/png;base64,${pngHead(20000, 20000)}`, refused: '{"reason":"pixels","width":20000,"height":20000}' },
    { name: 'an SVG declaring entities loses its source', src: `data:image/svg+xml,${entitySvg}`, refused: '{"reason":"entities"}' },
    { name: 'a picture from the web is not judged here', src: 'https://example.com/huge.png', refused: null },
  ])('$name', ({ src, refused }) => {
    const img = sanitizeFragment(`<p><img alt="x" src="${src}"></p>`).querySelector('img');
    expect(img?.getAttribute('data-picture-refused') ?? null).toBe(refused);
    expect(img?.getAttribute('src')).toBe(refused ? '' : src);
  });
});

describe('isUnsafeCss', () => {
  it.each([
    ['color: red; background: url(img/a.png)', false],
    ['background-image: url("https://example.com/a.png")', false],
    ['height:0.8141em;vertical-align:-0.686em;', false],
    ['background:url(javascript:alert(1))', true],
    ['background:url( "JAVASCRIPT:alert(1)" )', true],
    ['background:url(java/**/script:alert(1))', true],
    ['background:url(\\6a avascript:alert(1))', true],
    ['behavior: url(x.htc)', true],
    ['-moz-binding: url(x.xml#y)', true],
  ])('%j -> %s', (css, unsafe) => {
    expect(isUnsafeCss(css)).toBe(unsafe);
  });
});

describe("a drawn diagram keeps its own style sheet and nothing that reaches beyond it", () => {
  const id = 'tovrin-diagram-7';
  it.each([
    ['a rule inside the drawing stays', `#${id} .node rect{fill:#ECECFF;}`, true],
    ['the drawing itself may be styled', `#${id}{font-size:16px;}`, true],
    ['a list of selectors inside it stays', `#${id} .a, #${id} .b{stroke:red;}`, true],
    ['a rule for the page goes', `.toolbar{display:none;}`, false],
    ['one selector outside spoils the rule', `#${id} .a, body{color:red;}`, false],
    ['a look-alike id goes', `#${id}0 .a{color:red;}`, false],
    ['a sibling combinator steps out of it', `#${id} ~ div{display:none;}`, false],
    ['an address goes', `#${id} .a{background:url(http://127.0.0.1/leak);}`, false],
    ['an import goes', `@import url(x.css);`, false],
  ])('%s', (_name, css, kept) => {
    const fragment = sanitizeSvgFragment(`<svg xmlns="http://www.w3.org/2000/svg" id="${id}"><style>${css}</style><g class="node"><rect/></g></svg>`);
    const style = fragment.querySelector('style');
    expect(style !== null && style.textContent !== '').toBe(kept);
  });

  it('keeps the kept rules and drops the rest of one sheet', () => {
    const css = scopedDrawingCss(`#${id} .a{fill:red;} .page{color:red;} #${id} .b{fill:blue;}`, id);
    expect(css).toContain('.a');
    expect(css).toContain('.b');
    expect(css).not.toContain('.page');
  });
});
