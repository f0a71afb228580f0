import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  classifyLink,
  codeCopyText,
  findCodeLine,
  findFragmentTarget,
  HeadingOutline,
  publishHeadings,
  scrollToTop,
  SCROLL_REST_MS,
} from './documentDom';
import { maxZoomFor, minZoomFor, pinchZoom } from './zoom';

describe('classifyLink', () => {
  it.each([
    ['#usage', '/p', { kind: 'anchor', fragment: 'usage' }],
    ['#', '/p', { kind: 'anchor', fragment: '' }],
    ['docs/b.md', '/p', { kind: 'file', path: '/p/docs/b.md' }],
    ['../c.MDX', '/p', { kind: 'file', path: '/c.MDX' }],
    ['../../../../x.md', '/a/b', { kind: 'file', path: '/x.md' }],
    ['b.md', '/', { kind: 'file', path: '/b.md' }],
    ['./a//b/./c.md?line=3', '/p', { kind: 'file', path: '/p/a/b/c.md' }],
    ['/abs/../y.md', '/p', { kind: 'file', path: '/abs/../y.md' }],
    ['%E7%AC%94%E8%AE%B0.md', '/文档', { kind: 'file', path: '/文档/笔记.md' }],
    ['%E0%A4%A.md', '/p', { kind: 'unreadable' }],
    ['b.md#part', '/p', { kind: 'other' }],
    ['b.mdown', '/p', { kind: 'other' }],
    ['notes.txt', '/p', { kind: 'other' }],
    ['http://example.com/a.md', '/p', { kind: 'other' }],
    ['HTTPS://example.com/a.md', '/p', { kind: 'other' }],
    ['file:///home/a.md', '/p', { kind: 'other' }],
    ['mailto:someone@example.com?subject=a.md', '/p', { kind: 'other' }],
  ])('%s in %s', (href, fileDir, expected) => {
    expect(classifyLink(href, fileDir)).toEqual(expected);
  });
});

describe('findFragmentTarget', () => {
  it.each([
    ['raw id', '<h2 id="a%20b">raw</h2><h2 id="a b">decoded</h2>', 'a%20b', 'raw'],
    ['decoded id', '<h2 id="a b">decoded</h2>', 'a%20b', 'decoded'],
    ['Chinese id', '<h2 id="第一章">ch</h2>', '%E7%AC%AC%E4%B8%80%E7%AB%A0', 'ch'],
    ['undecodable fragment', '<h2 id="x">x</h2>', '%E0%A4%A', null],
    ['no such id', '<h2 id="x">x</h2>', 'y', null],
    ['empty fragment', '<h2 id="">x</h2>', '', null],
  ])('%s', (_name, html, fragment, text) => {
    document.body.innerHTML = html;
    expect(findFragmentTarget(fragment)?.textContent ?? null).toBe(text);
  });
});

describe('publishHeadings', () => {
  it('numbers headings by their position among all headings, nested ones included', () => {
    const box = document.createElement('div');
    box.innerHTML = '<h2>a</h2><blockquote><h4 id="kept">b</h4></blockquote><ul><li><h5></h5></li></ul><h3>d</h3>';
    expect(publishHeadings(box)).toEqual([
      { id: 'h-0', text: 'a', level: 2 },
      { id: 'kept', text: 'b', level: 4 },
      { id: 'h-2', text: '', level: 5 },
      { id: 'h-3', text: 'd', level: 3 },
    ]);
  });
});

describe('HeadingOutline', () => {
  const section = (html: string) => {
    const element = document.createElement('div');
    element.className = 'md-section';
    element.innerHTML = html;
    return element;
  };

  it('reads each heading of a document going in a section at a time once, however often it is asked', () => {
    const box = document.createElement('div');
    const outline = new HeadingOutline(box);
    const sections = 400;
    // Every heading any query of the outline hands back counts as one read.
    const query = vi.spyOn(Element.prototype, 'querySelectorAll');
    try {
      for (let i = 0; i < sections; i++) {
        box.append(section(`<h2>Part ${i}</h2><p>text</p><h3>Detail ${i}</h3>`));
        expect(outline.read()).toHaveLength(2 * (i + 1));
      }
      const headingsRead = query.mock.results.reduce((sum, result) => sum + (result.value as NodeList).length, 0);
      // Each section's two headings once, and the last section's again at every later read.
      expect(headingsRead).toBe(2 * sections + 2 * (sections - 1));
    } finally {
      query.mockRestore();
    }
    expect(outline.read()).toEqual(publishHeadings(box.cloneNode(true) as HTMLElement));
  });

  it('finds the headings a section took after it was read, and starts over on reset or on new content', () => {
    const box = document.createElement('div');
    const outline = new HeadingOutline(box);
    box.append(section('<h1>One</h1>'), section('<h2 id="own">Two</h2>'));
    expect(outline.read().map((item) => item.id)).toEqual(['h-0', 'own']);
    // The last section grows (a list's items, a table's rows).
    box.lastElementChild!.insertAdjacentHTML('beforeend', '<ol><li><h4>Three</h4></li></ol>');
    box.append(section('<h2>Four</h2>'));
    expect(outline.read()).toEqual([
      { id: 'h-0', text: 'One', level: 1 },
      { id: 'own', text: 'Two', level: 2 },
      { id: 'h-2', text: 'Three', level: 4 },
      { id: 'h-3', text: 'Four', level: 2 },
    ]);
    // The first section came again with other headings.
    box.firstElementChild!.replaceWith(section('<h1>One</h1><h1>One and a half</h1>'));
    outline.reset();
    expect(outline.read().map((item) => item.text)).toEqual(['One', 'One and a half', 'Two', 'Three', 'Four']);
    // Another document in its place.
    box.replaceChildren(section('<h5>Else</h5>'));
    expect(outline.read()).toEqual([{ id: 'h-0', text: 'Else', level: 5 }]);
  });
});

function codeView(count: number, start = 1): HTMLElement {
  const view = document.createElement('div');
  view.className = 'code-view';
  for (let n = start; n < start + count; n++) {
    view.insertAdjacentHTML(
      'beforeend',
      `<div class="code-line"><span class="code-ln">${n}</span><span class="code-content"><span class="hljs-keyword">let</span> v${n}</span></div>`,
    );
  }
  return view;
}

describe('findCodeLine', () => {
  it.each([
    ['a line at its index', codeView(10), 7, '7'],
    ['a view that starts later (found by its number)', codeView(10, 5), 7, '7'],
    ['a line past the end', codeView(10), 11, null],
    ['line 0', codeView(10), 0, null],
  ])('%s', (_name, view, line, expected) => {
    expect(findCodeLine(view, line)?.querySelector('.code-ln')?.textContent ?? null).toBe(expected);
  });
});

describe('codeCopyText', () => {
  function copied(view: HTMLElement, from: [number, number], to: [number, number]): DocumentFragment {
    document.body.replaceChildren(view);
    const contents = view.querySelectorAll('.code-content');
    const range = document.createRange();
    range.setStart(contents[from[0]].lastChild!, from[1]);
    range.setEnd(contents[to[0]].lastChild!, to[1]);
    return range.cloneContents();
  }

  it.each([
    ['from the middle of one line to the end of another', [0, 2], [2, 3], '1\nlet v2\nlet v3'],
    ['into the middle of the last line', [0, 0], [1, 2], ' v1\nlet v'],
    // Inside one line no number is copied: the default copy is right.
    ['within one line', [1, 1], [1, 3], null],
  ] as const)('%s', (_name, from, to, expected) => {
    expect(codeCopyText(copied(codeView(3), [...from], [...to]))).toBe(expected);
  });

  it('leaves a selection without line numbers to the default copy', () => {
    const box = document.createElement('div');
    box.innerHTML = '<p>plain <b>text</b></p>';
    const range = document.createRange();
    range.selectNodeContents(box);
    expect(codeCopyText(range.cloneContents())).toBeNull();
  });
});

describe('zoom bounds', () => {
  it.each([
    ['markdown', 0.5, 3],
    ['code', 0.5, 3],
    ['image', 0.5, 3],
    ['drawio', 1, 10],
    ['scap', 1, 10],
  ])('%s zooms from %d to %d', (kind, min, max) => {
    expect([minZoomFor(kind), maxZoomFor(kind)]).toEqual([min, max]);
    expect(pinchZoom(1.5, -1e6, kind)).toBe(max);
    expect(pinchZoom(1.5, 1e6, kind)).toBe(min);
  });
});

describe('scrollToTop', () => {
  afterEach(() => {
    vi.useRealTimers();
    document.body.replaceChildren();
  });

  /**
   * A pane at y 100 whose target comes to rest, after the smooth scroll, at
   * `restsAt` px below the pane's top; an instant scroll lands it at `instant`
   * (0 when absent: exactly at the top).
   */
  function scene(restsAt: number, options: { atEnd?: boolean; instant?: number } = {}) {
    vi.useFakeTimers();
    const pane = document.createElement('div');
    pane.style.overflowY = 'auto';
    const target = document.createElement('h2');
    pane.append(target);
    document.body.append(pane);
    Object.defineProperties(pane, {
      scrollHeight: { value: 5000 },
      clientHeight: { value: 600 },
      scrollTop: { value: options.atEnd ? 4400 : 1000, writable: true },
    });
    pane.getBoundingClientRect = () => ({ top: 100 }) as DOMRect;
    let top = 100 + restsAt;
    target.getBoundingClientRect = () => ({ top }) as DOMRect;
    const calls: string[] = [];
    target.scrollIntoView = ((arg?: ScrollIntoViewOptions) => {
      calls.push(arg?.behavior ?? 'instant');
      if (arg?.behavior !== 'smooth') top = 100 + (options.instant ?? 0);
      pane.dispatchEvent(new Event('scroll'));
    }) as typeof target.scrollIntoView;
    return { pane, target, calls };
  }

  it.each([
    ['lands on the target', 0, {}, ['smooth']],
    ['comes to rest 80 px below it', 80, {}, ['smooth', 'instant']],
    ['comes to rest 1,860 px past it', -1860, {}, ['smooth', 'instant']],
    ['cannot scroll further, the target below the top', 300, { atEnd: true }, ['smooth']],
    ['keeps drifting', 80, { instant: 40 }, ['smooth', 'instant', 'instant', 'instant']],
  ])('aligns the target again once the pane rests when it %s', (_, restsAt, options, expected) => {
    const { target, calls } = scene(restsAt, options);
    scrollToTop(target);
    vi.advanceTimersByTime(SCROLL_REST_MS * 10);
    expect(calls).toEqual(expected);
  });

  it('leaves the pane alone once the reader scrolls or clicks', () => {
    for (const input of [new WheelEvent('wheel', { bubbles: true }), new KeyboardEvent('keydown', { bubbles: true })]) {
      const { pane, target, calls } = scene(80);
      scrollToTop(target);
      pane.dispatchEvent(input);
      vi.advanceTimersByTime(SCROLL_REST_MS * 10);
      expect(calls).toEqual(['smooth']);
      document.body.replaceChildren();
    }
  });

  it('follows only the latest target', () => {
    const first = scene(80);
    scrollToTop(first.target);
    const second = scene(0);
    scrollToTop(second.target);
    vi.advanceTimersByTime(SCROLL_REST_MS * 10);
    expect(first.calls).toEqual(['smooth']);
    expect(second.calls).toEqual(['smooth']);
  });
});
