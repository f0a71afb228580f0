import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  clearSearchHighlights,
  CURRENT_HIGHLIGHT,
  HITS_HIGHLIGHT,
  searchNeedle,
  startSearch,
  type SearchState,
} from './contentSearch';
import { Feed } from './htmlFeed';
import { injectHtml } from './htmlInjection';
import { injectLines, newInjectionRecord } from './lineInjection';
import { blockTextsOfHtml, forEachMatch } from './blockText';
import { setPendingText } from './pendingText';

/** The page's highlight registry, as far as the search uses it. */
class FakeHighlight {
  /** Every highlight made, registered or not. */
  static made: FakeHighlight[] = [];
  readonly ranges: AbstractRange[];
  priority = 0;
  constructor(...ranges: AbstractRange[]) {
    this.ranges = ranges;
    FakeHighlight.made.push(this);
  }
  add(range: AbstractRange) {
    this.ranges.push(range);
  }
  clear() {
    this.ranges.length = 0;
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
  FakeHighlight.made = [];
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
  const run = startSearch(needle, {
    onChange: (state) => states.push(state),
    nextTask: () => Promise.resolve(),
    reveal: (element) => revealed.push(element),
  }, scope);
  return { run, states, revealed, last: () => states.at(-1) };
}

function textOf(range: AbstractRange | undefined): string {
  if (!range) return '';
  const live = document.createRange();
  live.setStart(range.startContainer, range.startOffset);
  live.setEnd(range.endContainer, range.endOffset);
  return live.toString();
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
  it('finds matches across the nodes of one block, never across blocks, in document order', async () => {
    container('<p>foo <b>Foo</b> fo<i>o</i> f</p><p>oo FOO</p><pre><span class="k">fo</span>o</pre>');
    const { last, revealed } = search('foo');
    await settle();
    expect(last()).toEqual({ index: 0, total: 5 });
    // "fo<i>o</i>" and the highlighted "fo" + "o" are one word each; "f" and "oo" stand in two paragraphs.
    expect(registry.get(HITS_HIGHLIGHT)?.ranges.map(textOf)).toEqual(['foo', 'Foo', 'foo', 'FOO', 'foo']);
    expect(textOf(current())).toBe('foo');
    expect(registry.get(CURRENT_HIGHLIGHT)?.priority).toBe(1);
    expect(revealed).toEqual([document.querySelector('p')]);
  });

  // A line of highlighted JSON: "private" is a span, the colon another, the space plain text, true a third.
  const JSON_LINE =
    '<div class="code-line"><span class="code-ln">3</span><span class="code-content">  ' +
    '<span class="hljs-attr">&quot;private&quot;</span><span class="hljs-punctuation">:</span> ' +
    '<span class="hljs-literal"><span class="hljs-keyword">true</span></span><span class="hljs-punctuation">,</span></span></div>';

  it.each<[string, string, string, string[]]>([
    ['a phrase across highlighting spans', JSON_LINE, '"private": true', ['"private": true']],
    ['a phrase across inline code', '<p>You can run it with <code>gdb</code> when it crashes.</p>', 'run it with gdb', ['run it with gdb']],
    ['a phrase across emphasis and a link', '<li>Another <strong>bold</strong> <a href="#x">phrase</a> here</li>', 'bold phrase here', ['bold phrase here']],
    ['a phrase across a heading\'s code and a table cell\'s emphasis',
      '<h2>The <code>x</code> call</h2><table><tr><td>a <em>b</em> c</td></tr></table>', 'x call', ['x call']],
    ['never across two paragraphs', '<p>foo</p><p>bar</p>', 'foobar', []],
    ['never across two list items', '<ul><li>foo</li><li>bar</li></ul>', 'foobar', []],
    ['never across two table cells', '<table><tr><td>foo</td><td>bar</td></tr></table>', 'foobar', []],
    ['never across a heading and the paragraph after it', '<h1>foo</h1>bar', 'foobar', []],
    ['never across a line break', '<p>foo<br>bar</p>', 'foobar', []],
    ['never from a line\'s number into its text', JSON_LINE, '3 "private"', []],
    ['never across two code lines', JSON_LINE + JSON_LINE.replace('>3<', '>4<'), ',4', []],
    ['"İ" lower-cases to two letters, the range still covers it', '<p><b>İ</b>stanbul, İzmir</p>', 'i̇stanbul, i̇z', ['İstanbul, İz']],
    ['a needle after "İ" in another node', '<p>İ<b>x</b> <i>y</i></p>', 'x y', ['x y']],
    ['overlaps: each search starts where the last match ended', '<p>a<i>a</i>a<b>a</b>a</p>', 'aa', ['aa', 'aa']],
  ])('%s', async (_case, html, needle, found) => {
    container(html);
    const { last } = search(searchNeedle(needle));
    await settle();
    expect(last()).toEqual({ index: 0, total: found.length });
    expect((registry.get(HITS_HIGHLIGHT)?.ranges ?? []).map(textOf)).toEqual(found);
    // HTML still to come is counted the same way.
    const held = blockTextsOfHtml(html).join('\u0000').toLowerCase();
    expect(held.split(searchNeedle(needle)).length - 1).toBe(found.length);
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

  // The web view repaints a match only when its highlight is emptied: one
  // merely dropped from the registry, or replaced there, stays on screen.
  it('empties every highlight it takes out of the registry: stepping, a new search, and closing', async () => {
    container('<p>x x x</p><p>y</p>');
    const painted = () => FakeHighlight.made.filter((highlight) => highlight.ranges.length > 0);
    const registered = () => [...registry.values()];
    const first = search('x');
    await settle();
    for (const by of [1, 1, -1] as const) {
      first.run.step(by);
      await settle();
      expect(registry.get(CURRENT_HIGHLIGHT)?.ranges).toHaveLength(1);
      expect(painted()).toEqual(registered());
    }
    first.run.stop();
    const second = search('y');
    await settle();
    expect(painted()).toEqual(registered());
    expect(registry.get(HITS_HIGHLIGHT)?.ranges.map(textOf)).toEqual(['y']);
    second.run.stop();
    clearSearchHighlights();
    expect(registry.size).toBe(0);
    expect(painted()).toEqual([]);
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

  const lineOf = (range: AbstractRange) => range.startContainer.parentElement?.closest('.code-line')?.querySelector('.code-ln')?.textContent;

  it('counts every line of a long code view and brings in the lines around a match stepped to', async () => {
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
    expect(current()?.startContainer.parentElement?.closest('.code-line')?.querySelector('.code-ln')?.textContent).toBe('2500');
    // The lines around the match stepped to went in; many before it are left out.
    expect(box.querySelectorAll('.code-line').length).toBeLessThan(2000);
    expect(box.querySelectorAll('.code-gap').length).toBeGreaterThan(0);
    expect(registry.get(HITS_HIGHLIGHT)?.ranges.map(lineOf)).toContain('2500');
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

  it('finds a word in a row that goes on with a long line, and brings that row in', async () => {
    const rows = codeLines(3, () => 'x');
    const long = Array.from(
      { length: 60 },
      (_, k) => `<div class="code-line code-cont" data-line="2"><span class="code-ln"></span><span class="code-content">${k === 59 ? 'the Needle' : 'part'}</span></div>`,
    );
    const { box, view } = showLines([rows[0], rows[1], ...long, rows[2]]);
    expect(box.textContent).not.toContain('Needle');
    const { last } = search('needle');
    await settle();
    expect(last()).toEqual({ index: 0, total: 1 });
    expect(textOf(current())).toBe('Needle');
    expect(current()?.startContainer.parentElement?.closest('.code-line')?.getAttribute('data-line')).toBe('2');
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
    // "Foo" and "!" are two nodes of one paragraph, in the page and still held back alike.
    const { run, last } = search('foo!');
    await settle();
    expect(last()).toEqual({ index: 0, total: 400 });
    const words = search('9 & foo');
    await settle();
    expect(words.last()).toEqual({ index: 0, total: 40 });
    expect(last()).toEqual({ index: 0, total: 400 });
    run.stop();
    words.run.step(-1);
    await settle();
    expect(words.last()).toEqual({ index: 39, total: 40 });
    // The view's own slices bring the rest; until then the first match stays current.
    expect(current()?.startContainer.parentElement?.closest('p')?.textContent).toBe('Para 9 & Foo!');
    while (tasks.length > 0 && !view.done) tasks.shift()!();
    await settle();
    expect(view.done).toBe(true);
    expect(current()?.startContainer.parentElement?.closest('p')?.textContent).toBe('Para 399 & Foo!');
    expect(registry.get(HITS_HIGHLIGHT)?.ranges.map(textOf)).toEqual(Array(40).fill('9 & Foo'));
  });
});

describe('a search of a document still arriving', () => {
  const codeLine = (n: number, text: string) =>
    `<div class="code-line"><span class="code-ln">${n}</span><span class="code-content">${text}</span></div>`;

  /** A view of `kind` over a render that arrives a text at a time: `push` adds one, `end` ends it. */
  function arriving(kind: 'lines' | 'html') {
    const pane = document.createElement('div');
    const box = container();
    pane.append(box);
    document.body.append(pane);
    let pushed = 0;
    if (kind === 'lines') {
      const feed = new Feed<readonly string[]>();
      const view = injectLines(pane, box, feed, newInjectionRecord(), 0);
      setPendingText(box, view.pending);
      return { push: (text: string) => feed.push([codeLine(++pushed, text)]), end: () => feed.end() };
    }
    const feed = new Feed<string>();
    const later = (task: () => void) => {
      const timer = setTimeout(task, 0);
      return () => clearTimeout(timer);
    };
    const view = injectHtml(pane, box, feed, { minHeight: 0, onDone: () => {}, later });
    setPendingText(box, view.pending);
    return { push: (text: string) => feed.push(`<p>${text}</p>\n`), end: () => feed.end() };
  }

  it.each(['lines', 'html'] as const)('of %s waits with the count and goes to the first match to arrive, then only counts', async (kind) => {
    const render = arriving(kind);
    render.push('nothing here');
    const { last, revealed } = search('needle');
    await settle();
    expect(last()).toEqual({ index: 0, total: 0, more: true });
    render.push('the Needle');
    await settle();
    expect(last()).toEqual({ index: 0, total: 1, more: true });
    expect(textOf(current())).toBe('Needle');
    expect(revealed).toHaveLength(1);
    render.push('another needle');
    render.end();
    await settle();
    expect(last()).toEqual({ index: 0, total: 2 });
    expect(revealed).toHaveLength(1);
    expect(textOf(current())).toBe('Needle');
  });
});

describe('the blocks of text that held-back HTML puts into the page', () => {
  it.each<[string, string[]]>([
    ['<p>a &amp; b &lt;c&gt; &#x41;&#66;</p>', ['a & b <c> AB']],
    ['<p>x<!-- note -->y</p>', ['xy']],
    ['<p>one <b>two</b>\n</p>\n<p>three</p>', ['one two\n', 'three']],
    ['<p>one<br>two<img src="a.png">three</p>', ['one', 'two', 'three']],
    ['<table><tr><td>a <em>b</em></td><td>c</td></tr></table>', ['a b', 'c']],
    [
      '<div class="code-line"><span class="code-ln">12</span><span class="code-content"><span class="k">let</span> x</span></div>',
      ['12', 'let x'],
    ],
    ['<span class="code-content">a<span class="s">"b"</span> c</span>d', ['a"b" c', 'd']],
    ['<style>p{}</style><script>let a = "<p>no</p>";</script><p>yes</p>', ['yes']],
    ['<textarea>a <b> c</textarea>', ['a <b> c']],
    ['<a title="x > y">link</a>', ['link']],
    ['&copy; 2026&nbsp;x', ['© 2026\u00a0x']],
  ])('%j holds %j', (html, texts) => {
    expect(blockTextsOfHtml(html)).toEqual(texts);
  });
});
