// The eight palettes as the page's cascade resolves them from the two style
// sheets: which rule each property comes from, and whether text stays legible
// on its background.

import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const SKINS = ['github', 'typora', 'newsprint', 'neat'] as const;
const THEMES = ['light', 'dark'] as const;
type Skin = (typeof SKINS)[number];
type Theme = (typeof THEMES)[number];

interface RootRule {
  selector: string;
  skin: Skin | null;
  dark: boolean;
  properties: Map<string, string>;
}

// Every rule on the document element, in the order the page loads them.
function rootRules(): RootRule[] {
  const text = ['styles.css', 'view/typography.css']
    .map((file) => readFileSync(join(__dirname, file), 'utf8'))
    .join('\n')
    .replace(/\/\*[\s\S]*?\*\//g, '');
  const rules: RootRule[] = [];
  for (const [, selector, body] of text.matchAll(/(:root(?:\[[^\]]+\])*)\s*\{([^}]*)\}/g)) {
    const skin = /data-skin="(\w+)"/.exec(selector)?.[1] as Skin | undefined;
    const properties = new Map<string, string>();
    for (const [, name, value] of body.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)) properties.set(name, value.trim());
    rules.push({ selector, skin: skin ?? null, dark: selector.includes('data-theme="dark"'), properties });
  }
  return rules;
}

const RULES = rootRules();

/** Each property's value and the selector of the rule it comes from, as the cascade decides. */
function resolve(skin: Skin, theme: Theme): Map<string, { value: string; from: string }> {
  const specificity = (rule: RootRule) => 1 + (rule.skin ? 1 : 0) + (rule.dark ? 1 : 0);
  const applying = RULES.map((rule, order) => ({ rule, order }))
    .filter(({ rule }) => (rule.skin === null || rule.skin === skin) && (!rule.dark || theme === 'dark'))
    .sort((a, b) => specificity(a.rule) - specificity(b.rule) || a.order - b.order);
  const resolved = new Map<string, { value: string; from: string }>();
  for (const { rule } of applying) {
    for (const [name, value] of rule.properties) resolved.set(name, { value, from: rule.selector });
  }
  return resolved;
}

const INTERFACE = [
  '--bg', '--bg-sidebar', '--bg-elevated', '--border', '--border-strong', '--text-primary', '--text-secondary',
  '--text-faint', '--accent', '--hover-bg', '--active-bg', '--active-fg', '--shadow', '--backdrop', '--bg-glass',
  '--bg-image-view', '--warning', '--danger', '--selection', '--accent-ring', '--mark-bg', '--mark-text',
];
const CODE = [
  '--hljs-base', '--hljs-keyword', '--hljs-string', '--hljs-number', '--hljs-comment', '--hljs-function',
  '--hljs-attr', '--hljs-tag', '--hljs-built-in', '--hljs-variable', '--hljs-meta',
];
const DOCUMENT = [
  '--md-text', '--md-heading', '--md-border', '--md-code-bg', '--md-pre-bg', '--md-quote', '--md-quote-bar',
  '--md-table-alt', '--md-link', '--md-hr', ...CODE,
];

const BASE = ':root';
const BASE_DARK = ':root[data-theme="dark"]';

describe('palette rules combine', () => {
  it.each(SKINS.filter((skin) => skin !== 'github').flatMap((skin) => THEMES.map((theme) => [skin, theme] as const)))(
    '%s in %s takes every colour from its own rule',
    (skin, theme) => {
      const own = theme === 'dark' ? `:root[data-skin="${skin}"][data-theme="dark"]` : `:root[data-skin="${skin}"]`;
      const resolved = resolve(skin, theme);
      const elsewhere = [...INTERFACE, ...DOCUMENT].filter((name) => resolved.get(name)?.from !== own);
      expect(elsewhere).toEqual([]);
    },
  );

  it('github in dark is the base dark rule, with the constants of the base rule', () => {
    const resolved = resolve('github', 'dark');
    const origins = new Set([...INTERFACE, ...DOCUMENT].map((name) => resolved.get(name)?.from));
    expect(origins).toEqual(new Set([BASE_DARK]));
    for (const name of ['--radius-s', '--radius-m', '--radius-l', '--search-hit', '--search-current', '--font-mono', '--md-img-radius']) {
      expect(resolved.get(name)?.from).toBe(BASE);
    }
  });

  it.each(THEMES)("newsprint in %s sets documents in its serif font and leaves the interface font alone", (theme) => {
    const resolved = resolve('newsprint', theme);
    expect(resolved.get('--font-body')?.value).toBe('Georgia, "Times New Roman", "Songti SC", "Noto Serif SC", serif');
    expect(resolved.get('--font-ui')).toEqual(resolve('github', theme).get('--font-ui'));
    expect(resolve('typora', theme).get('--font-body')?.from).toBe(BASE);
  });
});

// WCAG 2 relative luminance and contrast ratio of two opaque colours.
function luminance(hex: string): number {
  const channel = (i: number) => {
    const c = parseInt(hex.slice(1 + 2 * i, 3 + 2 * i), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(0) + 0.7152 * channel(1) + 0.0722 * channel(2);
}

function contrast(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// Text and its background, with the ratio each pair must reach.
const PAIRS: ReadonlyArray<readonly [string, string, number]> = [
  ...['--text-primary', '--text-secondary'].flatMap((text) =>
    ['--bg', '--bg-sidebar', '--bg-elevated'].map((bg) => [text, bg, 4.5] as const),
  ),
  ...['--bg', '--bg-sidebar', '--bg-elevated'].map((bg) => ['--text-faint', bg, 3] as const),
  ['--md-text', '--bg', 4.5],
  // The matched letters of the tree's and the outline's filters.
  ['--mark-text', '--mark-bg', 4.5],
  // Code blocks sit on --md-pre-bg, the numbered code view on --bg.
  ...CODE.flatMap((code) => [[code, '--md-pre-bg', 4.5] as const, [code, '--bg', 4.5] as const]),
  // The white text of the error banner and of the settings dialog's done button.
  ['#ffffff', '--danger', 4.5],
  ['#ffffff', '--accent', 4.5],
];

// Pairs that miss their target where both colours are part of a skin's
// character and are kept as given.
const KEPT_BELOW_TARGET = [
  'github dark: #ffffff on --danger',
  'github dark: #ffffff on --accent',
  'typora light: --hljs-keyword on --md-pre-bg',
  'typora light: #ffffff on --accent',
  'typora dark: --hljs-keyword on --bg',
  'typora dark: #ffffff on --danger',
  'typora dark: #ffffff on --accent',
  'newsprint dark: #ffffff on --danger',
  'newsprint dark: #ffffff on --accent',
  'neat light: --hljs-keyword on --md-pre-bg',
  'neat light: #ffffff on --accent',
  'neat dark: #ffffff on --danger',
  'neat dark: #ffffff on --accent',
];

// The colours that give each skin its character.
const CHARACTER: Record<`${Skin} ${Theme}`, string[]> = {
  'github light': ['#ffffff', '#f6f8fa', '#1f2328', '#0969da', '#d1242f', '#1f2328', '#f6f8fa', '#cf222e'],
  'github dark': ['#0d1117', '#161b22', '#e6edf3', '#4493f8', '#f0666f', '#c9d1d9', '#161b22', '#ff7b72'],
  'typora light': ['#ffffff', '#f7f7f7', '#333333', '#4183c4', '#d1242f', '#333333', '#f7f7f7', '#d73a49'],
  'typora dark': ['#363b40', '#2f3439', '#b8bfc6', '#6ca9d8', '#f0666f', '#b8bfc6', '#2e3338', '#f97583'],
  'newsprint light': ['#f7f4ec', '#efece3', '#33322d', '#356bb2', '#b3423f', '#33322d', '#f0ece0', '#9c4a42'],
  'newsprint dark': ['#27251f', '#2d2b24', '#cdc9bd', '#8fb7de', '#e0837f', '#cdc9bd', '#2d2b24', '#d98d85'],
  'neat light': ['#ffffff', '#f7f8fa', '#1a1a1e', '#3b6ef5', '#d92d20', '#1a1a1e', '#f5f6f9', '#d5336e'],
  'neat dark': ['#333542', '#292b37', '#e8e9ee', '#6d9dff', '#ff6b61', '#d5d7e0', '#2b2d3a', '#ff7bac'],
};

describe('palette values', () => {
  it.each(Object.entries(CHARACTER))('%s keeps the colours of its character', (palette, colours) => {
    const [skin, theme] = palette.split(' ') as [Skin, Theme];
    const resolved = resolve(skin, theme);
    const names = ['--bg', '--bg-sidebar', '--text-primary', '--accent', '--danger', '--md-text', '--md-pre-bg', '--hljs-keyword'];
    expect(names.map((name) => resolved.get(name)?.value)).toEqual(colours);
  });
});

describe('palette contrast', () => {
  it('every text colour reaches its ratio on its background in all eight palettes, but for the kept pairs', () => {
    const below: string[] = [];
    for (const skin of SKINS) {
      for (const theme of THEMES) {
        const resolved = resolve(skin, theme);
        const colour = (name: string) => (name.startsWith('#') ? name : (resolved.get(name)?.value ?? 'missing'));
        for (const [text, bg, target] of PAIRS) {
          expect([colour(text), colour(bg)]).toEqual([expect.stringMatching(/^#[0-9a-f]{6}$/), expect.stringMatching(/^#[0-9a-f]{6}$/)]);
          if (contrast(colour(text), colour(bg)) < target) below.push(`${skin} ${theme}: ${text} on ${bg}`);
        }
      }
    }
    expect(below).toEqual(KEPT_BELOW_TARGET);
  });

  it.each(SKINS.flatMap((skin) => THEMES.map((theme) => [skin, theme] as const)))(
    "the filters' marks in %s %s read at 4.5:1 at least, on an opaque background of their own",
    (skin, theme) => {
      const resolved = resolve(skin, theme);
      const [text, bg] = ['--mark-text', '--mark-bg'].map((name) => resolved.get(name)?.value ?? 'missing');
      expect([text, bg]).toEqual([expect.stringMatching(/^#[0-9a-f]{6}$/), expect.stringMatching(/^#[0-9a-f]{6}$/)]);
      expect(contrast(text, bg)).toBeGreaterThanOrEqual(4.5);
    },
  );

  it('every rule that styles a filter mark takes both its colours from the mark properties, on any row', () => {
    const sheets = readdirSync(__dirname, { recursive: true, encoding: 'utf8' }).filter((file) => file.endsWith('.css'));
    const text = sheets.map((file) => readFileSync(join(__dirname, file), 'utf8')).join('\n').replace(/\/\*[\s\S]*?\*\//g, '');
    const rules = [...text.matchAll(/([^{}]*filter-mark[^{}]*)\{([^}]*)\}/g)].map(([, selector, body]) => ({
      selector: selector.trim(),
      colours: [...body.matchAll(/(?:^|;)\s*(color|background(?:-color)?)\s*:\s*([^;]+)/g)].map(([, name, value]) => `${name}: ${value.trim()}`),
    }));
    expect(rules).toEqual([{ selector: '.filter-mark', colours: ['background: var(--mark-bg)', 'color: var(--mark-text)'] }]);
  });

  it.each([
    ['#000000', '#ffffff', 21],
    ['#ffffff', '#ffffff', 1],
    ['#767676', '#ffffff', 4.54],
  ])('the ratio of %s on %s is %s', (a, b, ratio) => {
    expect(contrast(a, b)).toBeCloseTo(ratio, 2);
  });
});
