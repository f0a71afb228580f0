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

/** Whether `path` is `base` itself or lies below it ("/a/bc" is not below "/a/b"). */
export function isAtOrBelow(path: string, base: string): boolean {
  return path === base || path.startsWith(base + '/');
}

/** `path` with its leading `from` replaced by `to`, when it lies at or below `from`. */
export function rebasePath(path: string, from: string, to: string): string {
  return isAtOrBelow(path, from) ? to + path.slice(from.length) : path;
}
