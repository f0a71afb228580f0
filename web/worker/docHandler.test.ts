import { describe, expect, it, vi } from 'vitest';
import { handleDocRequest, type DocConverter } from './docHandler';
import { DocLimitError } from './officeLimits';
import type { RenderReply } from './protocol';

describe('office-document conversion', () => {
  const bytes = new Uint8Array([1, 2, 3]).buffer;

  it.each<[string, DocConverter | undefined, string]>([
    ['converted HTML', async (_b, ext) => `<p>${ext}</p>`, '<p>docx</p>'],
    ['a rejected conversion', async () => Promise.reject(new TypeError('bad zip')), '<p class="render-error">Document conversion failed: TypeError: bad zip</p>'],
    ['a converter that throws at once', () => { throw new Error('no'); }, '<p class="render-error">Document conversion failed: Error: no</p>'],
    ['no converter', undefined, '<p class="render-error">Document conversion failed: Error: office-document conversion is not available</p>'],
  ])('%s', async (_name, convert, html) => {
    const replies: RenderReply[] = [];
    handleDocRequest(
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
    handleDocRequest(
      { id: 0, kind: 'doc', contentBuffer: bytes, docExt: 'pptx', uiLang },
      (reply) => replies.push(reply),
      () => Promise.reject(failure),
    );
    await vi.waitFor(() => expect(replies).toHaveLength(1));
    expect(replies[0].html).toBe(`<p class="render-error">${text}</p>`);
  });

  it('sends the pieces of a conversion as they come, and a failure after some replaces them', async () => {
    const replies: RenderReply[] = [];
    handleDocRequest({ id: 7, kind: 'doc', contentBuffer: bytes, docExt: 'xlsx', uiLang: 'en' }, (reply) => replies.push(reply), async (_b, _e, onPiece) => {
      onPiece('<h2>A</h2>');
      throw new Error('broken sheet');
    });
    await vi.waitFor(() => expect(replies).toHaveLength(2));
    expect(replies).toEqual([
      { id: 7, html: '<h2>A</h2>', lines: null, more: true },
      { id: 7, html: '<p class="render-error">Document conversion failed: Error: broken sheet</p>', lines: null, replaces: true },
    ]);
  });

});
