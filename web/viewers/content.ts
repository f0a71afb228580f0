// Reads a tab's content the way its kind's record says.

import { readMarkdownText } from '../base/bridge';
import type { Lang } from '../base/messages';
import { loadDocHtml } from './doc/convert';
import { recordOf } from './registry';

/**
 * The content of the document at `path`: its text, its converted pages, or ""
 * for media, which the view loads itself. `currentLang` is asked when the
 * language matters (the pages of a converted document).
 */
export function readContent(path: string, currentLang: () => Lang): Promise<string> {
  switch (recordOf(path).content) {
    case 'none':
      return Promise.resolve('');
    case 'office':
      return loadDocHtml(path, currentLang);
    case 'text':
      return readMarkdownText(path);
  }
}
