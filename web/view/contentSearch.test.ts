import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  clearSearchHighlights,
  CURRENT_HIGHLIGHT,
  DocumentSearch,
  forEachMatch,
  HITS_HIGHLIGHT,
  searchNeedle,
  type SearchState,
} from './contentSearch';
import { injectHtml } from './htmlInjection';
import { injectLines, newInjectionRecord } from './lineInjection';
import { setPendingText, textNodesOfHtml } from './pendingText';

/** The page's highlight registry, as far as the search uses it. */
class FakeHighlight {
  readonly ranges: AbstractRange[];
  priority = 0;
  constructor(...ranges: AbstractRange[]) {
    this.ranges = ranges;
  }
  add(range: AbstractRange) {
    this.ranges.push(range);
  }
}
let registry: Map<string, FakeHighlight>;

/** Never fires: lines and pieces stay held back until asked for. */
class IdleObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}

beforeEach(() => {
  registry = new Map();
  vi.stubGlobal('CSS', { highlights: registry });
  vi.stubGlobal('Highlight', FakeHighlight);
  vi.stubGlobal('IntersectionObserver', IdleObserver);
});

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.replaceChildren();
});

/** Lets every slice of the search run (each waits for a timer-less next task). */
async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}

function container(html = ''): HTMLElement {
  const element = document.createElement('div');
  element.className = 'viewer-content';
  element.innerHTML = html;
  document.body.append(element);
  return element;
}

function search(needle: string, scope: Element | null = document.querySelector('.viewer-content')) {
  const states: SearchState[] = [];
  const revealed: Element[] = [];
  const run = new DocumentSearch(needle, {
    onChange: (state) => states.push(state),
    nextTask: () => Promise.resolve(),
    reveal: (element) => revealed.push(element),
  }, scope);
  return { run, states, revealed, last: () => states.at(-1) };
}

function textOf(range: AbstractRange | undefined): string {
  if (!range) return '';
  return (range.startContainer as Text).data.slice(range.startOffset, range.endOffset);
}

const current = () => registry.get(CURRENT_HIGHLIGHT)?.ranges[0];

describe('the search needle', () => {
  it.each([
    ['Foo', 'foo'],
    ['  Foo Bar  ', 'foo bar'],
    ['a  b', 'a  b'],
    ['\tX\n', 'x'],
    ['   ', ''],
    ['', ''],
  ])('%j searches for %j', (query, needle) => {
    expect(searchNeedle(query)).toBe(needle);
  });

  it.each<[string, string, [number, number][]]>([
    ['foo FOO Foo', 'foo', [[0, 3], [4, 7], [8, 11]]],
    ['aaaa', 'aa', [[0, 2], [2, 4]]],
    ['aaa', 'aa', [[0, 2]]],
    ['foo bar foo  bar', 'foo bar', [[0, 7]]],
    ['nothing here', 'foo', []],
    ['İx İx', 'x', [[1, 2], [4, 5]]],
  ])('in %j, %j is found at %j', (text, needle, expected) => {
    const found: [number, number][] = [];
    forEachMatch(text, needle, (start, end) => found.push([start, end]));
    expect(found).toEqual(expected);
  });
});

describe('a search of the page', () => {
  it('finds matches inside one text node only, never across elements, in document order', async () => {
    container('<p>foo <b>Foo</b> fo<i>o</i> f</p><p>oo FOO</p><pre><span class="k">fo</span>o</pre>');
    const { last, revealed } = search('foo');
    await settle();
    expect(last()).toEqual({ index: 0, total: 3 });
    expect(registry.get(HITS_HIGHLIGHT)?.ranges.map(textOf)).toEqual(['foo', 'Foo', 'FOO']);
    expect(textOf(current())).toBe('foo');
    expect(registry.get(CURRENT_HIGHLIGHT)?.priority).toBe(1);
    expect(revealed).toEqual([document.querySelector('p')]);
  });

  it.each([
    ['an empty needle', 'x', ''],
    ['no container', null, 'foo'],
  ])('with %s finds nothing and removes the highlights', async (_case, html, needle) => {
    if (html !== null) container(html);
    registry.set(HITS_HIGHLIGHT, new FakeHighlight());
    registry.set(CURRENT_HIGHLIGHT, new FakeHighlight());
    const { last } = search(needle, html === null ? null : undefined);
    await settle();
    expect(last()).toEqual({ index: 0, total: 0 });
    expect(registry.size).toBe(0);
  });

  it('steps through the matches and wraps at both ends', async () => {
    container('<p>x x x</p>');
    const { run, last } = search('x');
    await settle();
    const seen = [];
    for (const by of [1, 1, 1, -1, -1] as const) {
      run.step(by);
      await settle();
      seen.push(last()!.index);
      expect(textOf(current())).toBe('x');
    }
    expect(seen).toEqual([1, 2, 0, 2, 1]);
  });

  it('counts, paints and steps without a highlight registry', async () => {
    vi.stubGlobal('CSS', undefined);
    container('<p>a</p><p>a</p>');
    const { run, last, revealed } = search('a');
    await settle();
    run.step(1);
    await settle();
    expect(last()).toEqual({ index: 1, total: 2 });
    expect(revealed).toEqual([...document.querySelectorAll('p')]);
    clearSearchHighlights();
  });
});

describe('a search of a document not all in the page', () => {
  function codeLines(count: number, word: (n: number) => string): string[] {
    return Array.from(
      { length: count },
      (_, i) =>
        `<div class="code-line"><span class="code-ln">${i + 1}</span><span class="code-content">` +
        `<span class="hljs-keyword">let</span> ${word(i + 1)} = 1;</span></div>`,
    );
  }

  function showLines(lines: string[]) {
    const pane = document.createElement('div');
    const box = container();
    pane.append(box);
    document.body.append(pane);
    const view = injectLines(pane, box, lines, newInjectionRecord(), 0);
    setPendingText(box, view.pending);
    return { box, view };
  }

  it('counts every line of a long code view and inserts the lines up to a match stepped to', async () => {
    const { box, view } = showLines(codeLines(2500, (n) => (n % 500 === 0 ? 'Needle' : 'x')));
    // The first screen is in; the first match, line 500, is not.
    expect(box.querySelectorAll('.code-line')).toHaveLength(80);
    const { run, last } = search('needle');
    await settle();
    expect(last()).toEqual({ index: 0, total: 5 });
    expect(textOf(current())).toBe('Needle');
    run.step(-1);
    await settle();
    expect(last()).toEqual({ index: 4, total: 5 });
    expect(view.pending.inserted).toBe(2500);
    expect(current()?.startContainer.parentElement?.closest('.code-line')?.querySelector('.code-ln')?.textContent).toBe('2500');
    expect(registry.get(HITS_HIGHLIGHT)?.ranges).toHaveLength(5);
    run.step(1);
    await settle();
    expect(last()).toEqual({ index: 0, total: 5 });
    view.dispose();
  });

  it('brings in a first match that is not inserted yet', async () => {
    const { view } = showLines(codeLines(1300, (n) => (n === 1290 ? 'needle' : 'x')));
    const { last } = search('needle');
    await settle();
    expect(last()).toEqual({ index: 0, total: 1 });
    expect(current()?.startContainer.parentElement?.closest('.code-line')?.querySelector('.code-ln')?.textContent).toBe('1290');
    view.dispose();
  });

  it('paints nothing once stopped while a step waits for its lines', async () => {
    const { view } = showLines(codeLines(1300, (n) => (n === 3 || n === 1290 ? 'needle' : 'x')));
    const { run, revealed } = search('needle');
    await settle();
    run.step(1);
    run.stop();
    clearSearchHighlights();
    await settle();
    expect(registry.size).toBe(0);
    expect(revealed).toHaveLength(1);
    view.dispose();
  });

  it('counts the line numbers as text too', async () => {
    const { view } = showLines(codeLines(1300, () => 'x'));
    const { last } = search('1250');
    await settle();
    expect(last()).toEqual({ index: 0, total: 1 });
    view.dispose();
  });

  it('counts HTML still held back and waits for the pieces it steps into', async () => {
    const tasks: (() => void)[] = [];
    const body = Array.from({ length: 400 }, (_, i) => `<p>Para ${i} &amp; <em>Foo</em>&#33;</p>\n`).join('');
    const pane = document.createElement('div');
    const box = container();
    pane.append(box);
    document.body.append(pane);
    const view = injectHtml(pane, box, body, {
      minHeight: 0,
      onDone: () => {},
      firstChars: 500,
      chunkChars: 500,
      later: (task) => {
        tasks.push(task);
        return () => {};
      },
    });
    setPendingText(box, view.pending);
    const before = box.querySelectorAll('p').length;
    expect(before).toBeLessThan(400);
    const { run, last } = search('foo!');
    await settle();
    expect(last()).toEqual({ index: 0, total: 0 });
    const words = search('foo');
    await settle();
    expect(words.last()).toEqual({ index: 0, total: 400 });
    expect(last()).toEqual({ index: 0, total: 0 });
    run.stop();
    words.run.step(-1);
    await settle();
    expect(words.last()).toEqual({ index: 399, total: 400 });
    // The view's own slices bring the rest; until then the first match stays current.
    expect(current()?.startContainer.parentElement?.closest('p')?.textContent).toBe('Para 0 & Foo!');
    while (tasks.length > 0 && !view.done) tasks.shift()!();
    await settle();
    expect(view.done).toBe(true);
    expect(current()?.startContainer.parentElement?.closest('p')?.textContent).toBe('Para 399 & Foo!');
    expect(registry.get(HITS_HIGHLIGHT)?.ranges).toHaveLength(400);
  });
});

describe('the text that held-back HTML puts into the page', () => {
  it.each<[string, string[]]>([
    ['<p>a &amp; b &lt;c&gt; &#x41;&#66;</p>', ['a & b <c> AB']],
    ['<p>x<!-- note -->y</p>', ['x', 'y']],
    ['<p>one <b>two</b>\n</p>\n<p>three</p>', ['one ', 'two', 'three']],
    ['<style>p{}</style><script>let a = "<p>no</p>";</script><p>yes</p>', ['yes']],
    ['<textarea>a <b> c</textarea>', ['a <b> c']],
    ['<a title="x > y">link</a>', ['link']],
    ['&copy; 2026&nbsp;x', ['© 2026\u00a0x']],
  ])('%j holds %j', (html, texts) => {
    expect(textNodesOfHtml(html)).toEqual(texts);
  });
});
