// Path arithmetic shared by the page and the render worker: both resolve
// relative references against a document's folder the same way.

/**
 * Resolves "." and ".." in a "/"-separated path and drops empty segments. A
 * ".." at the top removes nothing, so the result never climbs above the root.
 * The result always begins with "/" and never ends with one (except "/").
 */
export function normalizePath(path: string): string {
  const kept: string[] = [];
  for (const segment of path.split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') {
      kept.pop();
      continue;
    }
    kept.push(segment);
  }
  return '/' + kept.join('/');
}

/** The folder holding a document: "/" for a file at the root, "" with none. */
export function fileDirOf(path: string | null): string {
  if (path === null) return '';
  const slash = path.lastIndexOf('/');
  return slash > 0 ? path.slice(0, slash) : '/';
}

/** The text after the last "/": the file name of a path. */
export function nameOf(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/**
 * `path` percent-encoded as one URI component, for a local-file URL. A file
 * name that is not UTF-8 reaches the page with each of its odd bytes as a lone
 * surrogate U+DC80..U+DCFF (the native side's escape, which no real name can
 * hold): such a unit becomes that byte's own escape ("%FF"), so the URL names
 * the file's exact bytes. Any other lone surrogate names no bytes and becomes
 * "%00", which the local-file service refuses.
 */
export function encodePathForUrl(path: string): string {
  let out = '';
  let start = 0;
  for (let i = 0; i < path.length; i++) {
    const unit = path.charCodeAt(i);
    if (unit < 0xd800 || unit > 0xdfff) continue;
    if (unit <= 0xdbff && i + 1 < path.length) {
      const next = path.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        i++;
        continue;
      }
    }
    out += encodeURIComponent(path.slice(start, i));
    out += unit >= 0xdc80 && unit <= 0xdcff ? '%' + (unit - 0xdc00).toString(16).toUpperCase() : '%00';
    start = i + 1;
  }
  return out + encodeURIComponent(path.slice(start));
}

/** Whether `path` is `base` itself or lies below it ("/a/bc" is not below "/a/b"). */
export function isAtOrBelow(path: string, base: string): boolean {
  return path === base || path.startsWith(base + '/');
}

/** `path` with its leading `from` replaced by `to`, when it lies at or below `from`. */
export function rebasePath(path: string, from: string, to: string): string {
  return isAtOrBelow(path, from) ? to + path.slice(from.length) : path;
}

// Length of the valid UTF-8 sequence that starts at `i`, or 0 when none does
// (the same rule as the native side's, so both agree on which bytes are odd).
function utf8SequenceAt(bytes: Uint8Array, i: number): number {
  const b0 = bytes[i];
  if (b0 < 0x80) return 1;
  let need: number;
  let lo = 0x80;
  let hi = 0xbf;
  if (b0 >= 0xc2 && b0 <= 0xdf) need = 1;
  else if (b0 === 0xe0) [need, lo] = [2, 0xa0];
  else if (b0 >= 0xe1 && b0 <= 0xec) need = 2;
  else if (b0 === 0xed) [need, hi] = [2, 0x9f];
  else if (b0 >= 0xee && b0 <= 0xef) need = 2;
  else if (b0 === 0xf0) [need, lo] = [3, 0x90];
  else if (b0 >= 0xf1 && b0 <= 0xf3) need = 3;
  else if (b0 === 0xf4) [need, hi] = [3, 0x8f];
  else return 0;
  if (i + need >= bytes.length) return 0;
  for (let k = 1; k <= need; k++) {
    const b = bytes[i + k];
    if (b < (k === 1 ? lo : 0x80) || b > (k === 1 ? hi : 0xbf)) return 0;
  }
  return need + 1;
}

const strictUtf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
const lenientUtf8 = new TextDecoder('utf-8', { ignoreBOM: true });

/**
 * Path text from the bytes of names as the native side sends them raw: valid
 * UTF-8 as it is, every other byte as the lone surrogate U+DC00 + byte, the
 * same text the command bridge gives for those bytes, so that a path read this
 * way names the same file when it is sent back.
 */
export function pathTextOfBytes(bytes: Uint8Array): string {
  try {
    return strictUtf8.decode(bytes);
  } catch {
    // Some name is not UTF-8: decoded run by run below.
  }
  const parts: string[] = [];
  let start = 0;
  let i = 0;
  while (i < bytes.length) {
    const n = utf8SequenceAt(bytes, i);
    if (n > 0) {
      i += n;
      continue;
    }
    if (start < i) parts.push(lenientUtf8.decode(bytes.subarray(start, i)));
    parts.push(String.fromCharCode(0xdc00 + bytes[i]));
    i += 1;
    start = i;
  }
  if (start < bytes.length) parts.push(lenientUtf8.decode(bytes.subarray(start)));
  return parts.join('');
}
