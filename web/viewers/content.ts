// Reads a tab's content the way its kind's record says.

import { MAX_TEXT_BYTES, readMarkdownText, plainDocumentText, type DocumentText } from '../base/bridge';
import type { Lang } from '../base/messages';
import { loadOfficeDocument } from './doc/convert';
import { recordOf } from './registry';

/**
 * The content of the document at `path`: its text (`cut` when it is only the
 * start of a longer file), its converted pages (or the text of a legacy Word
 * document that is text, `asPlainText`), or "" for media, which the view
 * loads itself. `currentLang` is asked when the language matters (the
 * pages of a converted document). `onArriving` is told when the first pages of
 * an office document are converted, before the rest (see arriving.ts).
 */
export async function readContent(path: string, currentLang: () => Lang, onArriving?: () => void): Promise<DocumentText> {
  switch (recordOf(path).content) {
    case 'none':
      return plainDocumentText('');
    case 'office':
      return loadOfficeDocument(path, currentLang, onArriving);
    case 'text':
      return readMarkdownText(path, MAX_TEXT_BYTES);
  }
}
