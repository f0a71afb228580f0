// A formula as HTML, typeset by KaTeX, or as a light placeholder holding its
// source that the page typesets when the reader nears it. A typeset formula
// (its HTML and MathML, some 100 elements) costs the web process about 180 KB
// laid out and still a good part of that held undisplayed, so a long document
// dense with formulas keeps most of them as placeholders. Both the render
// worker and the page typeset through `typesetFormula`, so a formula comes out
// the same wherever it was typeset.
import katex from 'katex';
import { escapeHtml, escapeText } from '../base/escape';

/** How a formula is set: within its line, or displayed as a block of its own. */
export type FormulaKind = 'inline' | 'display';

/** The class of a placeholder; a displayed formula's placeholder has `DISPLAY_PLACEHOLDER_CLASS` too. */
export const PLACEHOLDER_CLASS = 'math-lazy';
export const DISPLAY_PLACEHOLDER_CLASS = 'math-lazy-display';

const DELIMITER: Record<FormulaKind, string> = { inline: '$', display: '$$' };

/** The kind of a formula token of the Markdown parser. */
export function formulaKindOf(tokenType: string): FormulaKind {
  return tokenType === 'math_inline' ? 'inline' : 'display';
}

/**
 * The HTML of a formula typeset (as the Markdown formula plugin writes it):
 * inline, unless it holds a displayed environment; a display formula as a
 * paragraph of its own; a formula KaTeX refuses as the error, with its source
 * as the title.
 */
export function typesetFormula(kind: FormulaKind, tex: string): string {
  if (kind === 'display') {
    try {
      return '<p class="katex-block">' + katex.renderToString(tex, { displayMode: true }) + '</p>\n';
    } catch (error) {
      return '<p class="katex-block katex-error" title="' + escapeHtml(tex) + '">' + escapeHtml(String(error)) + '</p>\n';
    }
  }
  // $`1+1 = 2`$ is the formula between the backticks.
  const source = tex.length > 2 && tex.startsWith('`') && tex.endsWith('`') ? tex.slice(1, -1) : tex;
  try {
    return katex.renderToString(source, { displayMode: /\\begin\{(align|equation|gather|cd|alignat)\}/i.test(source) });
  } catch (error) {
    return '<span class="katex-error" title="' + escapeHtml(source) + '">' + escapeHtml(String(error)) + '</span>';
  }
}

/**
 * A placeholder for a formula: its source with its delimiters as text (what a
 * search or a copy finds), in an element of the shape its typeset HTML will
 * have (a span within the line, a paragraph for a displayed one).
 */
export function formulaPlaceholder(kind: FormulaKind, tex: string): string {
  const text = escapeText(DELIMITER[kind] + tex + DELIMITER[kind]);
  return kind === 'inline'
    ? '<span class="' + PLACEHOLDER_CLASS + '">' + text + '</span>'
    : '<p class="' + PLACEHOLDER_CLASS + ' ' + DISPLAY_PLACEHOLDER_CLASS + '">' + text + '</p>\n';
}

/** The kind and source of a placeholder's formula, from its class and text. */
export function placeholderFormula(className: string, text: string): { kind: FormulaKind; tex: string } {
  const kind: FormulaKind = className.split(/\s+/).includes(DISPLAY_PLACEHOLDER_CLASS) ? 'display' : 'inline';
  const delimiter = DELIMITER[kind];
  const tex = text.startsWith(delimiter) && text.endsWith(delimiter) && text.length >= 2 * delimiter.length
    ? text.slice(delimiter.length, text.length - delimiter.length)
    : text;
  return { kind, tex };
}
