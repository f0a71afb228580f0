import { describe, expect, it, vi } from 'vitest';
import { Feed } from './htmlFeed';
import { FOLD_MARGIN_PX } from './sectionFolds';
import {
  CHUNK_CHARS,
  FIRST_CHUNK_CHARS,
  HURRY_BUDGET_MS,
  injectHtml,
  MAX_SLICE_BUDGET_MS,
  SLICE_BUDGET_MS,
  sliceBudget,
  splitPieces,
  splitTopLevel,
} from './htmlInjection';

function parsed(html: string): string {
  const box = document.createElement('div');
  box.innerHTML = html;
  return box.innerHTML;
}

const para = (i: number) => `<p>paragraph ${i} <em>with</em> text</p>\n`;
const paras = (n: number, from = 0) => Array.from({ length: n }, (_, i) => para(from + i)).join('');

/** Injects `html` in small pieces, the later ones held as tasks the test runs. */
function injectInSmallPieces(html: string) {
  const pane = document.createElement('div');
  const container = document.createElement('div');
  const tasks: Array<() => void> = [];
  const view = injectHtml(pane, container, html, {
    firstChars: 300,
    chunkChars: 600,
    rowChars: 400,
    minHeight: 0,
    onDone: () => undefined,
    later: (task) => {
      tasks.push(task);
      return () => undefined;
    },
  });
  return { view, container, tasks };
}

describe('splitTopLevel', () => {
  it.each([
    ['paragraphs', paras(40), 6],
    ['a raw block left open over many paragraphs', '<div class="box">\n' + paras(30) + '</div>\n' + paras(10), 2],
    ['a comment holding tags', '<!-- <div> -->\n' + paras(30), 6],
    ['a script holding an opening tag', '<script>let s = "<div>";</script>\n' + paras(30), 6],
    ['void and self-closed elements', ('<hr>\n<p>a<br>b<img src="x"></p>\n<svg><path d="M0"/></svg>\n').repeat(20), 6],
    ['a stray closing tag', '</div>\n' + paras(30), 6],
    ['a quoted ">" in an attribute', ('<p title="a>b"><span>x</span></p>\n').repeat(40), 6],
    ['an element never closed', '<div>\n' + paras(30), 1],
  ])('%s: cut only between whole top-level blocks', (_name, html, atLeast) => {
    const pieces = splitTopLevel(html, 150);
    expect(pieces.join('')).toBe(html);
    expect(pieces.length).toBeGreaterThanOrEqual(atLeast);
    expect(pieces.map(parsed).join('')).toBe(parsed(html));
  });

  it('makes the first piece its own size and no piece smaller than asked but the last', () => {
    const pieces = splitTopLevel(paras(400), 1000, 300);
    expect(pieces[0].length).toBeGreaterThanOrEqual(300);
    expect(pieces[0].length).toBeLessThan(1000);
    for (const piece of pieces.slice(1, -1)) expect(piece.length).toBeGreaterThanOrEqual(1000);
  });

  it('gives nothing for nothing and one piece for a short document', () => {
    expect(splitTopLevel('', 100)).toEqual([]);
    expect(splitTopLevel('<p>a</p>\n', 100)).toEqual(['<p>a</p>\n']);
  });
});

// Section folding as the injection drives it: which sections it knows, and
// which still take rows.
function recordingFolds() {
  const known = new Set<Element>();
  const open = new Set<Element>();
  const folds = {
    known,
    open,
    folded: 0,
    far: new Set<Element>(),
    grown: new Map<Element, number>(),
    add: (section: HTMLElement, isOpen = false, _chars = 0, far = false) => {
      known.add(section);
      if (isOpen) open.add(section);
      if (far) folds.far.add(section);
    },
    grow: (section: HTMLElement, chars: number) => void folds.grown.set(section, (folds.grown.get(section) ?? 0) + chars),
    settle: (section: HTMLElement) => void open.delete(section),
    remove: (section: HTMLElement) => {
      known.delete(section);
      open.delete(section);
    },
    unfold: () => undefined,
    foldAbove: vi.fn(),
    update: () => undefined,
    dispose: () => undefined,
  };
  return folds;
}

describe('injectHtml', () => {
  // Small pieces keep the test quick; the defaults are only sizes.
  const sizes = { firstChars: 400, chunkChars: 800 };
  const big = paras(60);

  it('has a first piece no larger than the others', () => {
    expect(FIRST_CHUNK_CHARS).toBeLessThanOrEqual(CHUNK_CHARS);
  });

  function setup(scrollHeight = () => 0) {
    const pane = document.createElement('div');
    Object.defineProperty(pane, 'scrollHeight', { get: scrollHeight });
    const container = document.createElement('div');
    container.innerHTML = '<p>old</p>';
    pane.append(container);
    const tasks: Array<() => void> = [];
    const later = (task: () => void) => {
      tasks.push(task);
      return () => tasks.splice(tasks.indexOf(task), 1);
    };
    return { pane, container, tasks, later };
  }

  it.each([
    { name: 'a position far down: every section on the way is offered for folding', minHeight: 50_000, offered: true },
    { name: 'the top: none is', minHeight: 0, offered: false },
  ])('fills the first screen at $name', ({ minHeight, offered }) => {
    // Each piece in adds 100 px.
    const { pane, container, later } = setup(() => container.children.length * 100);
    Object.defineProperty(pane, 'clientHeight', { get: () => 800 });
    const folds = recordingFolds();
    injectHtml(pane, container, big, { ...sizes, minHeight, onDone: () => undefined, later, folds });
    const sections = [...container.children];
    const asked = folds.foldAbove.mock.calls;
    if (offered) {
      expect(asked.map(([section]) => section)).toEqual(sections.slice(0, asked.length));
      expect(asked.length).toBe(sections.length);
      expect(asked.every(([, top]) => top === minHeight - 800)).toBe(true);
    } else {
      expect(asked).toEqual([]);
    }
  });

  it('puts the pieces that go in far below the view in as far sections, and a long table\'s rows into its section', () => {
    // Each section is 1,000 px high; the pane 800.
    const { pane, container, tasks, later } = setup(() => container.children.length * 1_000);
    Object.defineProperty(pane, 'clientHeight', { get: () => 800 });
    const folds = recordingFolds();
    const rows = Array.from({ length: 200 }, (_, i) => `<tr><td>row ${i}</td></tr>`).join('');
    const html = paras(200) + `<table><thead><tr><th>h</th></tr></thead><tbody>${rows}</tbody></table>\n`;
    injectHtml(pane, container, html, { ...sizes, rowChars: 300, minHeight: 1, onDone: () => undefined, later });
    while (tasks.length) tasks.shift()!();
    const plain = container.innerHTML;
    const view = injectHtml(pane, container, html, { ...sizes, rowChars: 300, minHeight: 1, onDone: () => undefined, later, folds });
    while (tasks.length) tasks.shift()!();
    expect(view.done).toBe(true);
    const sections = [...container.children];
    expect(sections.map((section) => section.innerHTML).join('')).toBe(plain);
    // Near the view: those within the margin below it; all later ones far.
    const far = sections.map((section) => folds.far.has(section));
    const firstFar = far.indexOf(true);
    expect(firstFar).toBeGreaterThan(0);
    expect((firstFar - 1) * 1_000 - 800).toBeLessThanOrEqual(FOLD_MARGIN_PX);
    expect(far.slice(firstFar).every(Boolean)).toBe(true);
    // The table's section grew by every group of rows after its first.
    expect([...folds.grown.keys()]).toEqual([sections[sections.length - 1]]);
    expect(folds.open.size).toBe(0);
  });

  it('inserts a render arriving in pieces as they come, the first screen at once, done only after the end', () => {
    const height = { value: 0 };
    const { pane, container, tasks, later } = setup(() => height.value);
    const onDone = vi.fn();
    const feed = new Feed<string>();
    feed.push(paras(2));
    const view = injectHtml(pane, container, feed, { ...sizes, minHeight: 100, onDone, later });
    expect(container.children).toHaveLength(2);
    // Still short of the first screen: a piece that comes goes in at once.
    feed.push(paras(2, 2));
    expect(container.children).toHaveLength(4);
    height.value = 500;
    feed.push(paras(30, 4));
    expect(container.children).toHaveLength(4);
    while (tasks.length) tasks.shift()!();
    expect(container.children).toHaveLength(34);
    expect(view.done).toBe(false);
    // A flush puts in all that came, and cannot finish before the end.
    feed.push(paras(30, 34));
    view.flush();
    expect(container.children).toHaveLength(64);
    expect(onDone).not.toHaveBeenCalled();
    feed.end();
    expect(view.done).toBe(true);
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(container.innerHTML).toBe(parsed(paras(64)));
    // Nothing is taken from the feed once disposed.
    const later2 = new Feed<string>();
    later2.push(para(0));
    injectHtml(pane, container, later2, { ...sizes, minHeight: 0, onDone, later }).dispose();
    later2.push(para(1));
    later2.end();
    expect(container.children).toHaveLength(1);
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  // The first piece of a render came again, other than before, when so much
  // of the document was in: none of it, part of it, all of it, all of it and
  // part of a later piece whose table still takes rows.
  it.each(
    [
      { name: 'before anything went in after the first screen', tasksFirst: 0, height: 0 },
      { name: 'with the first piece in only as far as the first screen', tasksFirst: 0, height: 10_000 },
      { name: 'with the first piece and part of the next in', tasksFirst: 2, height: 10_000 },
      { name: 'with everything that came in', tasksFirst: 100, height: 0 },
    ].flatMap((row) => [
      { ...row, sections: false },
      { ...row, sections: true },
    ]),
  )('puts a piece that came again in the place of the old one, $name (in sections: $sections)', ({ tasksFirst, height, sections }) => {
    const { pane, container, tasks, later } = setup(() => height);
    const onReplaced = vi.fn();
    const folds = sections ? recordingFolds() : undefined;
    const feed = new Feed<string>();
    const rows = (n: number) => Array.from({ length: n }, (_, i) => `<tr><td>row ${i}</td></tr>`).join('');
    const table = `<table><thead><tr><th>h</th></tr></thead><tbody>${rows(200)}</tbody></table>\n`;
    feed.push(paras(12));
    const view = injectHtml(pane, container, feed, { ...sizes, rowChars: 300, minHeight: 1, onDone: () => undefined, onReplaced, later, folds });
    feed.push(paras(10, 12) + table);
    for (let i = 0; i < tasksFirst && tasks.length; i++) tasks.shift()!();
    // The new first piece is cut otherwise: longer, and with a table.
    const again = '<h1>Title <a href="x">linked</a></h1>\n' + paras(14).replace(/with/g, 'WITH') + table.replace(/row/g, 'line');
    feed.replace(0, again);
    expect(onReplaced).toHaveBeenCalledTimes(container.textContent!.includes('WITH') ? 1 : 0);
    feed.push(paras(3, 40));
    feed.end();
    while (tasks.length) tasks.shift()!();
    expect(view.done).toBe(true);
    const want = parsed(again + paras(10, 12) + table + paras(3, 40));
    if (folds) {
      // Each piece in a section of its own; the folding knows just those in
      // the page, and none of them still takes rows.
      const inPage = [...container.children];
      expect(inPage.every((child) => child.className === 'md-section')).toBe(true);
      expect(inPage.map((section) => section.innerHTML).join('')).toBe(want);
      expect(folds.known).toEqual(new Set(inPage));
      expect(folds.open.size).toBe(0);
    } else {
      expect(container.innerHTML).toBe(want);
    }
    // What the search reads of the held-back text follows the new pieces.
    const units: string[] = [];
    for (let unit = 0, texts = view.pending.textsOf(0); texts; texts = view.pending.textsOf(++unit)) units.push(...texts);
    expect(units.join('')).toBe(container.textContent!.replace(/\n/g, ''));
  });

  it('inserts the first piece at once and the rest in later tasks, then reports done once', () => {
    const { pane, container, tasks, later } = setup();
    const onDone = vi.fn();
    const view = injectHtml(pane, container, big, { ...sizes, minHeight: 0, onDone, later });
    const first = container.children.length;
    expect(container.textContent).not.toContain('old');
    expect(first).toBeGreaterThan(0);
    expect(view.done).toBe(false);
    expect(onDone).not.toHaveBeenCalled();
    while (tasks.length) tasks.shift()!();
    expect(view.done).toBe(true);
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(container.innerHTML).toBe(parsed(big));
  });

  it('fills the pane to the height asked before the first task', () => {
    let height = 0;
    const { pane, container, later } = setup(() => height);
    const onDone = vi.fn();
    // Every piece adds 1000 px; 2500 px are wanted: three pieces at once.
    const original = container.append.bind(container);
    container.append = (...nodes) => {
      original(...nodes);
      height += 1000;
    };
    injectHtml(pane, container, big, { ...sizes, minHeight: 2500, onDone, later });
    expect(height).toBe(3000);
  });

  it('puts a lead that comes after the pieces before all of them', () => {
    const { pane, container, tasks, later } = setup();
    const feed = new Feed<string>();
    feed.push('<table><tbody><tr><td>1</td></tr></tbody></table>');
    injectHtml(pane, container, feed, { ...sizes, minHeight: 0, onDone: () => undefined, later });
    feed.push(para(1));
    while (tasks.length) tasks.shift()!();
    feed.setLead('<p class="csv-truncated">cut</p>');
    feed.end();
    expect(container.innerHTML).toBe(
      '<p class="csv-truncated">cut</p><table><tbody><tr><td>1</td></tr></tbody></table>' + parsed(para(1)),
    );
  });

  it('lets a frame show the first screens before the next piece, and forces no layout while later pieces go in', () => {
    let layouts = 0;
    const { pane, container, tasks, later } = setup(() => {
      layouts++;
      return 0;
    });
    const frames: Array<() => void> = [];
    const afterFrame = (task: () => void) => {
      frames.push(task);
      return () => undefined;
    };
    injectHtml(pane, container, big, { ...sizes, minHeight: 0, onDone: () => undefined, later, afterFrame });
    expect(frames).toHaveLength(1);
    expect(tasks).toHaveLength(0);
    const shown = container.children.length;
    const before = layouts;
    frames.shift()!();
    const added = container.children.length - shown;
    expect(added).toBeGreaterThan(0);
    while (tasks.length) tasks.shift()!();
    expect(layouts).toBe(before);
    expect(frames).toHaveLength(0);
    expect(container.innerHTML).toBe(parsed(big));
  });

  it.each([
    [0, SLICE_BUDGET_MS],
    [SLICE_BUDGET_MS + 8, SLICE_BUDGET_MS + 8],
    [400, MAX_SLICE_BUDGET_MS],
  ])('after a turn of the page of %i ms, inserts for %i ms', (gap, budget) => {
    expect(sliceBudget(gap)).toBe(budget);
  });

  it('inserts more in a slice when the page took long over its turn, so a long document keeps going in', () => {
    // A clock that moves 1 ms each time it is read; a turn of the page moves it more.
    let clock = 0;
    const now = vi.spyOn(performance, 'now').mockImplementation(() => clock++);
    try {
      const { pane, container, tasks, later } = setup();
      injectHtml(pane, container, paras(3000), { firstChars: 40, chunkChars: 40, minHeight: 0, onDone: () => undefined, later });
      const counts: number[] = [];
      for (const turn of [0, 0, 300]) {
        const before = container.children.length;
        clock += turn;
        tasks.shift()!();
        counts.push(container.children.length - before);
      }
      // Two slices after short turns insert alike; after the long turn, about
      // MAX_SLICE_BUDGET_MS / SLICE_BUDGET_MS times as much, not 300 / 12.
      expect(counts[1]).toBeGreaterThan(0);
      expect(counts[1]).toBe(counts[0]);
      expect(counts[2]).toBeGreaterThan(3 * counts[1]);
      expect(counts[2]).toBeLessThan(6 * counts[1]);

      // A wait for more of the render is not a turn of the page: the slice
      // after it inserts no more than after a short turn.
      const feed = new Feed<string>();
      const b = setup();
      feed.push(paras(20));
      injectHtml(b.pane, b.container, feed, { firstChars: 40, chunkChars: 40, minHeight: 0, onDone: () => undefined, later: b.later });
      while (b.tasks.length) b.tasks.shift()!();
      clock += 300;
      feed.push(paras(3000, 20));
      const before = b.container.children.length;
      b.tasks.shift()!();
      expect(b.container.children.length - before).toBe(counts[0]);

      // Rows of a long table keep the short slice after a long turn too.
      const c = setup();
      const rows = Array.from({ length: 3000 }, (_, i) => `<tr><td>${i}</td></tr>`).join('');
      const options = { firstChars: 40, chunkChars: 40, rowChars: 20, minHeight: 0, onDone: () => undefined, later: c.later };
      injectHtml(c.pane, c.container, `<table><tbody>${rows}</tbody></table>`, options);
      const rowCounts: number[] = [];
      for (const turn of [0, 0, 300]) {
        const before = c.container.querySelectorAll('tr').length;
        clock += turn;
        c.tasks.shift()!();
        rowCounts.push(c.container.querySelectorAll('tr').length - before);
      }
      expect(rowCounts[1]).toBeGreaterThan(0);
      expect(rowCounts[2]).toBe(rowCounts[1]);
    } finally {
      now.mockRestore();
    }
  });

  it('hurries to a piece waited for: longer slices, every piece on the way folded without a look at the layout', async () => {
    let clock = 0;
    const now = vi.spyOn(performance, 'now').mockImplementation(() => clock++);
    try {
      let layouts = 0;
      const { pane, container, tasks, later } = setup(() => (layouts++, 0));
      const folds = recordingFolds();
      const view = injectHtml(pane, container, paras(3000), { firstChars: 40, chunkChars: 40, minHeight: 0, onDone: () => undefined, later, folds });
      const slice = () => {
        const before = container.children.length;
        const looked = layouts;
        tasks.shift()!();
        const added = [...container.children].slice(before);
        return { count: added.length, folded: added.filter((section) => folds.far.has(section)).length, looked: layouts - looked };
      };
      const plain = slice();
      expect(plain).toMatchObject({ folded: 0 });
      expect(plain.looked).toBeGreaterThan(0);

      const target = container.children.length + 10 * plain.count;
      let arrived = false;
      void view.pending.insertThrough(target).then(() => (arrived = true));
      const hurried = slice();
      expect(hurried).toEqual({ count: hurried.count, folded: hurried.count, looked: 0 });
      // About HURRY_BUDGET_MS / SLICE_BUDGET_MS times a plain slice.
      expect(hurried.count).toBeGreaterThan((HURRY_BUDGET_MS / SLICE_BUDGET_MS / 2) * plain.count);
      while (view.pending.inserted <= target) slice();
      await Promise.resolve();
      expect(arrived).toBe(true);
      // Past it, the plain slices again.
      expect(slice().count).toBeLessThanOrEqual(plain.count + 1);
    } finally {
      now.mockRestore();
    }
  });

  it('flush inserts the rest now; dispose stops it', () => {
    const a = setup();
    const onDone = vi.fn();
    const view = injectHtml(a.pane, a.container, big, { ...sizes, minHeight: 0, onDone, later: a.later });
    view.flush();
    expect(a.tasks).toHaveLength(0);
    expect(view.done).toBe(true);
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(a.container.innerHTML).toBe(parsed(big));

    const b = setup();
    const stopped = injectHtml(b.pane, b.container, big, { ...sizes, minHeight: 0, onDone, later: b.later });
    const before = b.container.children.length;
    stopped.dispose();
    expect(b.tasks).toHaveLength(0);
    stopped.flush();
    expect(b.container.children.length).toBe(before);
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('sanitises every piece, the late ones too', () => {
    const { pane, container, tasks, later } = setup();
    const hostile = big + '<img src="x" onerror="alert(1)"><script>alert(2)</script><a href="javascript:alert(3)">x</a>\n';
    injectHtml(pane, container, hostile, { ...sizes, minHeight: 0, onDone: () => undefined, later });
    while (tasks.length) tasks.shift()!();
    expect(container.querySelector('[onerror], script')).toBeNull();
    expect(container.querySelector('a')?.getAttribute('href') ?? null).toBeNull();
    expect(container.querySelector('img')).not.toBeNull();
  });
});

describe('long tables', () => {
  const rows = (n: number, nl = '') =>
    Array.from({ length: n }, (_, i) => `<tr>${nl}<td class="csv-row-num">${i + 1}</td>${nl}<td>cell ${i}</td>${nl}</tr>${nl}`).join('');
  const csv = '<p class="csv-truncated">cut</p><table class="csv-table"><thead><tr><th>#</th><th>a</th></tr></thead><tbody>' + rows(120) + '</tbody></table>';
  const markdown = '<p>before</p>\n<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n' + rows(120, '\n') + '</tbody>\n</table>\n<p>after</p>\n';
  const noBody = '<table>' + rows(120) + '</table>';

  it.each([
    ['a CSV table', csv, true],
    ['a Markdown table between paragraphs', markdown, true],
    ['a table written without a body', noBody, false],
  ])('%s: rows in pieces of their own, the same table once all are in', (_name, html, cut) => {
    const pieces = splitPieces(html, 600, 300, 400);
    expect(pieces.some((piece) => piece.rows)).toBe(cut);
    // Row groups stay near their own size, the first one included.
    const longestRow = Math.max(...html.split('</tr>').map((row) => row.length + 5));
    for (const piece of pieces.filter((p) => p.rows)) expect(piece.html.length).toBeLessThan(400 + longestRow);
    if (cut) expect(pieces[pieces.findIndex((p) => p.html.includes('<table'))].html.split('<tr').length).toBeLessThan(12);
    for (const piece of pieces.filter((p) => !p.rows)) expect(parsed(piece.html)).toBe(parsed(parsed(piece.html)));

    const { view, container, tasks } = injectInSmallPieces(html);
    if (cut) expect(container.querySelectorAll('tbody tr').length).toBeLessThan(120);
    view.flush();
    expect(container.innerHTML).toBe(parsed(html));
    expect(container.querySelectorAll('table')).toHaveLength(1);
  });

  it('sanitises rows that come later', () => {
    const hostile = csv.replace('<td>cell 110</td>', '<td><img src="x" onerror="alert(1)">cell 110</td>');
    const pane = document.createElement('div');
    const container = document.createElement('div');
    injectHtml(pane, container, hostile, { firstChars: 300, chunkChars: 600, rowChars: 400, minHeight: 0, onDone: () => undefined }).flush();
    expect(container.querySelector('[onerror]')).toBeNull();
    expect(container.querySelectorAll('tbody tr')).toHaveLength(120);
  });
});

describe('long lists', () => {
  const items = (n: number, item = (i: number) => `<li>item ${i}</li>\n`) => Array.from({ length: n }, (_, i) => item(i)).join('');
  const note = (i: number) => `<li id="fn${i}" class="footnote-item"><p>Note ${i}. <a href="#fnref${i}" class="footnote-backref">↩︎</a></p>\n</li>\n`;
  const footnotes = '<p>text</p>\n<hr class="footnotes-sep">\n<section class="footnotes">\n<ol class="footnotes-list">\n' + items(120, note) + '</ol>\n</section>\n';
  const nested = '<p>before</p>\n<ul>\n' + items(60, (i) => `<li>item ${i}\n<ul>\n<li>inner ${i}</li>\n</ul>\n</li>\n`) + '</ul>\n<p>after</p>\n';
  const numbered = '<ol start="5">\n' + items(120) + '</ol>\n';
  const twoLists = '<div>\n<ul>\n' + items(60) + '</ul>\n<ul>\n' + items(60) + '</ul>\n</div>\n';
  const listAndMore = '<div>\n<ul>\n' + items(120) + '</ul>\n<p>more</p>\n</div>\n';

  it.each([
    ['the notes that close a document', footnotes, true, 120],
    ['a list whose items hold lists', nested, true, 120],
    ['a numbered list starting at 5', numbered, true, 120],
    ['two lists in one element', twoLists, false, 120],
    ['a list followed by more in its element', listAndMore, false, 120],
  ])('%s: items in pieces of their own where they can be, the same list once all are in', (_name, html, cut, count) => {
    const pieces = splitPieces(html, 600, 300, 400);
    expect(pieces.some((piece) => piece.rows)).toBe(cut);
    for (const piece of pieces.filter((p) => !p.rows)) expect(parsed(piece.html)).toBe(parsed(parsed(piece.html)));

    const { view, container, tasks } = injectInSmallPieces(html);
    if (cut) expect(container.querySelectorAll('li').length).toBeLessThan(count);
    while (tasks.length) tasks.shift()!();
    expect(view.done).toBe(true);
    expect(container.innerHTML).toBe(parsed(html));
    expect(container.querySelectorAll('li').length).toBeGreaterThanOrEqual(count);
  });

  it('sanitises items that come later', () => {
    const hostile = footnotes.replace('<p>Note 110.', '<p><img src="x" onerror="alert(1)">Note 110.');
    const pane = document.createElement('div');
    const container = document.createElement('div');
    injectHtml(pane, container, hostile, { firstChars: 300, chunkChars: 600, rowChars: 400, minHeight: 0, onDone: () => undefined }).flush();
    expect(container.querySelector('[onerror]')).toBeNull();
    expect(container.querySelectorAll('section.footnotes > ol > li')).toHaveLength(120);
  });
});
