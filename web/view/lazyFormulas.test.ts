import { describe, expect, it } from 'vitest';
import { formulaPlaceholder, typesetFormula, type FormulaKind } from '../worker/formulas';
import { lazyLayout, type NearEntry } from './lazyLayout';
import { estimateSize, nextPlaceholders, placeholdersIn, releaseFormulas, TYPESET_CLASS, typesetPlaceholders } from './lazyFormulas';
import { sanitizeFragment } from './sanitize';
import { FOLDED_CLASS, foldSections, SECTION_CLASS } from './sectionFolds';

function holder(html: string): HTMLElement {
  const box = document.createElement('div');
  box.innerHTML = html;
  document.body.append(box);
  return box;
}

const never = () => 0;

describe('the size a section is estimated by', () => {
  const sizeOf = (html: string) => estimateSize(html, sanitizeFragment(html));
  const around = (formula: string) => '<p>Words before ' + formula + ' and words after.</p>\n';
  // A displayed formula is a block of its own, after a paragraph.
  const inPlace = (kind: FormulaKind, formula: string) => (kind === 'inline' ? around(formula) : '<p>Words.</p>\n' + formula);

  it.each<[string, FormulaKind, string]>([
    ['an inline fraction', 'inline', '\\int_0^1 \\frac{x^2}{1+x} \\, dx'],
    ['a displayed matrix', 'display', '\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}'],
  ])('counts %s typeset as it counts its placeholder', (_name, kind, tex) => {
    const typeset = inPlace(kind, typesetFormula(kind, tex));
    const placeholder = inPlace(kind, formulaPlaceholder(kind, tex));
    expect(typeset.length).toBeGreaterThan(10 * placeholder.length);
    // Within the wrapping a displayed formula keeps around it.
    expect(Math.abs(sizeOf(typeset) - sizeOf(placeholder))).toBeLessThan(100);
  });

  it('is the length of HTML that holds no typeset formula', () => {
    const html = around(formulaPlaceholder('inline', 'x')) + '<pre><code>katex</code></pre>';
    expect(sizeOf(html)).toBe(html.length);
  });
});

describe('typesetting placeholders', () => {
  it.each<[string, FormulaKind, string]>([
    ['an inline formula', 'inline', '\\frac{a}{b}'],
    ['an inline formula between backticks', 'inline', '`x^2`'],
    ['an inline formula holding a displayed environment', 'inline', '\\begin{equation}x\\end{equation}'],
    ['a displayed formula', 'display', '\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}\n'],
    ['a formula KaTeX refuses', 'inline', '\\frac{'],
  ])('sets %s as the render sets it, and gives the placeholder back when released', (_name, kind, tex) => {
    const box = holder('<p>before ' + formulaPlaceholder(kind, tex) + ' after</p>');
    const placeholderHtml = box.innerHTML;
    const [formula] = typesetPlaceholders(placeholdersIn(box), 30, never);
    expect(placeholdersIn(box)).toEqual([]);
    const expected = sanitizeFragment(typesetFormula(kind, tex)).firstElementChild!;
    expected.classList.add(TYPESET_CLASS);
    expect(formula.outerHTML).toBe(expected.outerHTML);
    expect(box.contains(formula)).toBe(true);
    releaseFormulas(box);
    expect(box.innerHTML).toBe(placeholderHtml);
  });

  it('writes no markup of the source into the page: what a formula holds is text, and the result is sanitised', () => {
    const box = holder(formulaPlaceholder('inline', '</span><img src=x onerror="alert(1)">') + formulaPlaceholder('inline', '\\href{javascript:alert(1)}{x}'));
    typesetPlaceholders(placeholdersIn(box), 30, never);
    expect(box.querySelector('img, a[href^="javascript"], [onerror]')).toBeNull();
    expect(box.querySelectorAll('.' + TYPESET_CLASS)).toHaveLength(2);
  });

  it('typesets at least one batch, then stops once its time is spent', () => {
    const box = holder(Array.from({ length: 40 }, (_, i) => formulaPlaceholder('inline', 'x_' + i)).join(' '));
    let clock = 0;
    const set = typesetPlaceholders(placeholdersIn(box), 30, () => (clock += 20));
    expect(set.length).toBeGreaterThan(0);
    expect(set.length).toBeLessThan(40);
    expect(placeholdersIn(box)).toHaveLength(40 - set.length);
    expect(set[0].textContent).toContain('x0');
  });

  // Four placeholders 100 px apart, each 50 px high; the window in the same ys.
  it.each([
    ['the view above them all: all of them, from the top down', { low: -500, top: -1, high: 1000 }, false, [0, 1, 2, 3]],
    ['the view within them: those below its top, from there down', { low: -500, top: 150, high: 1000 }, false, [2, 3]],
    ['the view below them all: all of them, from the view up', { low: -500, top: 1000, high: 1500 }, true, [3, 2, 1, 0]],
    ['the window short of some: only those within it', { low: 180, top: 250, high: 250 }, true, [2]],
    ['the window between two: none', { low: 155, top: 160, high: 190 }, true, []],
  ])('takes next, %s', (_name, window, above, order) => {
    const box = holder(Array.from({ length: 4 }, (_, i) => formulaPlaceholder('display', 'y_' + i)).join(''));
    placeholdersIn(box).forEach((element, i) => {
      element.getBoundingClientRect = () => ({ top: i * 100, bottom: i * 100 + 50, height: 50 }) as DOMRect;
    });
    const next = nextPlaceholders(box, window);
    expect(next.above).toBe(above);
    expect(next.list.map((element) => element.textContent)).toEqual(order.map((i) => `$$y_${i}$$`));
  });
});

describe('the formulas of a folded section', () => {
  // Sections in a pane, watched by a fake observer; frames run when the test says.
  function setup() {
    const pane = document.createElement('div');
    const container = document.createElement('div');
    pane.append(container);
    document.body.append(pane);
    const frames: Array<() => void> = [];
    const layout = lazyLayout(pane, {
      observe: () => ({ observe: () => undefined, unobserve: () => undefined, disconnect: () => undefined }),
      clock: {
        now: () => 0,
        after: () => () => undefined,
        frame: (task) => {
          frames.push(task);
          return () => frames.splice(frames.indexOf(task), 1);
        },
      },
    });
    const folds = foldSections(pane, container, { layout });
    const section = (far: boolean) => {
      const element = document.createElement('div');
      element.className = SECTION_CLASS;
      element.innerHTML = '<h2>Part</h2><p>weighs ' + formulaPlaceholder('inline', 'x^2') + '</p>' + formulaPlaceholder('display', 'y\n');
      container.append(element);
      folds.add(element, false, element.innerHTML.length, far);
      return element;
    };
    const report = (target: Element, near: boolean) => {
      const entry: NearEntry = { target, isIntersecting: near, boundingClientRect: { top: 0, bottom: 400, height: 400 } };
      folds.update([entry]);
    };
    const runFrames = () => {
      while (frames.length > 0) frames.shift()!();
    };
    const typeset = (element: Element) => element.querySelectorAll('.' + TYPESET_CLASS).length;
    return { section, report, runFrames, typeset };
  }

  it('typesets its placeholders once it is laid out near the view, not before, and gives them back when it folds', () => {
    const { section, report, runFrames, typeset } = setup();
    const one = section(true);
    expect(one.classList.contains(FOLDED_CLASS)).toBe(true);
    report(one, false);
    runFrames();
    expect(typeset(one)).toBe(0);
    report(one, true);
    expect(one.classList.contains(FOLDED_CLASS)).toBe(false);
    runFrames();
    expect(typeset(one)).toBe(2);
    expect(placeholdersIn(one)).toEqual([]);
    expect(one.querySelector('p .katex')).not.toBeNull();
    report(one, false);
    expect(one.classList.contains(FOLDED_CLASS)).toBe(true);
    expect(typeset(one)).toBe(0);
    expect(placeholdersIn(one)).toHaveLength(2);
  });

  it('typesets the placeholders of a section put in near the view once the observer finds it near', () => {
    const { section, report, runFrames, typeset } = setup();
    const one = section(false);
    runFrames();
    expect(typeset(one)).toBe(0);
    report(one, true);
    runFrames();
    expect(typeset(one)).toBe(2);
  });

  it('folds a section gone far while its formulas were still being typeset', () => {
    const { section, report, typeset } = setup();
    const one = section(true);
    report(one, true);
    // Unfolded, its formulas wait for the next frame; it goes far first.
    report(one, false);
    expect(one.classList.contains(FOLDED_CLASS)).toBe(true);
    expect(typeset(one)).toBe(0);
  });
});
