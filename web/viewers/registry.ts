// Every document kind, one record each, in the order their extensions are
// tested. A new viewer is its folder plus one line here.

import { audio } from './audio/record';
import { code } from './code/record';
import { csv } from './csv/record';
import { doc } from './doc/record';
import { drawio } from './drawio/record';
import { markdown } from './markdown/record';
import { pdf } from './pdf/record';
import { picture } from './picture/record';
import { plain } from './plain/record';
import { scap } from './scap/record';
import { video } from './video/record';
import type { KindRecord } from './types';

export const KIND_RECORDS: readonly KindRecord[] = [
  markdown,
  drawio,
  scap,
  csv,
  picture,
  pdf,
  video,
  audio,
  doc,
  code,
  plain,
];

/** The record of anything no record claims. */
export const FALLBACK_RECORD: KindRecord = plain;

// The first record in the list that claims an extension has it.
const BY_EXTENSION: ReadonlyMap<string, KindRecord> = (() => {
  const map = new Map<string, KindRecord>();
  for (const record of KIND_RECORDS) for (const ext of record.extensions) if (!map.has(ext)) map.set(ext, record);
  return map;
})();

/**
 * The extension of the file name at the end of `path` ("/"-separated): the
 * text after its last ".", lower-cased; null for a name without ".". A
 * leading "." starts an extension (".env").
 */
export function extensionOf(path: string): string | null {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return dot < 0 ? null : name.slice(dot + 1).toLowerCase();
}

/** The record of the document at `path`, from its text only. */
export function recordOf(path: string): KindRecord {
  const ext = extensionOf(path);
  return (ext === null ? undefined : BY_EXTENSION.get(ext)) ?? FALLBACK_RECORD;
}

/** The first record of a coarse kind ("image" gives the pictures' record); the fallback for an unknown one. */
export function recordOfKind(kind: string | null | undefined): KindRecord {
  return KIND_RECORDS.find((record) => record.kind === kind) ?? FALLBACK_RECORD;
}

/** The record a view of kind `mode` uses: the path's own when it is of that kind, else the kind's first. */
export function viewRecordFor(mode: string, path: string | undefined): KindRecord {
  if (path !== undefined) {
    const own = recordOf(path);
    if (own.kind === mode) return own;
  }
  return recordOfKind(mode);
}
