// What the page is showing, kept in local storage so that it outlives the
// page's process. When that process ends abnormally (killed for its memory, a
// crash) while a document is being shown, the page guard loads the page again
// and its restore would show the same document again and end the same way,
// and so would every later start. With this record the next start knows which
// documents were being shown and restores them as tabs that are not read
// until the user shows them.

import { loadJson, saveJson } from '../base/storage';

export const CRASH_RECORD_KEY = 'tovrin.showing';

export interface CrashRecord {
  /**
   * Documents shown since the page was last quiet (nothing loading or
   * rendering for a while): should the page's process end now, it is likely
   * one of these that ended it.
   */
  showing: string[];
  /** Documents restored unread after such an end and not shown since. */
  heldBack: string[];
}

function pathList(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const out = new Set<string>();
  for (const entry of value) {
    if (typeof entry === 'string' && entry !== '') out.add(entry);
  }
  return [...out];
}

/** The stored record; anything absent, damaged or foreign reads as empty lists. */
export function loadCrashRecord(): CrashRecord {
  const stored = loadJson<Record<string, unknown>>(CRASH_RECORD_KEY, {});
  return { showing: pathList(stored.showing), heldBack: pathList(stored.heldBack) };
}

/** Writes the record; a failed write is ignored. */
export function saveCrashRecord(record: CrashRecord): void {
  saveJson(CRASH_RECORD_KEY, { showing: [...record.showing], heldBack: [...record.heldBack] });
}

/**
 * The restored tabs a start must not read: those being shown when the last
 * page ended without a clean exit, and those still held back from an earlier
 * such end. Only paths among `tabs` count; a closed tab is forgotten.
 */
export function heldBackAtStart(record: CrashRecord, tabs: readonly string[]): string[] {
  const marked = new Set([...record.showing, ...record.heldBack]);
  return tabs.filter((path) => marked.has(path));
}
