declare module 'markdown-it-footnote' {
  import type MarkdownIt from 'markdown-it';
  const footnote: (md: MarkdownIt) => void;
  export default footnote;
}

// The highlighter's language table, read from highlight.js when the front end
// is built (tools/vite/highlightLanguages.ts).
declare module 'virtual:highlight-languages' {
  import type { LanguageFn } from 'highlight.js';
  /** Every language's name, in the order the full highlighter registers them. */
  export const names: string[];
  /** Each lower-cased name and alias, to the name of the language it finds. */
  export const keys: Record<string, string>;
  /** The languages each one needs registered (itself included); null when it needs them all. */
  export const needs: Record<string, string[] | null>;
  /** One loader per language. */
  export const loaders: Record<string, () => Promise<{ default: LanguageFn }>>;
}
