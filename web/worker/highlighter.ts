// The code highlighter, with highlight.js's full language set, each language
// loaded the first time a document needs it. Parsing and registering all of
// them made the render worker's script a megabyte larger and a few hundred
// milliseconds slower to start, when a document needs a few, if any. Before a
// request is rendered, `loadLanguages` brings in what it names (and every
// language those embed); the highlighting itself then runs synchronously and
// gives exactly what the full highlighter gives.
import core from 'highlight.js/lib/core';
import * as table from 'virtual:highlight-languages';

type LanguageFn = Parameters<typeof core.registerLanguage>[1];

/** The languages, as `virtual:highlight-languages` gives them (tools/vite/highlightLanguages.ts). */
export interface LanguageTable {
  names: readonly string[];
  keys: Readonly<Record<string, string>>;
  needs: Readonly<Record<string, readonly string[] | null>>;
  loaders: Readonly<Record<string, () => Promise<{ default: LanguageFn }>>>;
}

export interface Highlighted {
  html: string;
  /** Whether the highlighter ended at its outermost level, with nothing left open. */
  atTop: boolean;
}

export interface Highlighter {
  /** The language `word` names, by name or alias in any case, as the full set reads it; null when none. */
  languageNamed(word: string | undefined): string | null;
  /**
   * Loads and registers what highlighting in each of `words` (names or
   * aliases; words naming no language are passed over) needs; null when
   * that is all there already. A language that fails to load is left out:
   * its code then shows unhighlighted, as that of an unknown language does.
   */
  loadLanguages(words: Iterable<string>): Promise<void> | null;
  /** Loads every language. */
  loadAllLanguages(): Promise<void>;
  /**
   * `text` highlighted in the language `name` (a name `languageNamed` gave),
   * ignoring illegal sequences; null when the highlighter fails or the
   * language is not loaded.
   */
  highlightIn(text: string, name: string): Highlighted | null;
  /** The names registered now, in their order. */
  registered(): string[];
}

export function createHighlighter({ names, keys, needs, loaders }: LanguageTable): Highlighter {
  const hljs = core.newInstance();
  // Names registered so far, and whether all are, in the full set's order.
  const registered = new Set<string>();
  let everything = false;
  let loadingEverything: Promise<void> | null = null;

  const languageNamed = (word: string | undefined): string | null => {
    if (!word) return null;
    const key = word.toLowerCase();
    return Object.hasOwn(keys, key) ? keys[key] : null;
  };

  const ready = (name: string): boolean => {
    const needed = needs[name];
    return needed === null ? everything : needed.every((other) => registered.has(other));
  };

  const definitionOf = async (name: string): Promise<LanguageFn> => (await loaders[name]()).default;

  const register = (name: string, definition: LanguageFn) => {
    hljs.registerLanguage(name, definition);
    registered.add(name);
  };

  // A mode that guesses among every language tries them in the order they
  // were registered, and a tie goes to the first: so all are registered
  // again, in the full set's order.
  const loadEverything = (): Promise<void> => {
    loadingEverything ??= Promise.all(names.map(definitionOf)).then((definitions) => {
      for (const name of registered) hljs.unregisterLanguage(name);
      registered.clear();
      names.forEach((name, i) => register(name, definitions[i]));
      everything = true;
    });
    return loadingEverything;
  };

  return {
    languageNamed,
    loadLanguages(words) {
      const wanted = new Set<string>();
      for (const word of words) {
        const name = languageNamed(word);
        if (name === null || ready(name)) continue;
        const needed = needs[name];
        if (needed === null) {
          // A failure leaves what was there; the documents show unhighlighted.
          return loadEverything().catch(() => {
            loadingEverything = null;
          });
        }
        for (const other of needed) if (!registered.has(other)) wanted.add(other);
      }
      if (wanted.size === 0) return null;
      const missing = names.filter((name) => wanted.has(name));
      return Promise.allSettled(missing.map(definitionOf)).then((results) => {
        // Everything may have come in meanwhile.
        results.forEach((result, i) => {
          if (result.status === 'fulfilled' && !registered.has(missing[i])) register(missing[i], result.value);
        });
      });
    },
    loadAllLanguages: loadEverything,
    highlightIn(text, name) {
      if (!registered.has(name)) return null;
      try {
        const result = hljs.highlight(text, { language: name, ignoreIllegals: true }) as { value: string; _top?: unknown };
        // The mode the highlighter stood in at the end: the language itself
        // when nothing was open, a mode with a parent otherwise.
        const top = result._top as { parent?: unknown } | undefined;
        return { html: result.value, atTop: top !== undefined && top.parent === undefined };
      } catch {
        return null;
      }
    },
    registered: () => [...registered],
  };
}

/** The render worker's highlighter. */
export const highlighter: Highlighter = createHighlighter(table);

/**
 * The first words of the info strings of every fenced block `text` may hold,
 * and more: the rest of the line after each run of three or more backticks
 * or tildes, unescaped as the Markdown renderer unescapes an info string
 * (`unescape`), trimmed, up to its first white space. Every fence the
 * renderer finds is among them.
 */
export function fenceWords(text: string, unescape: (info: string) => string): Set<string> {
  const words = new Set<string>();
  for (const match of text.matchAll(/(?:`{3,}|~{3,})([^\r\n]*)/g)) {
    const info = unescape(match[1]).trim();
    if (info !== '') words.add(info.split(/\s+/)[0]);
  }
  return words;
}
