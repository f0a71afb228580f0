import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// A stand-in for the browser's Worker: records what the page posts and lets a
// test answer, fail or refuse to start.
class FakeWorker {
  static instances: FakeWorker[] = [];
  static failToStart = false;
  readonly posted: Array<{ message: Record<string, unknown>; transfer: unknown[] }> = [];
  terminated = false;
  private listeners = new Map<string, Array<(event: unknown) => void>>();

  constructor() {
    if (FakeWorker.failToStart) throw new TypeError('no workers');
    FakeWorker.instances.push(this);
  }
  addEventListener(type: string, listener: (event: unknown) => void): void {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }
  postMessage(message: Record<string, unknown>, transfer: unknown[] = []): void {
    this.posted.push({ message, transfer });
  }
  terminate(): void {
    this.terminated = true;
  }
  emit(type: string, event: unknown): void {
    for (const listener of this.listeners.get(type) ?? []) listener(event);
  }
  /** The request number of the n-th conversion posted. */
  idOf(n: number): number {
    return this.posted.filter((p) => p.message.kind === 'doc')[n].message.id as number;
  }
  reply(id: number, html: string, extra: Record<string, unknown> = {}): void {
    this.emit('message', { data: { id, html, lines: null, ...extra } });
  }
}

type Client = typeof import('./officeClient');

async function freshClient(): Promise<Client> {
  vi.resetModules();
  return import('./officeClient');
}

beforeEach(() => {
  FakeWorker.instances = [];
  FakeWorker.failToStart = false;
  vi.stubGlobal('Worker', FakeWorker);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const bytes = (size = 3) => new Uint8Array(size).buffer;

describe('the office worker reused across documents', () => {
  it('converts a second document in the worker of the first, each answered with its own pieces, the bytes moved', async () => {
    const client = await freshClient();
    const first = bytes();
    const pieces: string[] = [];
    const one = client.convertDocInWorker(first, 'xlsx', 'en', (html) => pieces.push(html));
    const two = client.convertDocInWorker(bytes(), 'docx', 'zh');
    expect(FakeWorker.instances).toHaveLength(1);
    const worker = FakeWorker.instances[0];
    expect(worker.posted[0]).toEqual({ message: { id: worker.idOf(0), kind: 'doc', contentBuffer: first, docExt: 'xlsx', uiLang: 'en' }, transfer: [first] });
    expect(worker.idOf(0)).not.toBe(worker.idOf(1));
    // Replies come as they are ready, in any order.
    worker.reply(worker.idOf(1), '<p>word</p>');
    worker.reply(worker.idOf(0), '<h2>A</h2>', { more: true });
    worker.reply(worker.idOf(0), '<h2>B</h2>', { more: true });
    worker.reply(worker.idOf(0), '');
    expect(await two).toBe('<p>word</p>');
    expect(await one).toBe('<h2>A</h2><h2>B</h2>');
    expect(pieces).toEqual(['<h2>A</h2>', '<h2>B</h2>']);
    void client.convertDocInWorker(bytes(), 'pptx', 'en');
    expect(FakeWorker.instances).toHaveLength(1);
    expect(worker.terminated).toBe(false);
  });

  it('loads the kind of a document coming in the worker that converts it', async () => {
    const client = await freshClient();
    client.prepareDocConversion('docx');
    const done = client.convertDocInWorker(bytes(), 'docx', 'en');
    const worker = FakeWorker.instances[0];
    expect(FakeWorker.instances).toHaveLength(1);
    expect(worker.posted[0].message).toEqual({ prepare: 'docx' });
    worker.reply(worker.idOf(0), '<p>x</p>');
    expect(await done).toBe('<p>x</p>');
  });

  it('takes a failure after some pieces in place of them', async () => {
    const client = await freshClient();
    const done = client.convertDocInWorker(bytes(), 'xlsx', 'en');
    const worker = FakeWorker.instances[0];
    worker.reply(worker.idOf(0), '<h2>A</h2>', { more: true });
    worker.reply(worker.idOf(0), '<p class="render-error">Document conversion failed: Error: x</p>', { replaces: true });
    expect(await done).toBe('<p class="render-error">Document conversion failed: Error: x</p>');
  });

  it('lets an idle worker go after a while, and starts a fresh one for the next document', async () => {
    vi.useFakeTimers();
    const client = await freshClient();
    const done = client.convertDocInWorker(bytes(), 'pptx', 'en');
    const worker = FakeWorker.instances[0];
    vi.advanceTimersByTime(client.IDLE_RETIRE_MS * 2);
    expect(worker.terminated).toBe(false);
    worker.reply(worker.idOf(0), '<h2>1</h2>');
    await done;
    vi.advanceTimersByTime(client.IDLE_RETIRE_MS - 1);
    expect(worker.terminated).toBe(false);
    vi.advanceTimersByTime(1);
    expect(worker.terminated).toBe(true);
    void client.convertDocInWorker(bytes(), 'pptx', 'en');
    expect(FakeWorker.instances).toHaveLength(2);
  });

  it.each([
    { name: 'a large package', size: 8 * 1024 * 1024, html: '<p>x</p>' },
    { name: 'a document of much HTML', size: 3, html: 'x'.repeat(2_000_000) },
  ])('lets the worker go once nothing waits after $name', async ({ size, html }) => {
    const client = await freshClient();
    const large = client.convertDocInWorker(bytes(size), 'docx', 'en');
    const other = client.convertDocInWorker(bytes(), 'docx', 'en');
    const worker = FakeWorker.instances[0];
    worker.reply(worker.idOf(0), html);
    await large;
    expect(worker.terminated).toBe(false);
    worker.reply(worker.idOf(1), '<p>y</p>');
    await other;
    expect(worker.terminated).toBe(true);
  });

  it('answers every waiting document with the error paragraph when the worker dies, and starts afresh', async () => {
    const client = await freshClient();
    const one = client.convertDocInWorker(bytes(), 'docx', 'zh');
    const two = client.convertDocInWorker(bytes(), 'xlsx', 'en');
    FakeWorker.instances[0].emit('error', { message: 'bad <b>&</b>' });
    expect(await one).toBe('<p class="render-error">文档转换失败: Error: bad &lt;b&gt;&amp;&lt;/b&gt;</p>');
    expect(await two).toBe('<p class="render-error">Document conversion failed: Error: bad &lt;b&gt;&amp;&lt;/b&gt;</p>');
    expect(FakeWorker.instances[0].terminated).toBe(true);
    void client.convertDocInWorker(bytes(), 'docx', 'en');
    expect(FakeWorker.instances).toHaveLength(2);
  });

  it('answers with the error paragraph when no worker can start', async () => {
    FakeWorker.failToStart = true;
    const client = await freshClient();
    client.prepareDocConversion('pptx');
    expect(await client.convertDocInWorker(bytes(), 'pptx', 'zh')).toBe('<p class="render-error">文档转换失败: TypeError: no workers</p>');
  });
});
