// Turns any failure that reaches the error banner into its text, in the language
// of the table given: an error record of a native command by its code, anything
// else by its own text.

import type { MessageTable } from './messages';

/**
 * The text of `error`:
 * - an object with a `code` the table's `errors` group knows: that message,
 *   followed by ": " and the `detail` when the detail is a non-empty text;
 * - an object with any other `code`: the object as JSON text, so the banner is
 *   never empty and the code can still be read;
 * - anything else: its text form (a text is returned unchanged).
 */
export function formatError(error: unknown, table: MessageTable): string {
  if (typeof error === 'object' && error !== null && Object.hasOwn(error, 'code')) {
    const record = error as { code?: unknown; detail?: unknown };
    const message = errorMessage(table, record.code);
    if (message === undefined) return jsonText(error);
    const { detail } = record;
    return typeof detail === 'string' && detail !== '' ? message + ': ' + detail : message;
  }
  return plainText(error);
}

// Only the group's own keys count: a code such as "toString" or "constructor"
// must not find something inherited from Object.prototype.
function errorMessage(table: MessageTable, code: unknown): string | undefined {
  if (typeof code !== 'string') return undefined;
  const group: Readonly<Record<string, unknown>> = table.errors;
  if (!Object.hasOwn(group, code)) return undefined;
  const message = group[code];
  return typeof message === 'string' ? message : undefined;
}

function jsonText(value: object): string {
  try {
    const text = JSON.stringify(value);
    if (typeof text === 'string') return text;
  } catch {
    // A cycle or a BigInt member: fall back to the value's text form.
  }
  return plainText(value);
}

function plainText(value: unknown): string {
  if (typeof value === 'string') return value;
  try {
    return String(value);
  } catch {
    // An object without a usable toString (e.g. made with a null prototype).
    return Object.prototype.toString.call(value);
  }
}
