// The highlighter's languages as a table the render worker can consult without
// loading them: every name and alias it answers to, what each language needs
// to highlight (the languages it embeds, transitively), and a loader per
// language. The worker then loads a language only when a document asks for it.
//
// The table is read from the full highlight.js in Node when the front end is
// built (and when the tests start), so it always matches the installed
// version; the module `virtual:highlight-languages` exports it.
import { createRequire } from 'node:module';
import type { Plugin } from 'vite';

export const HIGHLIGHT_LANGUAGES_ID = 'virtual:highlight-languages';
const RESOLVED_ID = '\0' + HIGHLIGHT_LANGUAGES_ID;

/** A mode of a language definition, as far as this table reads it. */
type Mode = { subLanguage?: unknown } & Record<string, unknown>;

/** What one language embeds directly: names, or "all" for a mode that guesses among every language. */
export function embeddedLanguages(definition: object): Set<string> | 'all' {
  const found = new Set<string>();
  const seen = new Set<object>();
  let all = false;
  const walk = (value: unknown) => {
    if (value === null || typeof value !== 'object' || seen.has(value)) return;
    seen.add(value);
    const mode = value as Mode;
    const sub = mode.subLanguage;
    if (typeof sub === 'string') found.add(sub);
    else if (Array.isArray(sub)) {
      if (sub.length === 0) all = true;
      for (const name of sub) if (typeof name === 'string') found.add(name);
    }
    for (const [key, child] of Object.entries(mode)) if (key !== 'rawDefinition') walk(child);
  };
  walk(definition);
  return all ? 'all' : found;
}

export interface LanguageTable {
  /** Every language's name, in the order the full highlighter registers them. */
  names: string[];
  /** Each lower-cased name and alias, to the name of the language it finds. */
  keys: Record<string, string>;
  /**
   * For each language, every language it needs registered to highlight as
   * the full highlighter does (itself included); null when that is all of them.
   */
  needs: Record<string, string[] | null>;
}

interface FullHighlighter {
  listLanguages(): string[];
  getLanguage(name: string): (object & { aliases?: string[] }) | undefined;
}

/** The table of a highlighter with every language registered. */
export function languageTable(hljs: FullHighlighter): LanguageTable {
  const names = hljs.listLanguages();
  const nameOf = new Map<object, string>();
  for (const name of names) nameOf.set(hljs.getLanguage(name)!, name);
  const keys: Record<string, string> = {};
  for (const name of names) {
    for (const key of [name, ...(hljs.getLanguage(name)!.aliases ?? [])]) {
      // The highlighter's own lookup settles keys claimed twice.
      const found = hljs.getLanguage(key);
      if (found) keys[key.toLowerCase()] = nameOf.get(found)!;
    }
  }
  const direct = new Map(names.map((name) => [name, embeddedLanguages(hljs.getLanguage(name)!)]));
  const needs: Record<string, string[] | null> = {};
  for (const name of names) {
    const closure = new Set([name]);
    let all = false;
    for (const next of closure) {
      const embedded = direct.get(next);
      if (embedded === 'all') {
        all = true;
        break;
      }
      // A language that is not there is not there for the full highlighter either.
      for (const sub of embedded ?? []) if (direct.has(sub)) closure.add(sub);
    }
    needs[name] = all ? null : names.filter((other) => closure.has(other));
  }
  return { names, keys, needs };
}

/** The module's source: the table and one loader per language, each its own chunk in a build. */
export function tableModule(table: LanguageTable): string {
  const loaders = table.names
    .map((name) => `  ${JSON.stringify(name)}: () => import(${JSON.stringify(`highlight.js/lib/languages/${name}`)}),`)
    .join('\n');
  return [
    `export const names = ${JSON.stringify(table.names)};`,
    `export const keys = ${JSON.stringify(table.keys)};`,
    `export const needs = ${JSON.stringify(table.needs)};`,
    `export const loaders = {\n${loaders}\n};`,
    '',
  ].join('\n');
}

export function highlightLanguages(): Plugin {
  return {
    name: 'tovrin-highlight-languages',
    resolveId(id) {
      return id === HIGHLIGHT_LANGUAGES_ID ? RESOLVED_ID : null;
    },
    load(id) {
      if (id !== RESOLVED_ID) return null;
      const require = createRequire(import.meta.url);
      return tableModule(languageTable(require('highlight.js') as FullHighlighter));
    },
  };
}
