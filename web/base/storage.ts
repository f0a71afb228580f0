// Small JSON records kept in the web view's local storage. Storage may be
// missing, refuse access, be full or hold hand-edited text: reading then falls
// back to the defaults and writing gives up quietly, so the page always starts.

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    // Reaching localStorage itself throws when the page may not use it.
    return null;
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The record stored under `key`, laid over `defaults` field by field: a stored
 * top-level field replaces the default of that name, nested records are taken
 * whole. Absent or empty text, text that is not JSON, JSON that is not an object,
 * or unreachable storage give a copy of `defaults`.
 */
export function loadJson<T extends object>(key: string, defaults: T): T {
  const text = readText(key);
  if (text === null || text === '') return { ...defaults };
  try {
    const parsed: unknown = JSON.parse(text);
    // Spreading defines the parsed fields as own data properties, so a stored
    // "__proto__" field cannot change the record's prototype.
    return isRecord(parsed) ? ({ ...defaults, ...parsed } as T) : { ...defaults };
  } catch {
    return { ...defaults };
  }
}

/** The raw text stored under `key`, or null when absent or unreachable. */
export function readText(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Stores the JSON text of `value` under `key`; any failure is ignored. */
export function saveJson(key: string, value: unknown): void {
  try {
    const text = JSON.stringify(value);
    if (typeof text === 'string') storage()?.setItem(key, text);
  } catch {
    // Storage full, refused, or a value JSON cannot write: the values stay in
    // effect for this run and the next change tries again.
  }
}
