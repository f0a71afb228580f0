import { describe, expect, it, vi } from 'vitest';
import { convertDocInWorker } from './convert';

const mocks = vi.hoisted(() => ({ createRenderWorker: vi.fn() }));
vi.mock('../../view/renderClient', () => ({ createRenderWorker: mocks.createRenderWorker }));

/** A worker that answers each posted message through `answer`. */
class FakeWorker extends EventTarget {
  terminated = false;
  posted: unknown[] = [];
  constructor(private readonly answer: (worker: FakeWorker) => void) {
    super();
  }
  postMessage(message: unknown) {
    this.posted.push(message);
    queueMicrotask(() => this.answer(this));
  }
  terminate() {
    this.terminated = true;
  }
}

describe('convertDocInWorker', () => {
  it('resolves with the reply, moving the bytes to the worker, and ends the worker', async () => {
    const worker = new FakeWorker((w) => w.dispatchEvent(new MessageEvent('message', { data: { id: 0, html: '<p>ok</p>' } })));
    mocks.createRenderWorker.mockReturnValue(worker);
    const bytes = new Uint8Array([1, 2, 3]).buffer;
    expect(await convertDocInWorker(bytes, 'docx', 'en')).toBe('<p>ok</p>');
    expect(worker.posted).toEqual([{ id: 0, kind: 'doc', contentBuffer: bytes, docExt: 'docx', uiLang: 'en' }]);
    expect(worker.terminated).toBe(true);
  });

  it.each([
    {
      name: 'a worker that dies answers with the escaped error paragraph',
      start: () => new FakeWorker((w) => w.dispatchEvent(new ErrorEvent('error', { message: 'bad <b>&</b>' }))),
      expected: '<p class="render-error">文档转换失败: Error: bad &lt;b&gt;&amp;&lt;/b&gt;</p>',
    },
    {
      name: 'a worker that cannot start answers with the error paragraph',
      start: () => {
        throw new TypeError('no workers');
      },
      expected: '<p class="render-error">文档转换失败: TypeError: no workers</p>',
    },
  ])('$name', async ({ start, expected }) => {
    mocks.createRenderWorker.mockImplementation(start);
    expect(await convertDocInWorker(new ArrayBuffer(1), 'pptx', 'zh')).toBe(expected);
  });
});
