import { describe, expect, it } from 'vitest';
import { renderCodeLines, renderPlainLines } from './code';
import { renderMarkdown } from './markdown';
import type { RenderReply, RenderRequest, RenderResult } from './protocol';
import { createRenderScheduler } from './scheduler';

// A scheduler whose turns are taken by the test, over documents whose pieces
// are the words of their content ("boom" fails).
function harness() {
  const replies: RenderReply[] = [];
  const tasks: Array<() => void> = [];
  const scheduler = createRenderScheduler(
    (reply) => replies.push(reply),
    (task) => tasks.push(task),
    function* (request): Generator<RenderResult, void, undefined> {
      for (const word of (request.content ?? '').split(' ')) {
        if (word === 'boom') throw new Error('renderer broke');
        yield { html: word, lines: null };
      }
    },
  );
  const turn = (count = 1) => {
    for (let i = 0; i < count && tasks.length > 0; i++) tasks.shift()!();
  };
  const runAll = () => {
    while (tasks.length > 0) tasks.shift()!();
  };
  const seen = () => replies.map((reply) => `${reply.id}:${reply.html}${reply.more ? '+' : '.'}`);
  return { scheduler, turn, runAll, seen, replies };
}

const request = (id: number, content: string): RenderRequest => ({ id, kind: 'markdown', content, uiLang: 'en' });

describe('createRenderScheduler', () => {
  it('posts every piece with more to follow and then one last reply', () => {
    const h = harness();
    h.scheduler.add(request(1, 'a b'));
    h.runAll();
    expect(h.seen()).toEqual(['1:a+', '1:b+', '1:.']);
    expect(h.scheduler.pending).toBe(0);
  });

  it('answers a newer request before going on with the long one it overtook', () => {
    const h = harness();
    h.scheduler.add(request(1, 'a1 a2 a3'));
    h.turn();
    h.scheduler.add(request(2, 'b1 b2'));
    h.runAll();
    expect(h.seen()).toEqual(['1:a1+', '2:b1+', '2:b2+', '2:.', '1:a2+', '1:a3+', '1:.']);
  });

  it.each([
    ['while it is being rendered', true],
    ['before its first piece', false],
  ])('stops a cancelled request at its next piece (%s)', (_name, started) => {
    const h = harness();
    h.scheduler.add(request(1, 'a1 a2 a3'));
    if (started) h.turn();
    h.scheduler.add(request(2, 'b1'));
    h.scheduler.cancel(1);
    h.scheduler.cancel(99);
    h.runAll();
    expect(h.seen()).toEqual([...(started ? ['1:a1+'] : []), '2:b1+', '2:.']);
    expect(h.scheduler.pending).toBe(0);
  });

  it('ends a request whose renderer fails with the error paragraph and goes on with the others', () => {
    const h = harness();
    h.scheduler.add(request(1, 'a1 boom a3'));
    h.scheduler.add(request(2, 'b1'));
    h.scheduler.cancel(2);
    h.runAll();
    expect(h.seen().slice(0, 1)).toEqual(['1:a1+']);
    expect(h.replies[1]).toEqual({
      id: 1,
      html: '<p class="render-error">Render failed: Error: renderer broke</p>',
      lines: null,
    });
    expect(h.replies).toHaveLength(2);
  });

  it.each([
    ['the only one, once its languages are in', ['1 wait'], ['1:a1+', '1:a2+', '1:.']],
    ['after a newer one that needs nothing, which goes first', ['1 wait', '2'], ['2:b1+', '2:b2+', '2:.', '1:a1+', '1:a2+', '1:.']],
    ['while an older one goes on meanwhile', ['1', '2 wait'], ['1:a1+', '1:a2+', '1:.', '2:b1+', '2:b2+', '2:.']],
  ])('renders a request whose languages load %s', async (_name, requests, expected) => {
    const replies: RenderReply[] = [];
    const tasks: Array<() => void> = [];
    const loads: Array<() => void> = [];
    const scheduler = createRenderScheduler(
      (reply) => replies.push(reply),
      (task) => tasks.push(task),
      function* (request): Generator<RenderResult, void, undefined> {
        for (const word of (request.content ?? '').split(' ')) yield { html: word, lines: null };
      },
      (request) => (requests.includes(`${request.id} wait`) ? new Promise<void>((done) => loads.push(done)) : null),
    );
    for (const entry of requests) {
      const id = Number(entry[0]);
      scheduler.add(request(id, id === 1 ? 'a1 a2' : 'b1 b2'));
    }
    const seen = () => replies.map((reply) => `${reply.id}:${reply.html}${reply.more ? '+' : '.'}`);
    // Whatever can go on goes on; the request waiting stays untouched.
    while (tasks.length > 0) tasks.shift()!();
    expect(scheduler.pending).toBe(1);
    for (const done of loads) done();
    await Promise.resolve();
    while (tasks.length > 0) tasks.shift()!();
    expect(seen()).toEqual(expected);
    expect(scheduler.pending).toBe(0);
  });

  it('drops a cancelled request whose languages were still loading', async () => {
    const replies: RenderReply[] = [];
    let done = () => {};
    const scheduler = createRenderScheduler(
      (reply) => replies.push(reply),
      (task) => task(),
      function* () {
        yield { html: 'x', lines: null };
      },
      () => new Promise<void>((resolve) => (done = resolve)),
    );
    scheduler.add(request(1, 'x'));
    scheduler.cancel(1);
    done();
    await Promise.resolve();
    expect(replies).toEqual([]);
    expect(scheduler.pending).toBe(0);
  });

  const markdownText =
    Array.from({ length: 3000 }, (_, i) => `# Title ${i % 3}\n\nSee [r] and $x_${i}$.[^n]\n`).join('\n') +
    '\n[r]: https://example.com\n[^n]: The note.\n';
  const codeText = Array.from({ length: 3000 }, (_, i) => `/* note ${i}\n\n*/\nconst s${i} = \`a\n\nb\`;\n`).join('\n');
  it.each([
    ['Markdown', { kind: 'markdown', content: markdownText }, () => ({ html: renderMarkdown(markdownText, '/d', 'P/'), lines: [] })],
    ['code', { kind: 'code', content: codeText, language: 'javascript' }, () => ({ html: '', lines: renderCodeLines(codeText, 'javascript') })],
    ['plain text', { kind: 'plain', content: codeText }, () => ({ html: '', lines: renderPlainLines(codeText) })],
  ])('renders a %s request in pieces that join to the whole render', async (_name, fields, whole) => {
    const replies: RenderReply[] = [];
    const scheduler = createRenderScheduler((reply) => replies.push(reply));
    scheduler.add({ id: 7, fileDir: '/d', assetPrefix: 'P/', ...fields });
    while (replies.length === 0 || replies[replies.length - 1].more) await new Promise((r) => setTimeout(r, 0));
    expect(replies.length).toBeGreaterThan(2);
    expect({
      html: replies.map((reply) => reply.html).join(''),
      lines: replies.flatMap((reply) => reply.lines ?? []),
    }).toEqual(whole());
  });
});

/** The replies to `request` from a scheduler with the program's renderers, once its last one is posted. */
async function answered(request: RenderRequest): Promise<RenderReply[]> {
  const replies: RenderReply[] = [];
  await new Promise<void>((done) => {
    const scheduler = createRenderScheduler((reply) => {
      replies.push(reply);
      if (!reply.more) done();
    });
    scheduler.add(request);
  });
  return replies;
}

describe("the program's renderers, through the scheduler", () => {
  it.each<[string, RenderRequest, 'html' | 'lines', string]>([
    ['code with a language', { id: 1, kind: 'code', language: 'rust', content: 'fn main() {}' }, 'lines', 'hljs-keyword'],
    ['plain text', { id: 2, kind: 'plain', content: '# not a heading' }, 'lines', '# not a heading'],
    ['CSV with two columns', { id: 3, kind: 'csv', content: 'a,b\n1,2' }, 'html', 'class="csv-table"'],
    ['CSV with one column', { id: 4, kind: 'csv', content: 'a\nb' }, 'lines', 'code-ln">2<'],
    ['empty CSV', { id: 5, kind: 'csv', content: '' }, 'lines', 'code-ln">1<'],
    ['markdown', { id: 6, kind: 'markdown', content: '# Hi', fileDir: '/d', assetPrefix: 'P/' }, 'html', '<h1 id="hi"'],
    ['drawio is rendered as Markdown', { id: 7, kind: 'drawio', content: '# Board' }, 'html', '<h1 id="board"'],
    ['an unknown kind is rendered as Markdown', { id: 8, kind: 'other', content: '*x*' }, 'html', '<em>x</em>'],
    ['"doc" without bytes is rendered as Markdown', { id: 9, kind: 'doc', content: 'plain *doc*' }, 'html', '<em>doc</em>'],
    ['absent content, folder and prefix count as empty', { id: 10, kind: 'markdown' }, 'html', ''],
    ['absent prefix in an image', { id: 11, kind: 'markdown', content: '![a](x.png)' }, 'html', 'src="%2Fx.png"'],
  ])('%s', async (_name, request, field, contains) => {
    const replies = await answered(request);
    expect(replies.map((reply) => reply.id)).toEqual(replies.map(() => request.id));
    const html = replies.map((reply) => reply.html).join('');
    const lines = replies.flatMap((reply) => reply.lines ?? []);
    if (field === 'lines') {
      expect(html).toBe('');
      expect(lines.join('\n')).toContain(contains);
    } else {
      expect(lines).toEqual([]);
      expect(html).toContain(contains);
    }
  });

  it.each([
    ['zh', '渲染失败: Error: boom &lt;x&gt;'],
    ['en', 'Render failed: Error: boom &lt;x&gt;'],
    [undefined, '渲染失败: Error: boom &lt;x&gt;'],
  ] as const)('answers a failing render with the error paragraph in %j and the same id', (uiLang, text) => {
    const replies: RenderReply[] = [];
    const scheduler = createRenderScheduler(
      (reply) => replies.push(reply),
      (task) => task(),
      () => {
        throw new Error('boom <x>');
      },
      () => null,
    );
    scheduler.add({ id: 42, kind: 'markdown', content: '# x', uiLang });
    expect(replies).toEqual([{ id: 42, html: `<p class="render-error">${text}</p>`, lines: null }]);
  });
});
