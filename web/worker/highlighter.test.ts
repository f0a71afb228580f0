import full from 'highlight.js';
import MarkdownIt from 'markdown-it';
import * as table from 'virtual:highlight-languages';
import { describe, expect, it } from 'vitest';
import { createHighlighter, fenceWords, type LanguageTable } from './highlighter';
import { markdownRenderer } from './markdown';

// One text that touches what most languages know: comments of the common
// kinds, strings, numbers, keywords, tags with a style sheet and a script,
// templates, an HTTP message with a body, a shell prompt and a REPL line.
const SAMPLE = [
  '# comment',
  '// comment /* block */ -- comment ; comment % comment',
  'def main(argv): return "text \\" quoted" + \'single\' + 42 + 0x1F + 3.14e-2',
  'class Point { public int x; function f($a) { if (a <= b && c) { echo $a; } } }',
  '<html lang="en"><style>a { color: red; }</style><script>let x = `t ${y}`; f(x);</script><p>{{ name }}</p></html>',
  '<?php echo $x; ?> <%= value %> {% if x %}y{% endif %}',
  'GET /index.html HTTP/1.1',
  'Host: example.com',
  'Content-Type: application/json',
  '',
  '{"key": [1, true, null], "other": "x"}',
  '$ ls -la | grep x',
  '>>> print(1)',
  'SELECT * FROM t WHERE a = 1;',
].join('\n');

const fullHtml = (name: string, text: string) => full.highlight(text, { language: name, ignoreIllegals: true }).value;
const fullName = (key: string) => {
  const found = full.getLanguage(key);
  return full.listLanguages().find((name) => full.getLanguage(name) === found) ?? null;
};

describe('createHighlighter over the full language table', () => {
  it('knows every language of the full highlighter, in its order', () => {
    expect(table.names).toEqual(full.listLanguages());
    expect(table.names.length).toBeGreaterThan(150);
  });

  it.each(full.listLanguages())('highlights %s as the full highlighter does, with only what it needs loaded', async (name) => {
    const highlighter = createHighlighter(table);
    await highlighter.loadLanguages([name]);
    const needed = table.needs[name];
    expect(highlighter.registered()).toEqual(needed ?? full.listLanguages());
    expect(highlighter.highlightIn(SAMPLE, name)?.html).toBe(fullHtml(name, SAMPLE));
  });

  it('finds every name and alias, in any case, as the full highlighter does, and nothing else', () => {
    const highlighter = createHighlighter(table);
    for (const name of full.listLanguages()) {
      for (const key of [name, ...(full.getLanguage(name)!.aliases ?? [])]) {
        expect([key, highlighter.languageNamed(key)]).toEqual([key, fullName(key)]);
        expect(highlighter.languageNamed(key.toUpperCase())).toBe(fullName(key));
      }
    }
    for (const word of [undefined, '', 'nosuchlang', 'constructor', '__proto__', 'toString', 'hasOwnProperty']) {
      expect(highlighter.languageNamed(word)).toBeNull();
    }
  });

  it('settles an alias two languages claim as the full highlighter does', () => {
    const highlighter = createHighlighter(table);
    for (const alias of ['ls', 'ml']) expect(highlighter.languageNamed(alias)).toBe(fullName(alias));
  });

  it('guesses among every language in the full order, whatever was loaded before', async () => {
    const highlighter = createHighlighter(table);
    await highlighter.loadLanguages(['python', 'ruby', 'zephir']);
    expect(table.needs.http).toBeNull();
    await highlighter.loadLanguages(['http']);
    expect(highlighter.registered()).toEqual(full.listLanguages());
    expect(highlighter.highlightIn(SAMPLE, 'http')?.html).toBe(fullHtml('http', SAMPLE));
    expect(highlighter.highlightIn(SAMPLE, 'python')?.html).toBe(fullHtml('python', SAMPLE));
  });

  it('loads nothing when nothing is missing or no word names a language', async () => {
    const highlighter = createHighlighter(table);
    expect(highlighter.loadLanguages([])).toBeNull();
    expect(highlighter.loadLanguages(['nosuchlang', 'mermaid', ''])).toBeNull();
    await highlighter.loadLanguages(['JS', 'xml']);
    expect(highlighter.loadLanguages(['javascript', 'html', 'JavaScript'])).toBeNull();
    expect(highlighter.registered()).toEqual(table.names.filter((name) => table.needs.javascript!.includes(name)));
  });

  it('leaves out a language that fails to load, which then shows unhighlighted, and loads it when asked again', async () => {
    let fail = true;
    const flaky: LanguageTable = {
      ...table,
      loaders: {
        ...table.loaders,
        python: () => (fail ? Promise.reject(new Error('gone')) : table.loaders.python()),
      },
    };
    const highlighter = createHighlighter(flaky);
    await highlighter.loadLanguages(['python', 'rust']);
    expect(highlighter.registered()).toEqual(['rust']);
    expect(highlighter.highlightIn('def f(): pass', 'python')).toBeNull();
    fail = false;
    await highlighter.loadLanguages(['python']);
    expect(highlighter.highlightIn('def f(): pass', 'python')?.html).toBe(fullHtml('python', 'def f(): pass'));
  });

  it('tells whether the highlighter ended with nothing open', async () => {
    const highlighter = createHighlighter(table);
    await highlighter.loadLanguages(['javascript']);
    expect(highlighter.highlightIn('let a = 1;\n', 'javascript')?.atTop).toBe(true);
    expect(highlighter.highlightIn('/* open\n', 'javascript')?.atTop).toBe(false);
  });
});

// The first words markdown-it hands to its highlighter for the fences of `text`.
function fencesSeen(text: string): string[] {
  const seen: string[] = [];
  const md = new MarkdownIt({ html: true, highlight: (_code: string, word: string) => (seen.push(word), '') });
  md.render(text);
  return seen.filter((word) => word !== '');
}

describe('fenceWords', () => {
  const unescape = markdownRenderer.utils.unescapeAll;

  it.each([
    ['a plain fence', '```js\nlet a;\n```\n', ['js']],
    ['a tilde fence with attributes after the word', '~~~ Python {.numbered}\nx = 1\n~~~\n', ['Python']],
    ['a longer run of backticks', '````rust\nfn main() {}\n````\n', ['rust']],
    ['fences in a quote and a list', '> ```ruby\n> puts 1\n> ```\n\n- ```go\n  package main\n  ```\n', ['ruby', 'go']],
    ['a word written with entities and escapes', '```c&#43;&#43;\nint a;\n```\n\n```\\_x\ny\n```\n', ['c++', '_x']],
    ['a fence after carriage returns alone', 'text\r\r```sql\rSELECT 1\r```\r', ['sql']],
    ['a fence with no word', '```\nplain\n```\n', []],
    ['a fence with backticks in its info (no fence)', '```a`b\n```\n', []],
    ['a fence in an indented code block (no fence)', '    ```java\n    x\n', []],
  ])('finds the words of %s, and every fence the renderer finds', (_name, text, renderer) => {
    expect(fencesSeen(text)).toEqual(renderer);
    const words = fenceWords(text, unescape);
    for (const word of renderer) expect(words).toContain(word);
  });

  it('finds the words of every fence in a long document', () => {
    const languages = ['js', 'Python', 'c++', 'bash', 'yaml', 'diff', 'mermaid', 'html'];
    const text = Array.from(
      { length: 400 },
      (_, i) => {
        const quote = i % 3 === 0 ? '> ' : '';
        return `## Part ${i}\n\n${quote}\`\`\`${languages[i % languages.length]} extra\n${quote}code ${i}\n${quote}\`\`\`\n`;
      },
    ).join('\n');
    const renderer = fencesSeen(text);
    expect(renderer).toHaveLength(400);
    expect([...fenceWords(text, unescape)].sort()).toEqual([...new Set(renderer)].sort());
  });
});
