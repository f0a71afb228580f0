import { describe, expect, it, vi } from 'vitest';
import { convertDocInWorker, withoutConverterColours } from './convert';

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

describe('a legacy Word document without the converter\'s colours', () => {
  it.each([
    {
      name: "the converter's paragraph: colours go, its other styles stay as written",
      html: '<p style="text-indent: 0.00mm; text-align: left; line-height: 4.166667mm; color: Black; background-color: White; ">Hi</p>',
      expected: '<p style="text-indent: 0.00mm; text-align: left; line-height: 4.166667mm; ">Hi</p>',
    },
    {
      name: 'any case and quoting; border and background picture colours stay',
      html: "<div align=left style='COLOR:red;border-top: thin solid Black;Background-Color :#fff; background-image: url(a.png)'>x</div>",
      expected: "<div align=left style='border-top: thin solid Black; background-image: url(a.png)'>x</div>",
    },
    {
      name: 'colour attributes of cells and of coloured text go',
      html: '<table><tr><td bgcolor="White" width="50%" rowspan="1"><font color="Red">red</font></td></tr></table>',
      expected: '<table><tr><td width="50%" rowspan="1"><font>red</font></td></tr></table>',
    },
    {
      name: 'text that reads like a style and comments stay',
      html: '<p>style="color: red" &lt;font color=blue&gt;</p><!-- <p style="color: red"> -->',
      expected: '<p>style="color: red" &lt;font color=blue&gt;</p><!-- <p style="color: red"> -->',
    },
    {
      name: 'a style made only of colours is left empty, other elements keep a colour attribute they may have',
      html: '<span style="color: Black">a</span><hr color="red"><br/>',
      expected: '<span style="">a</span><hr color="red"><br/>',
    },
  ])('$name', ({ html, expected }) => {
    expect(withoutConverterColours(html)).toBe(expected);
  });
});
