// Classification of a document by its path alone: the coarse kind that the rest
// of the application names, read from the kind records.

import { extensionOf, recordOf } from './registry';
import type { FileKind } from './types';

export { CODE_LANGUAGES, DOC_EXTENSIONS, MEDIA_EXTENSIONS } from './tables';
export type { FileKind, FileKindName } from './types';

/**
 * The kind of the document at `path` ("/"-separated), from its text only.
 * Only the file name's last extension counts, lower-cased; a name without a
 * "." is plain text, while a leading "." starts an extension (".env").
 */
export function detectFileKind(path: string): FileKind {
  const record = recordOf(path);
  if (record.languageOf === undefined) return { kind: record.kind };
  const language = record.languageOf(extensionOf(path) ?? '');
  return language === undefined ? { kind: record.kind } : { kind: record.kind, language };
}
