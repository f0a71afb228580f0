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
