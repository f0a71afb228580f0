// Reads a tab's content the way its kind's record says.

import { readMarkdownText, plainDocumentText, type DocumentText } from '../base/bridge';
import type { Lang } from '../base/messages';
import { loadDocHtml } from './doc/convert';
import { recordOf } from './registry';

/**
 * The most of a text document read: 64 MiB, well beyond what the views show
 * (the code view's 100,000 lines, the Markdown render's 16 MiB), so that a file
 * of any size costs neither process more than that. Office documents are read
 * whole: their bytes are one archive.
 */
export const MAX_TEXT_BYTES = 64 * 1024 * 1024;

/**
 * The content of the document at `path`: its text (`cut` when it is only the
 * start of a longer file), its converted pages, or "" for media, which the
 * view loads itself. `currentLang` is asked when the language matters (the
 * pages of a converted document). `onArriving` is told when the first pages of
 * an office document are converted, before the rest (see arriving.ts).
 */
export async function readContent(path: string, currentLang: () => Lang, onArriving?: () => void): Promise<DocumentText> {
  switch (recordOf(path).content) {
    case 'none':
      return plainDocumentText('');
    case 'office':
      return plainDocumentText(await loadDocHtml(path, currentLang, onArriving));
    case 'text':
      return readMarkdownText(path, MAX_TEXT_BYTES);
  }
}
