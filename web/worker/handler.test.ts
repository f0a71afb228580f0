import { afterEach, describe, expect, it, vi } from 'vitest';
import { handleRenderRequest, type DocConverter } from './handler';
import { DocLimitError } from './officeLimits';
import { markdownRenderer } from './markdown';
import type { RenderReply, RenderRequest } from './protocol';

function answer(request: RenderRequest, convertDoc?: DocConverter): RenderReply[] {
  const replies: RenderReply[] = [];
  handleRenderRequest(request, (reply) => replies.push(reply), convertDoc);
  return replies;
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('handleRenderRequest dispatch', () => {
  it.each<[string, RenderRequest, 'html' | 'lines', string]>([
    ['code with a language', { id: 1, kind: 'code', language: 'rust', content: 'fn main() {}' }, 'lines', 'hljs-keyword'],
    ['plain text', { id: 2, kind: 'plain', content: '# not a heading' }, 'lines', '# not a heading'],
    ['CSV with two columns', { id: 3, kind: 'csv', content: 'a,b\n1,2' }, 'html', 'class="csv-table"'],
    ['CSV with one column', { id: 4, kind: 'csv', content: 'a\nb' }, 'lines', 'code-ln">2<'],
    ['empty CSV', { id: 5, kind: 'csv', content: '' }, 'lines', 'code-ln">1<'],
    ['markdown', { id: 6, kind: 'markdown', content: '# Hi', fileDir: '/d', assetPrefix: 'P/' }, 'html', '<h1 id="hi"'],
    ['drawio is rendered as Markdown', { id: 7, kind: 'drawio', content: '# Board' }, 'html', '<h1 id="board"'],
    ['an unknown kind is rendered as Markdown', { id: 8, kind: 'other', content: '*x*' }, 'html', '<em>x</em>'],
    ['absent content, folder and prefix count as empty', { id: 9, kind: 'markdown' }, 'html', ''],
    ['absent prefix in an image', { id: 10, kind: 'markdown', content: '![a](x.png)' }, 'html', 'src="%2Fx.png"'],
  ])('%s', (_name, request, field, contains) => {
    const replies = answer(request);
    expect(replies).toHaveLength(1);
    const [reply] = replies;
    expect(reply.id).toBe(request.id);
    if (field === 'lines') {
      expect(reply.html).toBe('');
      expect(reply.lines?.join('\n')).toContain(contains);
    } else {
      expect(reply.lines).toBeNull();
      expect(reply.html).toContain(contains);
    }
  });

  it('answers requests in the order received, each with its own id', () => {
    const replies: RenderReply[] = [];
    const post = (reply: RenderReply) => replies.push(reply);
    handleRenderRequest({ id: 11, kind: 'markdown', content: '# One' }, post);
    handleRenderRequest({ id: 12, kind: 'plain', content: 'two' }, post);
    handleRenderRequest({ id: 13, kind: 'csv', content: 'a,b' }, post);
    expect(replies.map((r) => r.id)).toEqual([11, 12, 13]);
    expect(replies[0].html).toContain('One');
    expect(replies[1].lines?.[0]).toContain('two');
  });
});

describe('failures', () => {
  it.each([
    ['zh', '渲染失败: Error: boom &lt;x&gt;'],
    ['en', 'Render failed: Error: boom &lt;x&gt;'],
    [undefined, '渲染失败: Error: boom &lt;x&gt;'],
  ] as const)('answers a failing render with the error paragraph in %j and the same id', (uiLang, text) => {
    vi.spyOn(markdownRenderer, 'render').mockImplementation(() => {
      throw new Error('boom <x>');
    });
    expect(answer({ id: 42, kind: 'markdown', content: '# x', uiLang })).toEqual([
      { id: 42, html: `<p class="render-error">${text}</p>`, lines: null },
    ]);
  });
});

describe('office-document conversion', () => {
  const bytes = new Uint8Array([1, 2, 3]).buffer;

  it.each<[string, DocConverter | undefined, string]>([
    ['converted HTML', async (_b, ext) => `<p>${ext}</p>`, '<p>docx</p>'],
    ['a rejected conversion', async () => Promise.reject(new TypeError('bad zip')), '<p class="render-error">Document conversion failed: TypeError: bad zip</p>'],
    ['a converter that throws at once', () => { throw new Error('no'); }, '<p class="render-error">Document conversion failed: Error: no</p>'],
    ['no converter', undefined, '<p class="render-error">Document conversion failed: Error: office-document conversion is not available</p>'],
  ])('%s', async (_name, convert, html) => {
    const replies: RenderReply[] = [];
    handleRenderRequest(
      { id: 0, kind: 'doc', contentBuffer: bytes, docExt: 'docx', uiLang: 'en' },
      (reply) => replies.push(reply),
      convert,
    );
    await vi.waitFor(() => expect(replies).toHaveLength(1));
    expect(replies[0]).toEqual({ id: 0, html, lines: null });
  });

  it.each([
    ['en', new DocLimitError('paragraphs', 50_000), 'Document conversion failed: Document too large: more than 50,000 paragraphs'],
    ['zh', new DocLimitError('paragraphs', 50_000), '文档转换失败: 文档过大: 段落超过 50,000 个'],
    ['en', new DocLimitError('partBytes', 32 * 1024 * 1024), 'Document conversion failed: Document too large: a part expands to more than 32 MB'],
    ['zh', new DocLimitError('packageBytes', 128 * 1024 * 1024), '文档转换失败: 文档过大: 各部件展开后合计超过 128 MB'],
  ] as const)('says in %s which bound a document met', async (uiLang, failure, text) => {
    const replies: RenderReply[] = [];
    handleRenderRequest(
      { id: 0, kind: 'doc', contentBuffer: bytes, docExt: 'pptx', uiLang },
      (reply) => replies.push(reply),
      () => Promise.reject(failure),
    );
    await vi.waitFor(() => expect(replies).toHaveLength(1));
    expect(replies[0].html).toBe(`<p class="render-error">${text}</p>`);
  });

  it('sends the pieces of a conversion as they come, and a failure after some replaces them', async () => {
    const replies: RenderReply[] = [];
    handleRenderRequest({ id: 7, kind: 'doc', contentBuffer: bytes, docExt: 'xlsx', uiLang: 'en' }, (reply) => replies.push(reply), async (_b, _e, onPiece) => {
      onPiece('<h2>A</h2>');
      throw new Error('broken sheet');
    });
    await vi.waitFor(() => expect(replies).toHaveLength(2));
    expect(replies).toEqual([
      { id: 7, html: '<h2>A</h2>', lines: null, more: true },
      { id: 7, html: '<p class="render-error">Document conversion failed: Error: broken sheet</p>', lines: null, replaces: true },
    ]);
  });

  it('treats "doc" without bytes as any other text', () => {
    expect(answer({ id: 3, kind: 'doc', content: 'plain *doc*' })[0].html).toContain('<em>doc</em>');
  });
});
