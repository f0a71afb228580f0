import { describe, expect, it } from 'vitest';
import { MAX_MARKDOWN_CHARS, markdownHead } from './markdownHead';
import type { RenderReply, RenderRequest } from './protocol';
import { createRenderScheduler } from './scheduler';

/** The render worker's answer to `request`: its pieces joined, and the note the first one carries. */
async function answer(request: RenderRequest): Promise<{ html: string; note?: string }> {
  const replies: RenderReply[] = [];
  await new Promise<void>((done) => {
    createRenderScheduler((reply) => {
      replies.push(reply);
      if (!reply.more) done();
    }).add(request);
  });
  expect(replies.slice(1).filter((reply) => reply.note !== undefined)).toEqual([]);
  return { html: replies.map((reply) => reply.html).join(''), ...(replies[0].note ? { note: replies[0].note } : {}) };
}

describe('markdownHead', () => {
  it.each([
    { name: 'a document within the bound whole', text: 'a\n\nb\n', limit: 6, head: 'a\n\nb\n', lines: 0, cut: false },
    { name: 'a longer one at its last blank line', text: 'one\n\ntwo\n\nthree\n', limit: 12, head: 'one\n\ntwo\n\n', lines: 4, cut: true },
    { name: 'a blank line of spaces as a boundary', text: 'one\n  \ntwo three\n', limit: 12, head: 'one\n  \n', lines: 2, cut: true },
    {
      name: 'not inside a fence, whose blank lines are code',
      text: 'intro\n\n```\ncode\n\nmore\n```\nafter\n',
      limit: 30,
      head: 'intro\n\n',
      lines: 2,
      cut: true,
    },
    {
      name: 'after a fence closed by a longer one',
      text: '~~~\n\n~~~~\n\ntail text here\n',
      limit: 18,
      head: '~~~\n\n~~~~\n\n',
      lines: 4,
      cut: true,
    },
    {
      name: 'not after a backtick line that opens no fence',
      text: 'a\n\n``` x ` y\n\nb b b b b b\n',
      limit: 20,
      head: 'a\n\n``` x ` y\n\n',
      lines: 4,
      cut: true,
    },
    { name: 'a head without a blank line at its last line break', text: 'one\ntwo\nthree four\n', limit: 12, head: 'one\ntwo\n', lines: 2, cut: true },
    { name: 'a single long line at the bound', text: 'abcdefghij', limit: 4, head: 'abcd', lines: 1, cut: true },
    { name: 'never between a surrogate pair', text: 'ab😀cd', limit: 3, head: 'ab', lines: 1, cut: true },
  ])('keeps $name', ({ text, limit, head, lines, cut }) => {
    expect(markdownHead(text, limit)).toEqual({ text: head, lines, cut });
  });

  it('bounds the render at 16 MiB of text', () => {
    expect(MAX_MARKDOWN_CHARS).toBeGreaterThanOrEqual(16 * 1024 * 1024);
  });
});

describe('the Markdown render of a document beyond the bound', () => {
  const paragraph = 'word '.repeat(200) + '\n\n';
  const huge = '# Start\n\n' + paragraph.repeat(Math.ceil((MAX_MARKDOWN_CHARS + 1) / paragraph.length)) + '# Never shown\n';

  it.each([
    { uiLang: 'en' as const, note: /^… Large document; showing first [\d,]+ lines for smoothness$/ },
    { uiLang: 'zh' as const, note: /^… 文档较大，为保持流畅仅渲染前 [\d,]+ 行$/ },
  ])('shows its head and a note in $uiLang', async ({ uiLang, note }) => {
    const result = await answer({ id: 1, kind: 'markdown', content: huge, fileDir: '/d', uiLang });
    expect(result.html.startsWith('<h1')).toBe(true);
    expect(result.html).not.toContain('Never shown');
    expect(result.note).toMatch(note);
    expect(Number(result.note?.replace(/[^\d]/g, ''))).toBe(markdownHead(huge).lines);
  }, 60_000);

  it('renders a document within the bound without a note', async () => {
    const result = await answer({ id: 2, kind: 'markdown', content: '# A\n\ntext\n', fileDir: '/d', uiLang: 'en' });
    expect(result).toEqual({ html: expect.stringContaining('<h1') });
  });
});
