// What the editor knows of a document's language, from its file name alone.

import { markdown, markdownLanguage } from '@codemirror/lang-markdown';
import { languages } from '@codemirror/language-data';
import { Compartment, type Extension } from '@uiw/react-codemirror';

type LanguageDescription = (typeof languages)[number];

const MARKDOWN_NAME = /\.(md|markdown|mdx)$/i;

/** The entry of the language list that matches a file name (pattern first, then extension). */
export function languageFor(name: string): LanguageDescription | null {
  for (const language of languages) if (language.filename?.test(name)) return language;
  const dot = name.lastIndexOf('.');
  if (dot < 0) return null;
  const ext = name.slice(dot + 1).toLowerCase();
  return languages.find((language) => language.extensions.includes(ext)) ?? null;
}

export interface EditorLanguage {
  /** The extensions to start the editor with. */
  extensions: Extension[];
  /**
   * A language still to be fetched, and the slot its support goes into once it
   * has loaded; null when the start set is complete.
   */
  later: { language: LanguageDescription; slot: Compartment } | null;
}

/**
 * The language extensions for the document at `filePath`: Markdown (GitHub's
 * flavour, its keys, code blocks highlighted in their own languages, fetched on
 * first use) for Markdown names; else the matching language of the list,
 * fetched when not yet loaded; else none, plain text.
 */
export function editorExtensions(filePath: string): EditorLanguage {
  const name = filePath.slice(filePath.lastIndexOf('/') + 1);
  if (MARKDOWN_NAME.test(name)) {
    return { extensions: [markdown({ base: markdownLanguage, codeLanguages: languages })], later: null };
  }
  const language = languageFor(name);
  if (language === null) return { extensions: [], later: null };
  if (language.support) return { extensions: [language.support], later: null };
  const slot = new Compartment();
  return { extensions: [slot.of([])], later: { language, slot } };
}
