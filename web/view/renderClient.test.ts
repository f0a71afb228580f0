import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// A stand-in for the browser's Worker: records what the page posts and lets a
// test answer, fail or refuse to start.
class FakeWorker {
  static instances: FakeWorker[] = [];
  static failToStart = 0;
  readonly posted: Array<Record<string, unknown>> = [];
  terminated = false;
  private listeners = new Map<string, Array<(event: unknown) => void>>();

  constructor(
    readonly url: unknown,
    readonly options: unknown,
  ) {
    if (FakeWorker.failToStart > 0) {
      FakeWorker.failToStart--;
      throw new Error('workers are unavailable');
    }
    FakeWorker.instances.push(this);
  }
  addEventListener(type: string, listener: (event: unknown) => void): void {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }
  postMessage(message: Record<string, unknown>): void {
    this.posted.push(message);
  }
  terminate(): void {
    this.terminated = true;
  }
  emit(type: string, event: unknown): void {
    for (const listener of this.listeners.get(type) ?? []) listener(event);
  }
  reply(id: unknown, html: string, lines: string[] | null = null, note?: string): void {
    this.emit('message', { data: { id, html, lines, ...(note === undefined ? {} : { note }) } });
  }
}

type Client = typeof import('./renderClient');

async function freshClient(localFileBase?: string): Promise<Client> {
  vi.resetModules();
  if (localFileBase !== undefined) {
    vi.stubGlobal('__TOVRIN_INTERNALS__', { localFileBase });
  }
  return import('./renderClient');
}

beforeEach(() => {
  FakeWorker.instances = [];
  FakeWorker.failToStart = 0;
  vi.stubGlobal('Worker', FakeWorker);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('ASSET_PREFIX', () => {
  it.each([
    ['http://127.0.0.1:4711/s3cr3t/', 'http://127.0.0.1:4711/s3cr3t/'],
    ['', ''],
  ])('is the local-file URL of the probe path cut before it (base %j)', async (base, expected) => {
    const client = await freshClient(base);
    expect(client.ASSET_PREFIX).toBe(expected);
  });

  it.each([
    ['http://h/%2Ftovrin-probe', 'http://h/'],
    ['http://h/x%2Ftovrin-probe?v=1', 'http://h/x'],
    ['http://h/%2Ftovrin-probe/%2Ftovrin-probe', 'http://h/'],
    ['http://h/elsewhere', ''],
  ])('assetPrefixFrom(%j) = %j', async (url, expected) => {
    const client = await freshClient();
    expect(client.assetPrefixFrom(url)).toBe(expected);
  });
});

describe('renderInWorker', () => {
  it('starts one module worker, numbers requests from 1 and sets the prefix over the caller\'s', async () => {
    const client = await freshClient('http://127.0.0.1:1/k/');
    const first = client.renderInWorker({ kind: 'markdown', content: '# a', fileDir: '/', uiLang: 'en', assetPrefix: 'ignored' });
    const second = client.renderInWorker({ kind: 'plain', content: 'b', fileDir: '/' });
    expect(FakeWorker.instances).toHaveLength(1);
    const worker = FakeWorker.instances[0];
    expect(String(worker.url)).toContain('render.worker');
    expect(worker.options).toEqual({ type: 'module' });
    expect(worker.posted).toEqual([
      { kind: 'markdown', content: '# a', fileDir: '/', uiLang: 'en', id: 1, assetPrefix: 'http://127.0.0.1:1/k/' },
      { kind: 'plain', content: 'b', fileDir: '/', id: 2, assetPrefix: 'http://127.0.0.1:1/k/' },
    ]);

    // Replies settle their own callers whatever order they come in; unknown
    // numbers and repeated replies are ignored.
    worker.reply(2, '', ['<div class="code-line">b</div>']);
    worker.reply(99, 'stray');
    worker.reply(1, '<h1>a</h1>', null, '… showing first 1 lines');
    worker.reply(1, 'again');
    await expect(first).resolves.toEqual({ html: '<h1>a</h1>', lines: null, note: '… showing first 1 lines' });
    await expect(second).resolves.toEqual({ html: '', lines: ['<div class="code-line">b</div>'] });
  });

  it('answers every waiting caller with the error paragraph when the worker dies, then starts a new one', async () => {
    const client = await freshClient();
    const zh = client.renderInWorker({ kind: 'markdown', content: 'x', uiLang: 'zh' });
    const en = client.renderInWorker({ kind: 'markdown', content: 'y', uiLang: 'en' });
    const dead = FakeWorker.instances[0];
    dead.emit('error', { message: 'Uncaught SyntaxError <x>' });

    await expect(zh).resolves.toEqual({
      html: '<p class="render-error">渲染失败: Error: Uncaught SyntaxError &lt;x&gt;</p>',
      lines: null,
    });
    await expect(en).resolves.toEqual({
      html: '<p class="render-error">Render failed: Error: Uncaught SyntaxError &lt;x&gt;</p>',
      lines: null,
    });
    expect(dead.terminated).toBe(true);

    // A late message of the dead worker changes nothing; the next request gets
    // a new worker and its own number.
    dead.reply(1, 'late');
    const next = client.renderInWorker({ kind: 'plain', content: 'z', uiLang: 'en' });
    expect(FakeWorker.instances).toHaveLength(2);
    const fresh = FakeWorker.instances[1];
    expect(fresh.posted[0]).toMatchObject({ id: 3, content: 'z' });
    fresh.reply(3, '', ['z']);
    await expect(next).resolves.toEqual({ html: '', lines: ['z'] });
  });

  it.each([
    ['an error event without a message', 'error', {}, 'Render failed: Error: the render worker stopped'],
    ['an unreadable reply', 'messageerror', {}, 'Render failed: Error: a reply of the render worker could not be read'],
  ])('treats %s as a dead worker', async (_name, type, event, text) => {
    const client = await freshClient();
    const waiting = client.renderInWorker({ kind: 'markdown', content: 'x', uiLang: 'en' });
    FakeWorker.instances[0].emit(type, event);
    await expect(waiting).resolves.toEqual({ html: `<p class="render-error">${text}</p>`, lines: null });
    void client.renderInWorker({ kind: 'markdown', content: 'x', uiLang: 'en' });
    expect(FakeWorker.instances).toHaveLength(2);
  });

  it('replaces a worker that has rendered a lot once nothing waits on it', async () => {
    const client = await freshClient();
    const half = 'x'.repeat(client.RETIRE_AFTER_CHARS / 2);
    // Two large documents in flight: the worker stays until the last answer.
    const a = client.renderInWorker({ kind: 'plain', content: half, uiLang: 'en' });
    const b = client.renderInWorker({ kind: 'plain', content: half, uiLang: 'en' });
    const busy = FakeWorker.instances[0];
    busy.reply(1, '', ['a']);
    expect(busy.terminated).toBe(false);
    busy.reply(2, '', ['b']);
    await expect(a).resolves.toEqual({ html: '', lines: ['a'] });
    await expect(b).resolves.toEqual({ html: '', lines: ['b'] });
    expect(busy.terminated).toBe(true);
    // Its successor starts at once, ready for the next document.
    expect(FakeWorker.instances).toHaveLength(2);

    // The next request goes to it, numbering on; small work keeps its worker.
    const c = client.renderInWorker({ kind: 'plain', content: 'small', uiLang: 'en' });
    expect(FakeWorker.instances).toHaveLength(2);
    const fresh = FakeWorker.instances[1];
    expect(fresh.posted).toHaveLength(1);
    expect(fresh.posted[0]).toMatchObject({ id: 3, content: 'small' });
    fresh.reply(3, '', ['small']);
    await expect(c).resolves.toEqual({ html: '', lines: ['small'] });
    expect(fresh.terminated).toBe(false);
    void client.renderInWorker({ kind: 'plain', content: 'again', uiLang: 'en' });
    expect(FakeWorker.instances).toHaveLength(2);
  });

  it('answers with the error paragraph when the worker cannot be created, and tries again next time', async () => {
    const client = await freshClient();
    FakeWorker.failToStart = 1;
    await expect(client.renderInWorker({ kind: 'markdown', content: 'x', uiLang: 'en' })).resolves.toEqual({
      html: '<p class="render-error">Render failed: Error: workers are unavailable</p>',
      lines: null,
    });
    const retry = client.renderInWorker({ kind: 'markdown', content: 'y', uiLang: 'en' });
    expect(FakeWorker.instances).toHaveLength(1);
    expect(FakeWorker.instances[0].posted[0]).toMatchObject({ id: 2 });
    FakeWorker.instances[0].reply(2, '<p>y</p>');
    await expect(retry).resolves.toEqual({ html: '<p>y</p>', lines: null });
  });
});

describe('renderInWorker in pieces', () => {
  const piece = (worker: FakeWorker, id: number, html: string, more: boolean) =>
    worker.emit('message', { data: { id, html, lines: null, more } });

  it('hands each piece over as it comes and resolves with them joined after the last reply', async () => {
    const client = await freshClient();
    const seen: string[] = [];
    const whole = client.renderInWorker({ kind: 'markdown', content: 'x' }, { onPiece: (p) => seen.push(p.html) });
    const worker = FakeWorker.instances[0];
    piece(worker, 1, '<h1>a</h1>', true);
    expect(seen).toEqual(['<h1>a</h1>']);
    piece(worker, 1, '<p>b</p>', true);
    piece(worker, 1, '', false);
    await expect(whole).resolves.toEqual({ html: '<h1>a</h1><p>b</p>', lines: null });
    expect(seen).toEqual(['<h1>a</h1>', '<p>b</p>']);
  });

  it('tells the worker to drop a render that is stopped, and ignores what it sent meanwhile', async () => {
    const client = await freshClient();
    const stop = new AbortController();
    const seen: string[] = [];
    const render = client.renderInWorker({ kind: 'markdown', content: 'x' }, { onPiece: (p) => seen.push(p.html), signal: stop.signal });
    const worker = FakeWorker.instances[0];
    piece(worker, 1, 'a', true);
    stop.abort();
    piece(worker, 1, 'b', true);
    expect(worker.posted[1]).toEqual({ cancel: 1 });
    expect(seen).toEqual(['a']);
    await expect(render).resolves.toEqual({ html: 'a', lines: null });
  });

  it('answers a kept request again from what it kept, without the worker, but not after a failure', async () => {
    const client = await freshClient();
    const input = { kind: 'markdown', content: '# kept', uiLang: 'en' as const };
    const first = client.renderInWorker(input, { keep: true });
    const worker = FakeWorker.instances[0];
    piece(worker, 1, '<h1>kept</h1>', true);
    piece(worker, 1, '', false);
    await first;
    const seen: string[] = [];
    await expect(client.renderInWorker(input, { keep: true, onPiece: (p) => seen.push(p.html) })).resolves.toEqual({ html: '<h1>kept</h1>', lines: null });
    expect(seen).toEqual(['<h1>kept</h1>']);
    expect(worker.posted).toHaveLength(1);

    const broken = client.renderInWorker({ ...input, content: 'other' }, { keep: true });
    worker.emit('error', { message: 'gone' });
    await broken;
    void client.renderInWorker({ ...input, content: 'other' }, { keep: true });
    expect(FakeWorker.instances[1].posted).toHaveLength(1);
  });
});

describe('a piece that replaces an earlier one', () => {
  const send = (worker: FakeWorker, data: Record<string, unknown>) => worker.emit('message', { data: { id: 1, lines: null, more: true, ...data } });
  const input = { kind: 'markdown', content: '# [head][r]\n\n[r]: /r', uiLang: 'en' as const };

  // The replacement reaches the view as it comes, or already in its place
  // when the view takes over a prefetched render after it came; a kept
  // render holds it in its place.
  it.each([
    { name: 'while the view waits', prefetch: false, takeOverAfter: 0, seen: ['<h1>[head][r]</h1>', '<h1><a>head</a></h1>', '<p>rest</p>'] },
    { name: 'before the view took the prefetched render over', prefetch: true, takeOverAfter: 2, seen: ['<h1><a>head</a></h1>', '<p>rest</p>'] },
    { name: 'after the view took the prefetched render over', prefetch: true, takeOverAfter: 1, seen: ['<h1>[head][r]</h1>', '<h1><a>head</a></h1>', '<p>rest</p>'] },
  ])('takes its place $name, keeping its note', async ({ prefetch, takeOverAfter, seen: expected }) => {
    const client = await freshClient();
    const seen: string[] = [];
    const steps = [
      () => send(FakeWorker.instances[0], { html: '<h1>[head][r]</h1>', note: 'cut' }),
      () => send(FakeWorker.instances[0], { html: '<h1><a>head</a></h1>', replacesPiece: 0 }),
      () => send(FakeWorker.instances[0], { html: '<p>rest</p>' }),
      () => send(FakeWorker.instances[0], { html: '', more: false }),
    ];
    let shown: Promise<unknown> | null = null;
    const ask = () => (shown = client.renderInWorker(input, { keep: true, onPiece: (p) => seen.push(p.html) }));
    if (prefetch) client.prefetchRender(input);
    else ask();
    steps.forEach((step, i) => {
      if (prefetch && i === takeOverAfter) ask();
      step();
    });
    const whole = { html: '<h1><a>head</a></h1><p>rest</p>', lines: null, note: 'cut' };
    await expect(shown).resolves.toEqual(whole);
    expect(seen).toEqual(expected);
    await expect(client.renderInWorker(input, { keep: true })).resolves.toEqual(whole);
    expect(FakeWorker.instances[0].posted).toHaveLength(1);
  });
});

describe('prefetchRender', () => {
  const piece = (worker: FakeWorker, id: number, html: string, more: boolean) =>
    worker.emit('message', { data: { id, html, lines: null, more } });
  const input = { kind: 'markdown', content: '# first', fileDir: '/d', uiLang: 'en' as const };

  it('starts the render at once, and the view that asks the same takes it over with the pieces so far', async () => {
    const client = await freshClient();
    client.prefetchRender(input);
    client.prefetchRender({ ...input });
    expect(client.rendersUnderWay()).toBe(true);
    const worker = FakeWorker.instances[0];
    expect(worker.posted).toEqual([{ ...input, id: 1, assetPrefix: client.ASSET_PREFIX }]);
    piece(worker, 1, '<h1>first</h1>', true);

    const seen: string[] = [];
    const shown = client.renderInWorker(input, { keep: true, onPiece: (p) => seen.push(p.html) });
    expect(seen).toEqual(['<h1>first</h1>']);
    piece(worker, 1, '<p>more</p>', true);
    piece(worker, 1, '', false);
    await expect(shown).resolves.toEqual({ html: '<h1>first</h1><p>more</p>', lines: null });
    expect(seen).toEqual(['<h1>first</h1>', '<p>more</p>']);
    expect(worker.posted).toHaveLength(1);
    expect(client.rendersUnderWay()).toBe(false);

    // Taken over once only: the same request asked again is answered from what was kept.
    await expect(client.renderInWorker(input, { keep: true })).resolves.toEqual({ html: '<h1>first</h1><p>more</p>', lines: null });
    expect(worker.posted).toHaveLength(1);
  });

  it('keeps a render finished before its view asks, which the view then shows without the worker', async () => {
    const client = await freshClient();
    client.prefetchRender(input);
    const worker = FakeWorker.instances[0];
    piece(worker, 1, '<h1>first</h1>', false);
    client.prefetchRender(input);
    await expect(client.renderInWorker(input, { keep: true })).resolves.toEqual({ html: '<h1>first</h1>', lines: null });
    expect(worker.posted).toHaveLength(1);
  });

  it('is not taken over by another request, and goes on beside it', async () => {
    const client = await freshClient();
    client.prefetchRender(input);
    const other = client.renderInWorker({ ...input, uiLang: 'zh' }, { keep: true });
    const worker = FakeWorker.instances[0];
    expect(worker.posted.map((message) => message.id)).toEqual([1, 2]);
    piece(worker, 2, '<h1>zh</h1>', false);
    await expect(other).resolves.toEqual({ html: '<h1>zh</h1>', lines: null });
    expect(client.rendersUnderWay()).toBe(true);
  });

  it('is dropped in the worker once the view that took it over stops', async () => {
    const client = await freshClient();
    client.prefetchRender(input);
    const stop = new AbortController();
    const shown = client.renderInWorker(input, { keep: true, signal: stop.signal });
    const worker = FakeWorker.instances[0];
    piece(worker, 1, 'a', true);
    stop.abort();
    expect(worker.posted[1]).toEqual({ cancel: 1 });
    await expect(shown).resolves.toEqual({ html: 'a', lines: null });
    expect(client.rendersUnderWay()).toBe(false);
  });
});
