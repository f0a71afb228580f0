// The weighing of what the PDF worker sends for the page being drawn.
import { describe, expect, it, vi } from 'vitest';

vi.mock('pdfjs-dist', () => ({
  PDFWorker: class {
    destroy = vi.fn();
    constructor(readonly params: { port: unknown }) {}
  },
}));

const { PdfWorker } = await import('./pdfWorker');

class FakePort extends EventTarget {
  sent: unknown[] = [];
  terminated = false;
  postMessage(message: unknown) {
    this.sent.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  receive(data: unknown) {
    this.dispatchEvent(new MessageEvent('message', { data }));
  }
}

const picture = (width: number, height: number) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) });

describe('PdfWorker', () => {
  it('weighs what the worker sends for the watched page, and nothing sent for another page', () => {
    const port = new FakePort();
    const worker = new PdfWorker(port);
    // The library asks for two pages' operations, each on a stream of its own.
    port.postMessage({ action: 'GetOperatorList', streamId: 7, data: { pageIndex: 2 } });
    port.postMessage({ action: 'GetOperatorList', streamId: 8, data: { pageIndex: 3 } });
    expect(port.sent).toHaveLength(2);
    const grew = vi.fn();
    const watch = worker.watch(2, grew);

    port.receive({ stream: 4, streamId: 7, chunk: { fnArray: [1, 2, 3], argsArray: [null, null, null] } });
    port.receive({ stream: 4, streamId: 8, chunk: { fnArray: [1, 2, 3, 4], argsArray: [] } });
    expect(watch.usage.operators).toBe(3);

    const before = watch.usage.bytes;
    port.receive({ action: 'obj', data: ['img_1', 2, 'Image', picture(10, 10)] });
    port.receive({ action: 'obj', data: ['img_2', 3, 'Image', picture(50, 50)] });
    port.receive({ action: 'commonobj', data: ['g_img_3', 'Image', picture(20, 10)] });
    port.receive({ action: 'commonobj', data: ['f1', 'Font', { data: new Uint8Array(5000) }] });
    expect(watch.usage.bytes - before).toBe(400 + 800);

    port.receive({ pdfNote: 'pictureLeftOut', pageIndex: 3 });
    expect(watch.pictureLeftOut).toBe(false);
    port.receive({ pdfNote: 'pictureLeftOut', pageIndex: 2 });
    expect(watch.pictureLeftOut).toBe(true);
    expect(grew).toHaveBeenCalledTimes(4);

    worker.unwatch(watch);
    port.receive({ stream: 4, streamId: 7, chunk: { fnArray: [1], argsArray: [null] } });
    expect(watch.usage.operators).toBe(3);
  });

  it('forgets a stream once it ends, and stops its worker when destroyed', () => {
    const port = new FakePort();
    const worker = new PdfWorker(port);
    port.postMessage({ action: 'GetOperatorList', streamId: 1, data: { pageIndex: 0 } });
    port.receive({ stream: 3, streamId: 1 });
    const watch = worker.watch(0, () => undefined);
    port.receive({ stream: 4, streamId: 1, chunk: { fnArray: [1], argsArray: [null] } });
    expect(watch.usage.operators).toBe(0);
    worker.destroy();
    expect(port.terminated).toBe(true);
  });
});
